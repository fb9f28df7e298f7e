// Plays the editor's bridge device: the other side of the shared block.
// A 64-bit process, as the editor is. At start it removes any block left
// behind, creates a fresh one (0600) and holds it as every user does (a
// shared flock), then prints "ready". With the argument "wrongsize" it
// creates a block of one page instead, which the host side must refuse.
//
// Commands on stdin, each answered by "ok" unless said otherwise:
//   stamp stale              editorTick 600 ms in the past
//   deliver <frames> <channels>
//                            writes frames of the pattern (frame i, channel
//                            c holds 1 + i * channels + c), then framesReady
//   count <n>                fills all of outputSamples with the pattern
//                            (element k holds k + 1) and stores n as it is
//   serve <channels> <delayMs>
//                            stamps editorTick every 20 ms and answers each
//                            request (framesRequested not 0 while framesReady
//                            is 0) after delayMs with the frames asked for,
//                            noting the store time (CLOCK_MONOTONIC ns) in
//                            reservedText; prints "delivered <frames>" for each
//   quiet                    stops serving and stamping
//   junk                     sets sampleRate, channelCount, channelMask and
//                            framesRequested to -1
//   name <text>              sets hostName
//   show                     prints "sampleRate=.. channelCount=.. channelMask=..
//                            framesRequested=.. framesReady=.. hostName=.."
//   quit

#include "hostbridge/plugin/BridgeBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace {

std::mutex s_outputMutex;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
    std::lock_guard<std::mutex> lock(s_outputMutex);
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    fflush(stdout);
}

int64_t nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint64_t tick()
{
    return uint64_t(nowNs() / 1000000);
}

void writePattern(BridgeBuffer& block, int32_t samples)
{
    for (int32_t k = 0; k < samples; ++k)
        block.outputSamples[k] = float(k + 1);
}

// Stamps and answers requests on its own thread. The block offers no
// wake-up, so the device polls it, as the host side does.
class Server
{
public:
    explicit Server(BridgeBuffer& block) : m_block(block) {}
    ~Server() { stop(); }

    void start(int channels, int64_t delayMs)
    {
        stop();
        // Stamped before the command is answered: a host call that follows
        // must find the editor side alive.
        bridgeStore(m_block.editorTick, tick());
        m_running = true;
        m_thread = std::thread([this, channels, delayMs] { serve(channels, delayMs * 1000000); });
    }

    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void pause(int64_t ns)
    {
        timespec span { 0, long(ns) };
        nanosleep(&span, nullptr);
    }

    void serve(int channels, int64_t delayNs)
    {
        int64_t lastStamp = nowNs();
        int64_t requestSeen = -1;
        while (m_running) {
            const int64_t now = nowNs();
            if (now - lastStamp >= 20000000) {
                bridgeStore(m_block.editorTick, tick());
                lastStamp = now;
            }
            const int32_t requested = bridgeLoad(m_block.framesRequested);
            if (requestSeen < 0 && requested > 0 && bridgeLoad(m_block.framesReady) == 0)
                requestSeen = now;
            if (requestSeen >= 0 && now - requestSeen >= delayNs) {
                const int32_t frames = requested > 0 ? requested : 0;
                writePattern(m_block, frames * channels);
                const int64_t stored = nowNs();
                memcpy(m_block.reservedText, &stored, sizeof stored);
                bridgeStore(m_block.framesRequested, 0);
                bridgeStore(m_block.framesReady, frames);
                requestSeen = -1;
                say("delivered %d\n", frames);
            }
            pause(100000);
        }
    }

    BridgeBuffer& m_block;
    std::atomic<bool> m_running { false };
    std::thread m_thread;
};

} // namespace

int main(int argc, char** argv)
{
    const bool wrongSize = argc > 1 && !strcmp(argv[1], "wrongsize");
    const size_t size = wrongSize ? 4096 : sizeof(BridgeBuffer);
    shm_unlink(kBridgeBlockName);
    const int object = shm_open(kBridgeBlockName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (object < 0 || flock(object, LOCK_SH) != 0 || ftruncate(object, off_t(size)) != 0) {
        perror("fake_bridge_device: block");
        return 2;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, object, 0);
    if (view == MAP_FAILED) {
        perror("fake_bridge_device: mmap");
        return 2;
    }
    say("ready\n");
    if (wrongSize) {
        char line[64];
        while (fgets(line, sizeof line, stdin) && strncmp(line, "quit", 4))
            say("ok\n");
        shm_unlink(kBridgeBlockName);
        return 0;
    }

    auto& block = *static_cast<BridgeBuffer*>(view);
    Server server(block);
    char line[512];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = '\0';
        int a = 0;
        int b = 0;
        if (!strcmp(line, "stamp stale")) {
            bridgeStore(block.editorTick, tick() - 600);
        } else if (sscanf(line, "deliver %d %d", &a, &b) == 2) {
            writePattern(block, a * b);
            bridgeStore(block.framesReady, a);
        } else if (sscanf(line, "count %d", &a) == 1) {
            writePattern(block, BridgeBuffer::kSampleCapacity);
            bridgeStore(block.framesReady, a);
        } else if (sscanf(line, "serve %d %d", &a, &b) == 2) {
            server.start(a, b);
        } else if (!strcmp(line, "quiet")) {
            server.stop();
        } else if (!strcmp(line, "junk")) {
            bridgeStore(block.sampleRate, -1);
            bridgeStore(block.channelCount, -1);
            bridgeStore(block.channelMask, -1);
            bridgeStore(block.framesRequested, -1);
        } else if (!strncmp(line, "name ", 5)) {
            const size_t length = std::min(strlen(line + 5), sizeof block.hostName - 1);
            memcpy(block.hostName, line + 5, length);
            block.hostName[length] = '\0';
        } else if (!strcmp(line, "show")) {
            char name[sizeof block.hostName + 1] = {};
            memcpy(name, block.hostName, sizeof block.hostName);
            say("sampleRate=%d channelCount=%d channelMask=%d framesRequested=%d framesReady=%d hostName=%s\n",
                bridgeLoad(block.sampleRate), bridgeLoad(block.channelCount), bridgeLoad(block.channelMask),
                bridgeLoad(block.framesRequested), bridgeLoad(block.framesReady), name);
            continue;
        } else if (!strcmp(line, "quit")) {
            break;
        } else {
            say("error: %s\n", line);
            continue;
        }
        say("ok\n");
    }
    server.stop();
    shm_unlink(kBridgeBlockName);
    return 0;
}
