// The message handler against its references: a logged line (console and
// log file, both flushed) against a bare fwrite + fflush of the same bytes to
// the same two files, on 1 and 4 threads; a dropped debug line against an
// empty out-of-line call. The console is standard error sent to /dev/null,
// so the figures measure the handler and the file, not a terminal.

#include "app/Logging.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char kConsoleLine[] = "WARNING\tlayer Layer 3: 48000 samples written at 96000\n";
const char kFileLine[] = "09:30:12.345\tWARNING\tlayer Layer 3: 48000 samples written at 96000\n";

FILE* s_referenceFile = nullptr;

void BM_LogLine(benchmark::State& state)
{
    for (auto _ : state)
        qWarning().noquote().nospace() << "layer " << "Layer 3" << ": " << 48000 << " samples written at " << 96000;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(4)->UseRealTime();

void BM_BareWriteAndFlush(benchmark::State& state)
{
    for (auto _ : state) {
        std::fwrite(kConsoleLine, 1, sizeof(kConsoleLine) - 1, stderr);
        std::fflush(stderr);
        std::fwrite(kFileLine, 1, sizeof(kFileLine) - 1, s_referenceFile);
        std::fflush(s_referenceFile);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareWriteAndFlush)->Threads(1)->Threads(4)->UseRealTime();

void BM_DroppedDebugLine(benchmark::State& state)
{
    int value = 48000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        LOG_DEBUG("Bench::droppedDebugLine") << "samples " << value;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DroppedDebugLine);

// A debug line of Qt's own kind reaches the handler, which drops it there.
void BM_DroppedQtDebugLine(benchmark::State& state)
{
    int value = 48000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        qDebug() << "samples" << value;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DroppedQtDebugLine);

__attribute__((noinline)) void emptyCall(int value)
{
    benchmark::DoNotOptimize(value);
}

void BM_EmptyCall(benchmark::State& state)
{
    int value = 48000;
    for (auto _ : state)
        emptyCall(value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyCall);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    qInstallMessageHandler(messageHandler);
    if (!setLogFile(folder.filePath("2024.05.01-09.30.12.345.txt"), false))
        return 1;
    s_referenceFile = std::fopen(QFile::encodeName(folder.filePath("reference.txt")).constData(), "a");
    if (!s_referenceFile)
        return 1;
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(null);

    benchmark::RunSpecifiedBenchmarks();

    std::fflush(stderr);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    setLogFile(QString(), false);
    std::fclose(s_referenceFile);
    return 0;
}
