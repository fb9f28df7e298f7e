// Saving and opening a ten-minute 48 kHz stereo project in both project
// files, each beside a plain copy of the same bytes in the same run (through
// a 1 MB buffer, synced and renamed into place as a save is, not synced as
// an opened project's session copy is not; never sharing blocks), and the
// session backup of a project of 100 layers and 2,000 markers beside a
// QSaveFile write of the same document.

#include "core/Layer.h"
#include "project/BinaryProjectFile.h"
#include "project/ProjectState.h"
#include "project/SessionBackup.h"
#include "project/XmlProjectFile.h"
#include "tests/support/ProjectDefaults.h"

#include "pluginapi/ILayer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// The products stay exact: 600 s × 48,000 is 28,800,000 frames, and at two 4-byte floats a frame
// that makes 230,400,000 bytes.
constexpr qint64 Frames = 600 * 48000;
constexpr qint64 SampleBytes = Frames * 2 * qint64(sizeof(float));

// Made at the first call. main asks for it before any benchmark runs, so the directory is
// constructed before the static projects below and, statics going in reverse order, is removed
// after them.
QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Only joins the path. The documents folder itself has to exist already, which main sees to, since
// opening a file for writing does not make its folder.
QString documents(const QString& name)
{
    return benchDir().filePath(QStringLiteral("documents/") + name);
}

// The mask 3 has its two lowest bits set, one for each of the two channels.
SamplingFormat stereo()
{
    SamplingFormat format;
    format.sampleRate = 48000.0;
    format.channels = 2;
    format.channelsMask = 3;
    return format;
}

// The ten-minute project: one layer of noise.
ProjectState& longProject()
{
    // Built once and shared. The save copy reference, registered first, asks for the layer's file
    // ahead of its timed loop, so in a full run the making of the noise falls outside the timings
    // of the two saves.
    static std::unique_ptr<ProjectState> s_state;
    if (!s_state) {
        s_state = std::make_unique<ProjectState>(1);
        s_state->setFormat(stereo());
        const LayerPtr layer = Layer::create(stereo(), QStringLiteral("take"), true, false, 1, 1.0f, Qt::white, 0,
                                             QString(), false, true);
        // The fixed seed gives the same samples in each run, which keeps runs comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-0.5f, 0.5f);
        std::vector<float> block(size_t(48000 * 2));
        // One second at a time, 600 blocks in all. Frames is a multiple of 48,000, so the last
        // block, starting at 28,752,000, ends exactly at the project's end.
        for (qint64 start = 0; start < Frames; start += 48000) {
            for (float& sample : block)
                sample = value(random);
            // The range counts frames while the block holds interleaved floats, two to a frame:
            // 48,000 frames are its 96,000 values.
            layer->writeSamples(block.data(), Range{start, 48000}, -1, true);
        }
        layer->resetChanges(0);
        s_state->layerRoot.layer(LayerRoot::Project)->appendChild(layer, false);
    }
    return *s_state;
}

QString longLayerFile()
{
    // The project has a single layer, so its first child is the whole take. plainCopy reads
    // SampleBytes from this file and fails if it ends sooner.
    return longProject().layerRoot.layer(LayerRoot::Project)->children(0).at(0)->fileName();
}

// `bytes` bytes of `source` into a new file `target` through a 1 MB buffer;
// with `save`, written to a temporary name, synced and renamed over `target`.
bool plainCopy(const QString& source, const QString& target, qint64 bytes, bool save)
{
    // The temporary name lies beside the target, so the rename stays within one file system and
    // replaces the target in one step.
    const QString written = save ? target + QStringLiteral(".part") : target;
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(written).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<char> buffer(1000000);
    bool ok = in >= 0 && out >= 0;
    // The last read is cut to what is left: 230,400,000 bytes take 230 full buffers and one of
    // 400,000. An early end of the source, a read error or a short write clears `ok` and ends the
    // loop; nothing is retried.
    for (qint64 left = bytes; ok && left > 0;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(qMin<qint64>(left, qint64(buffer.size()))));
        ok = got > 0 && ::write(out, buffer.data(), size_t(got)) == got;
        left -= got;
    }
    // The sync comes before the rename, so that the target's name does not pass to data that may
    // not have reached the disk yet.
    if (ok && save)
        ok = ::fsync(out) == 0;
    if (in >= 0)
        ::close(in);
    // The close stands first in the condition so that it runs after a failed copy too; an error it
    // reports also fails the copy.
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    // Reached only when all went well. After a failure the old target is untouched and the .part
    // file stays behind.
    if (ok && save)
        ok = std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) == 0;
    return ok;
}

void BM_SaveCopyReference(benchmark::State& state)
{
    const QString source = longLayerFile();
    for (auto _ : state) {
        if (!plainCopy(source, documents(QStringLiteral("copy.pcm")), SampleBytes, true))
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * SampleBytes);
}

void BM_SaveBinary(benchmark::State& state)
{
    for (auto _ : state) {
        if (!BinaryProjectFile::write(longProject(), documents(QStringLiteral("long.kvp")), nullptr))
            state.SkipWithError("save failed");
    }
    // Counts the samples only, as the copy reference does, so the two rates can be compared
    // directly; what the project file holds besides them shows up as lost speed.
    state.SetBytesProcessed(state.iterations() * SampleBytes);
}

void BM_SaveXml(benchmark::State& state)
{
    for (auto _ : state) {
        // Each round replaces the file of the round before. The last one stays for BM_Open, which
        // writes its own only if none is there.
        if (!XmlProjectFile::write(longProject(), documents(QStringLiteral("long.kvx")),
                                   XmlProjectFile::WriteMode::Save, nullptr))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * SampleBytes);
}

// Opening copies the samples into the session folder, unsynced.
void BM_OpenCopyReference(benchmark::State& state)
{
    // Normally left by BM_SaveBinary; written here, before the timing, when a filter runs this
    // benchmark alone. Only its first SampleBytes bytes are copied.
    const QString source = documents(QStringLiteral("long.kvp"));
    if (!QFile::exists(source))
        BinaryProjectFile::write(longProject(), source, nullptr);
    const QString target = benchDir().filePath(QStringLiteral("session/copy.pcm"));
    for (auto _ : state) {
        if (!plainCopy(source, target, SampleBytes, false))
            state.SkipWithError("copy failed");
        state.PauseTiming();
        // Removed untimed, so that each round creates a new file instead of truncating the last
        // one.
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * SampleBytes);
}

// Binary selects the file's suffix, its writer and its reader, so both formats go through the same
// timed steps.
template <bool Binary>
void BM_Open(benchmark::State& state)
{
    const QString path = documents(Binary ? QStringLiteral("long.kvp") : QStringLiteral("long.kvx"));
    if (!QFile::exists(path)) {
        if (Binary)
            BinaryProjectFile::write(longProject(), path, nullptr);
        else
            XmlProjectFile::write(longProject(), path, XmlProjectFile::WriteMode::Save, nullptr);
    }
    for (auto _ : state) {
        // The state a project is read into exists before the file is opened.
        state.PauseTiming();
        auto opened = std::make_unique<ProjectState>(2);
        state.ResumeTiming();
        const ProjectRead read = Binary ? BinaryProjectFile::read(*opened, path, nullptr)
                                        : XmlProjectFile::read(*opened, path, XmlProjectFile::ReadMode::Copy, nullptr);
        // Any result other than Complete counts as a failure, so a partly read project cannot pass
        // for a fast one.
        if (read != ProjectRead::Complete)
            state.SkipWithError("open failed");
        state.PauseTiming();
        // Destroyed before the next round makes its own state, so opened projects do not pile up,
        // and their teardown is not timed.
        opened.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * SampleBytes);
}

// 100 layers of a second each, 2,000 markers.
ProjectState& largeProject()
{
    static std::unique_ptr<ProjectState> s_state;
    if (!s_state) {
        s_state = std::make_unique<ProjectState>(3);
        s_state->setFormat(stereo());
        const std::vector<float> samples(size_t(48000 * 2), 0.25f);
        for (int i = 0; i < 100; ++i) {
            // The layers overlap, each starting 1,000 frames after the one before: layer 0 covers
            // frames 0 to 47,999, layer 1 frames 1,000 to 48,999.
            const LayerPtr layer = Layer::create(stereo(), QStringLiteral("layer %1").arg(i), true, false, 1, 0.5f,
                                                 Qt::red, i * 1000, QString(), false, true);
            layer->writeSamples(samples.data(), Range{i * 1000, 48000}, -1, true);
            s_state->layerRoot.layer(LayerRoot::Project)->appendChild(layer, false);
        }
        // A marker every tenth of a second. Each third one has a length: marker 3 starts at 14,400
        // and is 2,400 frames long, marker 4 at 19,200 has length 0. No marker reaches the next.
        for (int i = 0; i < 2000; ++i)
            s_state->markers.append(Marker(i, Range{i * 4800, i % 3 ? 0 : 2400}, QStringLiteral("marker %1").arg(i)));
    }
    return *s_state;
}

void BM_Backup(benchmark::State& state)
{
    const QString path = benchDir().filePath(QStringLiteral("session/session_bench_project_3.kvx"));
    for (auto _ : state) {
        if (!SessionBackup::write(largeProject(), path))
            state.SkipWithError("backup failed");
    }
    // Released once, after the last round, so the rounds all write to a path that is still held.
    SessionBackup::release(path);
}

void BM_BackupSaveFileReference(benchmark::State& state)
{
    const QString path = benchDir().filePath(QStringLiteral("session/reference.kvx"));
    // A real backup supplies the document, so that the reference writes exactly the same bytes. It
    // also builds the large project before BM_Backup, registered after this one, starts its clock.
    SessionBackup::write(largeProject(), path);
    QFile written(path);
    written.open(QIODevice::ReadOnly);
    const QByteArray document = written.readAll();
    written.close();
    // The path is given up before QSaveFile begins to replace the file there.
    SessionBackup::release(path);
    for (auto _ : state) {
        // QSaveFile writes to a temporary file and renames it in commit(). A failed open or a
        // short write stops the condition before commit(), which leaves the previous file in
        // place.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}

} // namespace

// Real time is measured because waiting for the disk hardly shows in CPU time. The fixed count
// bounds the work: four rounds already write 921.6 MB. Benchmarks run in the order registered
// here, and the shared projects and files rely on it to be made early.
BENCHMARK(BM_SaveCopyReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_SaveXml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_OpenCopyReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK_TEMPLATE(BM_Open, true)->Name("BM_OpenBinary")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK_TEMPLATE(BM_Open, false)->Name("BM_OpenXml")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
// No fixed count here: the documents are small, and the library picks the number of rounds.
BENCHMARK(BM_BackupSaveFileReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TestSupport::setProjectDefaults();
    // Both folders are made and the session path is set before the benchmarks run, since these
    // build projects and write into the folders without making them.
    QDir().mkpath(benchDir().filePath(QStringLiteral("session")));
    QDir().mkpath(benchDir().filePath(QStringLiteral("documents")));
    application.setProperty("sessionpath", benchDir().filePath(QStringLiteral("session")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
