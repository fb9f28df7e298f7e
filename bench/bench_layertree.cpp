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
// Arguments: the shape (0 wide, 1 deep, 2 chain) and the node count.

#include "core/LayerGroup.h"
#include "engine/DataManager.h"
#include "engine/HistoryModel.h"
#include "project/BinaryProjectFile.h"
#include "project/XmlProjectFile.h"
#include "bench/support/EditBenchMain.h"
#include "bench/support/LayerFixtures.h"
#include "tests/support/TestProject.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/WindowType.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace TestSupport;

namespace {

enum Shape { Wide = 0, Deep = 1, Chain = 2 };

// The deepest chain a project file holds: its last layer lies this many
// levels below the project group.
constexpr int FileDepth = 1000;
constexpr qint64 EditFrames = 64;

// Appends `count` nodes of the shape below `project`; returns the last
// layer in pre-order, the one that holds samples.
LayerPtr grow(const LayerPtr& project, Shape shape, int count)
{
    const SamplingFormat format = project->format();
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
    const std::vector<float> samples(size_t(EditFrames * format.channels), 0.25f);
    last->writeSamples(samples.data(), Range{0, EditFrames}, -1, true);
    project->resetChanges(2);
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

const LayerRoot& listedRoot(Shape shape, int count)
{
    static std::pair<int, int> s_key;
    static std::unique_ptr<ListFixture> s_fixture;
    if (!s_fixture || s_key != std::pair<int, int>(shape, count)) {
        s_fixture.reset();
        s_fixture = std::make_unique<ListFixture>(shape, count);
        s_key = {shape, count};
    }
    return s_fixture->state.layerRoot;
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
    treeFixtures().clear();
    listedRoot(Wide, 1);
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

} // namespace

int main(int argc, char** argv)
{
    return runEditBenchmarks(argc, argv, releaseFixtures);
}
