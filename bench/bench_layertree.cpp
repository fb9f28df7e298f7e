// The layer tree at scale: reading a project of n nodes from either project
// file, listing every node, and one edit's commit, over trees of 1,000,
// 10,000 and 100,000 nodes. Shapes: wide (n layers side by side), deep
// (chains of groups as deep as a project file may nest them, each ending in
// a layer, side by side) and chain (one chain n levels deep; in memory only,
// since no file holds it). The layers hold no samples but the last one, so
// that the tree, not the samples, is measured.
//
// Each family runs beside its reference, the part of the work that does not
// depend on the tree: reading the file's bytes, copying a flat list of the
// same n layers, and the same edit committed in a project of one layer.
// The edit writes 64 frames into the last layer in pre-order; the commit
// announces it, records the undo step and writes the session backup, as
// every edit of the program does. The edit manager keeps a spectral buffer
// per layer whose scratch memory grows with the largest transform allowed:
// the commit family allows 256 points, so that 100,000 buffers take some
// hundreds of megabytes instead of tens of gigabytes.
//
// The window family opens such a project in the main window (offscreen),
// as the user does, until its rows are listed in the layers panel, then adds
// one layer through the panel and undoes it, and switches between its tab
// and another. Its shapes are wide and levels
// (groups nested 999 levels deep, each holding 20 layers, so about 20,000
// layers at every depth a project file allows). It reports the reader's
// time for the same file, the open's time beyond it, and the time and the
// peak memory (VmHWM) per layer; the memory is measured from the resident
// size before the open, with freed memory given back to the system first.
//
// Arguments: the shape (0 wide, 1 deep, 2 chain, 3 levels) and the node
// count (for levels: the layers per level).

#include "app/MainWindow.h"
#include "app/MainWindowActions.h"
#include "core/LayerGroup.h"
#include "engine/DataManager.h"
#include "engine/HistoryModel.h"
#include "panels/LayersPanel.h"
#include "project/BinaryProjectFile.h"
#include "project/ProjectTabs.h"
#include "project/XmlProjectFile.h"
#include "bench/support/EditBenchMain.h"
#include "bench/support/LayerFixtures.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/TestProject.h"
#include "widgets/Prompt.h"
#include "widgets/QListWidgetExt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/WindowType.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace TestSupport;

namespace {

enum Shape { Wide = 0, Deep = 1, Chain = 2, Levels = 3 };

// The deepest chain a project file holds: its last layer lies this many
// levels below the project group.
constexpr int FileDepth = 1000;
constexpr qint64 EditFrames = 64;
// The levels shape: as deep as a file allows, its layers one level deeper.
constexpr int LevelGroups = FileDepth - 1;

void fillLast(const LayerPtr& project, const LayerPtr& last)
{
    const std::vector<float> samples(size_t(EditFrames * project->format().channels), 0.25f);
    last->writeSamples(samples.data(), Range{0, EditFrames}, -1, true);
    project->resetChanges(2);
}

// LevelGroups nested groups, each holding `perLevel` layers before the next
// group; returns the last layer of the deepest group.
LayerPtr growLevels(const LayerPtr& project, int perLevel)
{
    const SamplingFormat format = project->format();
    LayerPtr parent = project;
    LayerPtr last;
    for (int level = 0; level < LevelGroups; ++level) {
        const LayerPtr group = newGroup(format, QStringLiteral("G%1").arg(level));
        parent->appendChild(group, false);
        for (int i = 0; i < perLevel; ++i) {
            last = newLayer(format, 0, true, QStringLiteral("L%1.%2").arg(level).arg(i));
            group->appendChild(last, false);
        }
        parent = group;
    }
    fillLast(project, last);
    return last;
}

// Appends `count` nodes of the shape below `project`; returns the last
// layer in pre-order, the one that holds samples.
LayerPtr grow(const LayerPtr& project, Shape shape, int count)
{
    const SamplingFormat format = project->format();
    if (shape == Levels)
        return growLevels(project, count);
    const int depth = shape == Wide ? 1 : shape == Deep ? FileDepth : count;
    LayerPtr last;
    for (int made = 0; made < count;) {
        // Top down: each new group is empty when its parent takes it.
        LayerPtr parent = project;
        const int levels = qMin(depth, count - made);
        for (int level = 1; level < levels; ++level, ++made) {
            const LayerPtr group = newGroup(format, QStringLiteral("G%1").arg(made));
            parent->appendChild(group, false);
            parent = group;
        }
        last = newLayer(format, 0, true, QStringLiteral("L%1").arg(made));
        parent->appendChild(last, false);
        ++made;
    }
    fillLast(project, last);
    return last;
}

QTemporaryDir& fileFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// The files of each shape and size, written at their first use.
QString projectFile(Shape shape, int count, bool binary)
{
    static std::map<std::pair<int, int>, bool> s_written;
    const QString base = fileFolder().filePath(QStringLiteral("tree-%1-%2").arg(shape).arg(count));
    if (!s_written[{shape, count}]) {
        ProjectState state(1);
        state.setFormat(stereo());
        grow(state.layerRoot.layer(LayerRoot::Project), shape, count);
        s_written[{shape, count}] =
            BinaryProjectFile::write(state, base + QStringLiteral(".kvp"), nullptr)
            && XmlProjectFile::write(state, base + QStringLiteral(".kvx"), XmlProjectFile::WriteMode::Save, nullptr);
    }
    return base + (binary ? QStringLiteral(".kvp") : QStringLiteral(".kvx"));
}

void setNodes(benchmark::State& state, qint64 count)
{
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["nodes"] = double(count);
}

// Reference: the file's bytes.
void BM_ReadFileBytes(benchmark::State& state, bool binary)
{
    const QString path = projectFile(Shape(state.range(0)), int(state.range(1)), binary);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("no file");
        benchmark::DoNotOptimize(file.readAll());
    }
    setNodes(state, state.range(1));
}

void BM_ReadProject(benchmark::State& state, bool binary)
{
    const QString path = projectFile(Shape(state.range(0)), int(state.range(1)), binary);
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = std::make_unique<ProjectState>(2);
        state.ResumeTiming();
        const ProjectRead read = binary ? BinaryProjectFile::read(*opened, path, nullptr)
                                        : XmlProjectFile::read(*opened, path, XmlProjectFile::ReadMode::Copy, nullptr);
        if (read != ProjectRead::Complete)
            state.SkipWithError("not read whole");
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
    setNodes(state, state.range(1));
}

// A tree kept for the listing family.
struct ListFixture
{
    ListFixture(Shape shape, int count) : state(1)
    {
        state.setFormat(stereo());
        grow(state.layerRoot.layer(LayerRoot::Project), shape, count);
    }
    ProjectState state;
};

std::unique_ptr<ListFixture>& listFixture()
{
    static std::unique_ptr<ListFixture> s_fixture;
    return s_fixture;
}

const LayerRoot& listedRoot(Shape shape, int count)
{
    static std::pair<int, int> s_key;
    std::unique_ptr<ListFixture>& fixture = listFixture();
    if (!fixture || s_key != std::pair<int, int>(shape, count)) {
        fixture.reset();
        fixture = std::make_unique<ListFixture>(shape, count);
        s_key = {shape, count};
    }
    return fixture->state.layerRoot;
}

// A published project for the commit family.
struct TreeFixture
{
    TreeFixture(Shape shape, int count)
    {
        qApp->setProperty("maxtransformsize", 256);
        project = std::make_unique<TestProject>(stereo());
        project->state().transform.setup(SamplingFormat::Real, int(WindowType::Hann), 256, 4, 1);
        last = grow(project->root().layer(LayerRoot::Project), shape, count);
        project->root().setActiveLayer(last);
        project->publish();
    }

    // Registered on the bus in the main window's order: history, manager, tabs.
    HistoryModel history;
    DataManager manager;
    std::unique_ptr<TestProject> project;
    LayerPtr last;
};

std::map<std::pair<int, int>, std::unique_ptr<TreeFixture>>& treeFixtures()
{
    static std::map<std::pair<int, int>, std::unique_ptr<TreeFixture>> s_fixtures;
    return s_fixtures;
}

void releaseFixtures()
{
    // Every layer goes while the program still runs: a group's destruction
    // uses per-thread storage that is gone by the time statics go.
    treeFixtures().clear();
    listFixture().reset();
}

// One fixture at a time: the previous one's buses and buffers are gone first.
TreeFixture& tree(Shape shape, int count)
{
    auto& fixtures = treeFixtures();
    const std::pair<int, int> key(shape, count);
    if (fixtures.count(key) == 0) {
        fixtures.clear();
        fixtures[key] = std::make_unique<TreeFixture>(shape, count);
    }
    return *fixtures[key];
}

// Reference: a flat list of the same layers copied whole.
void BM_ListFlatCopy(benchmark::State& state)
{
    const QList<LayerPtr> flat = listedRoot(Shape(state.range(0)), int(state.range(1))).allLayers();
    for (auto _ : state) {
        QList<LayerPtr> copy;
        copy.reserve(flat.size());
        for (const LayerPtr& layer : flat)
            copy.append(layer);
        benchmark::DoNotOptimize(copy);
    }
    setNodes(state, state.range(1));
}

void BM_ListAllLayers(benchmark::State& state)
{
    const LayerRoot& root = listedRoot(Shape(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(root.allLayers());
    setNodes(state, state.range(1));
}

void commitEdits(benchmark::State& state, TreeFixture& fixture)
{
    const std::vector<float> samples(size_t(EditFrames * fixture.last->format().channels), 0.5f);
    for (auto _ : state) {
        fixture.last->writeSamples(samples.data(), Range{0, EditFrames}, -1, true);
        fixture.manager.commit(QStringLiteral("Edit"), QIcon());
    }
}

// Reference: the same edit in a project of one layer.
void BM_CommitOneLayer(benchmark::State& state)
{
    commitEdits(state, tree(Wide, 1));
    setNodes(state, state.range(1));
}

void BM_CommitEdit(benchmark::State& state)
{
    commitEdits(state, tree(Shape(state.range(0)), int(state.range(1))));
    setNodes(state, state.range(1));
}

// ---------------------------------------------------------------------------
// The main window

// The layers a project of the shape and count holds.
qint64 layerCount(Shape shape, int count)
{
    return shape == Levels ? qint64(LevelGroups) * count : count;
}

// A value of the process's status file in KiB (VmRSS, VmHWM), -1 if absent.
qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Freed memory back to the system and the peak set to the resident size, so
// that the peak that follows counts what the next step keeps or passes
// through. Returns the resident size in KiB.
qint64 startPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKiB("VmRSS");
}

// What a return to the event loop does: posted events, layouts and the
// deferred deletions, until nothing is left to do.
void settle()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

double secondsOf(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) * 1e-9;
}

// The main window as the program shows it, offscreen, with the settings of
// a fresh installation in a temporary folder.
struct WindowFixture
{
    WindowFixture()
    {
        WindowTestSupport::loadSettings(tree.plugins(), tree.session());
        // A modified project closes without questions.
        Prompt::setResponder([](const Prompt::Request&) { return QMessageBox::No; });
        window = std::make_unique<MainWindow>();
        window->resize(1280, 768);
        window->show();
        settle();
        panel = window->findChild<LayersPanel*>();
    }
    ~WindowFixture()
    {
        window->projectTabs()->closeAll();
        window.reset();
        Prompt::setResponder({});
    }

    bool open(const QString& path)
    {
        const bool opened = window->projectTabs()->parse(path);
        settle();
        return opened && panel->list()->count() > 0;
    }

    WindowTestSupport::PluginTree tree;
    std::unique_ptr<MainWindow> window;
    LayersPanel* panel = nullptr;
};

// The reader's time for the file, the best of three.
double readSeconds(const QString& path)
{
    double best = 0.0;
    for (int i = 0; i < 3; ++i) {
        ProjectState read(2);
        QElapsedTimer timer;
        timer.start();
        if (BinaryProjectFile::read(read, path, nullptr) != ProjectRead::Complete)
            return -1.0;
        const double seconds = secondsOf(timer);
        best = i == 0 ? seconds : qMin(best, seconds);
    }
    return best;
}

void BM_WindowOpen(benchmark::State& state)
{
    const Shape shape = Shape(state.range(0));
    const QString path = projectFile(shape, int(state.range(1)), true);
    const qint64 layers = layerCount(shape, int(state.range(1)));
    const double read = readSeconds(path);
    WindowFixture fixture;
    double opening = 0.0;
    qint64 peakKiB = 0;
    for (auto _ : state) {
        const qint64 before = startPeak();
        QElapsedTimer timer;
        timer.start();
        if (!fixture.open(path))
            state.SkipWithError("not opened");
        opening += secondsOf(timer);
        peakKiB = qMax(peakKiB, statusKiB("VmHWM") - before);
        state.PauseTiming();
        fixture.window->projectTabs()->closeAll();
        settle();
        state.ResumeTiming();
    }
    opening /= double(state.iterations());
    state.counters["layers"] = double(layers);
    state.counters["read_s"] = read;
    state.counters["beyond_read_s"] = opening - read;
    state.counters["us_per_layer"] = opening * 1e6 / double(layers);
    state.counters["peak_KiB_per_layer"] = double(peakKiB) / double(layers);
}

// New Layer through the panel, then Undo through the window's command.
void BM_WindowAddUndo(benchmark::State& state)
{
    const Shape shape = Shape(state.range(0));
    const QString path = projectFile(shape, int(state.range(1)), true);
    const qint64 layers = layerCount(shape, int(state.range(1)));
    WindowFixture fixture;
    if (!fixture.open(path)) {
        state.SkipWithError("not opened");
        return;
    }
    const int rows = fixture.panel->list()->count();
    double adding = 0.0;
    double undoing = 0.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        fixture.panel->newLayer();
        settle();
        adding += secondsOf(timer);
        timer.start();
        fixture.window->actions().undo->trigger();
        settle();
        undoing += secondsOf(timer);
    }
    if (fixture.panel->list()->count() != rows)
        state.SkipWithError("undo did not give the rows back");
    state.counters["layers"] = double(layers);
    state.counters["add_ms"] = adding * 1e3 / double(state.iterations());
    state.counters["undo_ms"] = undoing * 1e3 / double(state.iterations());
}

// Switching between the project and a project of one layer, there and
// back: both lists shown anew each time.
void BM_WindowSwitchTabs(benchmark::State& state)
{
    const Shape shape = Shape(state.range(0));
    const QString path = projectFile(shape, int(state.range(1)), true);
    WindowFixture fixture;
    if (!fixture.open(projectFile(Wide, 1, true)) || !fixture.open(path)) {
        state.SkipWithError("not opened");
        return;
    }
    ProjectTabs* tabs = fixture.window->projectTabs();
    for (auto _ : state) {
        tabs->setCurrentIndex(0);
        settle();
        tabs->setCurrentIndex(1);
        settle();
    }
    state.counters["layers"] = double(layerCount(shape, int(state.range(1))));
    state.counters["rows"] = double(fixture.panel->list()->count());
}

void windowSizes(benchmark::internal::Benchmark* family)
{
    family->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const int count : {1000, 4000, 20000})
        family->Args({Wide, count});
    family->Args({Levels, 20});
}

void sizes(benchmark::internal::Benchmark* family, std::initializer_list<int> shapes)
{
    family->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const int shape : shapes)
        for (const int count : {1000, 10000, 100000})
            family->Args({shape, count});
}

void fileShapes(benchmark::internal::Benchmark* family) { sizes(family, {Wide, Deep}); }
void allShapes(benchmark::internal::Benchmark* family) { sizes(family, {Wide, Deep, Chain}); }

BENCHMARK_CAPTURE(BM_ReadFileBytes, binary, true)->Apply(fileShapes);
BENCHMARK_CAPTURE(BM_ReadProject, binary, true)->Apply(fileShapes);
BENCHMARK_CAPTURE(BM_ReadFileBytes, xml, false)->Apply(fileShapes);
BENCHMARK_CAPTURE(BM_ReadProject, xml, false)->Apply(fileShapes);
BENCHMARK(BM_ListFlatCopy)->Apply(allShapes);
BENCHMARK(BM_ListAllLayers)->Apply(allShapes);
BENCHMARK(BM_CommitOneLayer)->Args({Wide, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommitEdit)->Apply(allShapes);
BENCHMARK(BM_WindowOpen)->Apply(windowSizes)->Iterations(1);
BENCHMARK(BM_WindowAddUndo)->Apply(windowSizes)->Iterations(3);
BENCHMARK(BM_WindowSwitchTabs)->Apply(windowSizes)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(korvane);
    return runEditBenchmarks(argc, argv, releaseFixtures);
}
