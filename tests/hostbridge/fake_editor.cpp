// Plays the editor that the host plug-in starts, installed by the tests as
// Location + "bin/Korvane". A 64-bit process, as the editor is. It writes
// every line to its standard output, which it shares with the workstation
// that started it, so the test driver reads both in one stream.
//
// First it prints "editor argv [<argument 0>] [<argument 1>] ...", exactly
// as it was started, and "editor inherited <files>": the host bridge's
// files (the shared block, the temporary WAV file, the warning log, the
// registry) it holds open from its parent, or "none". Then, by its first
// argument:
//   -deviceapi ...     nothing more (a running editor takes this over its
//                      session socket)
//   -edit|-merge <wav> reads the 32-bit float WAV file, writes the audio
//                      back into the same path at half gain as extensible
//                      24-bit PCM ("editor wrote back frames=<n> channels=<c>"),
//                      opens the shared block as the bridge device, stamps it
//                      ("editor serving") and answers every request with the
//                      next frames of the half-gain audio until all were
//                      delivered ("editor served"), or until no request came
//                      for 20 s ("editor idle").
// A failure prints "editor error: <what>" and ends with 2. The editor ends
// when the process that started it does.

#include "hostbridge/plugin/BridgeBuffer.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace {

int64_t nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int fail(const char* what)
{
    printf("editor error: %s\n", what);
    return 2;
}

template <typename T>
T field(const std::string& bytes, size_t at)
{
    T value {};
    if (at + sizeof value <= bytes.size())
        memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

template <typename T>
void append(std::string& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

struct Audio
{
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t mask = 0;
    std::vector<float> samples; // interleaved
};

// The float file the host plug-in writes, in either of its two forms.
bool readFloatWav(const std::string& path, Audio& audio)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, got);
    fclose(file);
    if (bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0)
        return false;
    const uint16_t tag = field<uint16_t>(bytes, 20);
    audio.channels = field<uint16_t>(bytes, 22);
    audio.rate = field<uint32_t>(bytes, 24);
    const bool extensible = tag == 0xFFFE;
    audio.mask = extensible ? field<uint32_t>(bytes, 40) : (audio.channels == 1 ? 4 : 3);
    if ((tag != 3 && !(extensible && field<uint16_t>(bytes, 44) == 3)) || field<uint16_t>(bytes, 34) != 32)
        return false;
    size_t at = 20 + field<uint32_t>(bytes, 16);
    while (at + 8 <= bytes.size() && bytes.compare(at, 4, "data") != 0)
        at += 8 + field<uint32_t>(bytes, at + 4);
    if (at + 8 > bytes.size() || audio.channels == 0)
        return false;
    const uint32_t size = field<uint32_t>(bytes, at + 4);
    if (at + 8 + size > bytes.size())
        return false;
    audio.samples.resize(size / 4);
    memcpy(audio.samples.data(), bytes.data() + at + 8, audio.samples.size() * 4);
    return true;
}

bool writePcm24Wav(const std::string& path, const Audio& audio)
{
    const uint32_t dataBytes = uint32_t(audio.samples.size() * 3);
    std::string bytes = "RIFF";
    append<uint32_t>(bytes, 60 + dataBytes);
    bytes += "WAVEfmt ";
    append<uint32_t>(bytes, 40);
    append<uint16_t>(bytes, 0xFFFE);
    append<uint16_t>(bytes, audio.channels);
    append<uint32_t>(bytes, audio.rate);
    append<uint32_t>(bytes, audio.rate * 3u * audio.channels);
    append<uint16_t>(bytes, uint16_t(3 * audio.channels));
    append<uint16_t>(bytes, 24);
    append<uint16_t>(bytes, 22);
    append<uint16_t>(bytes, 24);
    append<uint32_t>(bytes, audio.mask);
    bytes.append("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    bytes += "data";
    append<uint32_t>(bytes, dataBytes);
    for (float sample : audio.samples) {
        const int32_t value = int32_t(sample * 8388608.0f);
        bytes.append({ char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF) });
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

int serve(const Audio& half)
{
    const int object = shm_open(kBridgeBlockName, O_RDWR | O_CLOEXEC, 0);
    if (object < 0 || flock(object, LOCK_SH) != 0)
        return fail("no block");
    void* view = mmap(nullptr, sizeof(BridgeBuffer), PROT_READ | PROT_WRITE, MAP_SHARED, object, 0);
    if (view == MAP_FAILED)
        return fail("block not mapped");
    auto& block = *static_cast<BridgeBuffer*>(view);
    bridgeStore(block.editorTick, uint64_t(nowNs() / 1000000));
    printf("editor serving\n");

    const int channels = half.channels;
    const int64_t frames = int64_t(half.samples.size()) / channels;
    int64_t delivered = 0;
    int64_t lastActivity = nowNs();
    int64_t lastStamp = lastActivity;
    const timespec pause { 0, 100000 };
    while (delivered < frames) {
        const int64_t now = nowNs();
        if (now - lastStamp >= 20000000) {
            bridgeStore(block.editorTick, uint64_t(now / 1000000));
            lastStamp = now;
        }
        const int32_t requested = bridgeLoad(block.framesRequested);
        if (requested > 0 && bridgeLoad(block.framesReady) == 0) {
            const int64_t count = std::min<int64_t>(requested, frames - delivered);
            memcpy(block.outputSamples, half.samples.data() + delivered * channels, size_t(count * channels) * 4);
            bridgeStore(block.framesRequested, 0);
            bridgeStore(block.framesReady, int32_t(count));
            delivered += count;
            lastActivity = now;
        } else if (now - lastActivity > 20000000000) {
            printf("editor idle\n");
            return 0;
        }
        nanosleep(&pause, nullptr);
    }
    printf("editor served\n");
    return 0;
}

// Descriptors 0 to 2 are meant to be shared; any other file of the host
// bridge's here was left open across exec.
std::string inheritedBridgeFiles()
{
    static const char* const kBridgeFiles[] = { "buffer.audio.kvp", "ProTools_Data.wav", "warnings.log", "registry" };
    std::string found;
    DIR* descriptors = opendir("/proc/self/fd");
    while (const dirent* entry = descriptors ? readdir(descriptors) : nullptr) {
        const int descriptor = atoi(entry->d_name);
        if (descriptor <= 2 || descriptor == dirfd(descriptors))
            continue;
        char target[4096] = {};
        if (readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), target, sizeof target - 1) < 0)
            continue;
        for (const char* name : kBridgeFiles) {
            if (strstr(target, name))
                found += (found.empty() ? "" : ",") + std::string(target);
        }
    }
    if (descriptors)
        closedir(descriptors);
    return found.empty() ? "none" : found;
}

} // namespace

int main(int argc, char** argv)
{
    // An editor left over from a failed test must not serve the block of
    // the next one: it ends with the workstation that started it.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 2;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string line = "editor argv";
    for (int i = 0; i < argc; ++i)
        line += std::string(" [") + argv[i] + "]";
    printf("%s\n", line.c_str());
    printf("editor inherited %s\n", inheritedBridgeFiles().c_str());

    if (argc >= 2 && !strcmp(argv[1], "-deviceapi"))
        return 0;
    if (argc < 3 || (strcmp(argv[1], "-edit") != 0 && strcmp(argv[1], "-merge") != 0))
        return fail("arguments");
    Audio audio;
    if (!readFloatWav(argv[2], audio))
        return fail("unreadable WAV file");
    for (float& sample : audio.samples)
        sample *= 0.5f;
    if (!writePcm24Wav(argv[2], audio))
        return fail("WAV file not written");
    printf("editor wrote back frames=%zu channels=%d\n", audio.samples.size() / audio.channels, int(audio.channels));
    return serve(audio);
}
