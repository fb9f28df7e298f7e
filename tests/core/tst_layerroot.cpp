/*
 * Checks LayerRoot, which holds five fixed layers, the user layers below "Project" and one active
 * layer. Most tests start from the same small Tree and ask about order, position, audibility or
 * format. Copies of a LayerRoot share the active layer, whereas duplicate() makes separate layers
 * with an active layer of their own. The last tests go through ILayerRoot, which hands out raw
 * pointers and forwards to a root once m_forward is set.
 */
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerRoot.h"
#include "bench/support/LayerFixtures.h"

#include <QtTest>

#include <limits>

#include <vector>

using namespace TestSupport;

namespace {

// Makes a layer with ten stereo frames, hence 20 floats, all of one value. That value lets a test
// tell from the samples which layer it is reading.
LayerPtr userLayer(const QString& name, float value = 1.0f)
{
    LayerPtr layer = newLayer(stereo(), 0, true, name);
    const std::vector<float> values(20, value);
    layer->writeSamples(values.data(), {0, 10}, -1, true);
    return layer;
}

LayerPtr userGroup(const QString& name)
{
    return newGroup(stereo(), name, true, true);
}

// Project > [A, G > [B, C], D]
struct Tree
{
    // The root comes first and the layers stay reachable as members, so tests can name a layer
    // directly instead of searching for it.
    LayerRoot root{stereo()};
    LayerPtr a = userLayer(QStringLiteral("A"), 1.0f);
    LayerPtr g = userGroup(QStringLiteral("G"));
    LayerPtr b = userLayer(QStringLiteral("B"), 2.0f);
    LayerPtr c = userLayer(QStringLiteral("C"), 3.0f);
    LayerPtr d = userLayer(QStringLiteral("D"), 4.0f);

    // Append order fixes what the tests expect: A, G and D are siblings in Project, and B and C
    // are siblings in G.
    Tree()
    {
        const LayerPtr project = root.layer(LayerRoot::Project);
        project->appendChild(a, false);
        project->appendChild(g, false);
        g->appendChild(b, false);
        g->appendChild(c, false);
        project->appendChild(d, false);
    }
};

} // namespace

class TestLayerRoot : public QObject
{
    Q_OBJECT

    SessionFolderFixture m_session;

private slots:
    // If this check fails, QtTest skips all the test functions, since the one session serves the
    // whole class.
    void initTestCase() { QVERIFY(m_session.isValid()); }

    void newRoot()
    {
        const LayerRoot root(stereo());
        // A new root has no active layer, so this slot is null while the five fixed ones are
        // filled.
        QVERIFY(!root.layer(LayerRoot::Active));
        QCOMPARE(names(root.allLayers()),
                 (QStringList{"Project", "Temporary", "SelectionPreview", "Selection", "ActivePreview"}));
        const LayerPtr project = root.layer(LayerRoot::Project);
        QVERIFY(project->isGroup() && project->isOpen() && project->hasBackup());
        QVERIFY(root.layer(LayerRoot::Selection)->hasBackup());
        QVERIFY(!root.layer(LayerRoot::Temporary)->hasBackup());
        QVERIFY(!root.layer(LayerRoot::ActivePreview)->hasBackup());
        QCOMPARE(root.layer(LayerRoot::Selection)->preview(), root.layer(LayerRoot::SelectionPreview));
        for (const LayerPtr& layer : root.allLayers()) {
            QCOMPARE(layer->format(), stereo());
            QVERIFY(layer->isEnabled() && !layer->isSolo());
            QCOMPARE(layer->color(), QColor(Qt::white));
            QVERIFY(layer->fileName().isEmpty());
        }
        QCOMPARE(root.format(), stereo());
    }

    void activeLayerIsSharedByCopies()
    {
        Tree tree;
        const LayerRoot before = tree.root;
        tree.root.setActiveLayer(tree.a);
        tree.root.setActiveLayer(tree.b);
        // There is one ActivePreview, so activating B has to take it away from A before B can hold
        // it.
        const LayerPtr activePreview = tree.root.layer(LayerRoot::ActivePreview);
        QVERIFY(!tree.a->preview());
        QCOMPARE(tree.b->preview(), activePreview);
        // The copy was taken before any activation and still reports B, because both roots look at
        // the same active layer.
        QCOMPARE(before.layer(LayerRoot::Active), tree.b);

        LayerRoot assigned;
        assigned = before;
        // A null layer clears the active one, and clearing it through one copy reaches the others
        // and detaches B's preview.
        assigned.setActiveLayer(LayerPtr());
        QVERIFY(!tree.root.layer(LayerRoot::Active));
        QVERIFY(!tree.b->preview());
    }

    void allLayersAndContains()
    {
        Tree tree;
        // Fixed layers come first, then user layers depth first, with a group ahead of its
        // children: G, B, C and only then D.
        QCOMPARE(names(tree.root.allLayers()), (QStringList{"Project", "Temporary", "SelectionPreview", "Selection",
                                                             "ActivePreview", "A", "G", "B", "C", "D"}));
        QVERIFY(tree.root.contains(tree.c));
        QVERIFY(tree.root.contains(tree.root.layer(LayerRoot::Temporary)));
        QVERIFY(!tree.root.contains(userLayer(QStringLiteral("Elsewhere"))));
        QVERIFY(!tree.root.contains(LayerPtr()));
    }

    void duplicateKeepsActiveByPosition()
    {
        Tree tree;
        tree.root.setActiveLayer(tree.b); // the third user layer in allLayers order (A, G, B)
        const LayerRoot copy = LayerRoot::duplicate(tree.root);

        QCOMPARE(names(copy.allLayers()), names(tree.root.allLayers()));
        const LayerPtr active = copy.layer(LayerRoot::Active);
        // The active layer must be the duplicate's own B, not the source's layer carried over.
        QVERIFY(active && active != tree.b);
        QCOMPARE(active->name(), QStringLiteral("B"));
        QCOMPARE(active->preview(), copy.layer(LayerRoot::ActivePreview));
        QVERIFY(copy.layer(LayerRoot::ActivePreview) != tree.root.layer(LayerRoot::ActivePreview));
        QCOMPARE(copy.layer(LayerRoot::Selection)->preview(), copy.layer(LayerRoot::SelectionPreview));
        QVERIFY(copy.layer(LayerRoot::Project)->hasBackup());
        QVERIFY(copy.layer(LayerRoot::Selection)->hasBackup());
        QVERIFY(!copy.layer(LayerRoot::Temporary)->hasBackup());
        // Indices 0 to 4 are the fixed layers, and none of them may be shared with the source.
        for (int i = 0; i < 5; ++i)
            QVERIFY(copy.layer(i) != tree.root.layer(i));
        for (const LayerPtr& layer : copy.allLayers())
            QVERIFY(!tree.root.contains(layer));

        // Independent cells: activating in the duplicate leaves the source alone.
        LayerRoot duplicateCopy = copy;
        // The last layer is the duplicate's D. Activating it must not move the source's active
        // layer away from B.
        duplicateCopy.setActiveLayer(copy.allLayers().last());
        QCOMPARE(tree.root.layer(LayerRoot::Active), tree.b);
        QCOMPARE(tree.b->preview(), tree.root.layer(LayerRoot::ActivePreview));

        // One stereo frame needs two floats. B was filled with 2.0, so reading that back shows
        // that the samples were duplicated as well.
        std::vector<float> value(2);
        active->readSamples(value.data(), {0, 1}, -1, true, false, 1.0f);
        QCOMPARE(value[0], 2.0f);
    }

    void depthAndPath()
    {
        Tree tree;
        // Depth counts the steps below a fixed layer: Project is 0, G is 1 and B is 2. A layer
        // outside the root gives -1.
        QCOMPARE(tree.root.depth(tree.b), 2);
        QCOMPARE(tree.root.depth(tree.a), 1);
        QCOMPARE(tree.root.depth(tree.root.layer(LayerRoot::Selection)), 0);
        QCOMPARE(tree.root.depth(tree.root.layer(LayerRoot::Project)), 0);
        const LayerRoot other(stereo());
        QCOMPARE(other.depth(tree.b), -1);
        // The path runs from the fixed layer down to the layer asked for, both included, and is
        // empty for a layer of another root.
        QCOMPARE(names(tree.root.path(tree.c)), (QStringList{"Project", "G", "C"}));
        QCOMPARE(names(tree.root.path(tree.root.layer(LayerRoot::Temporary))), QStringList{"Temporary"});
        QVERIFY(other.path(tree.c).isEmpty());
    }

    void audibility()
    {
        Tree tree;
        const LayerPtr h = userGroup(QStringLiteral("H"));
        const LayerPtr e = userLayer(QStringLiteral("E"));
        h->appendChild(e, false);
        tree.root.layer(LayerRoot::Project)->appendChild(h, false);

        // Solo works among siblings only. B silences C, while A and E have no soloed sibling at
        // any level above them.
        plain(tree.b)->m_solo = true;
        QVERIFY(tree.root.isAudible(tree.b));
        QVERIFY(!tree.root.isAudible(tree.c)); // its sibling is soloed
        QVERIFY(tree.root.isAudible(e));       // another group is not affected
        QVERIFY(tree.root.isAudible(tree.a));

        // The solo is taken back first, so that the silence of B and C below comes from the muted
        // group alone.
        plain(tree.b)->m_solo = false;
        plain(tree.g)->m_enabled = false; // a muted group silences everything below it
        QVERIFY(!tree.root.isAudible(tree.b));
        QVERIFY(!tree.root.isAudible(tree.c));
        QVERIFY(tree.root.isAudible(tree.a));

        plain(tree.g)->m_enabled = true;
        plain(tree.g)->m_solo = true; // soloing a group silences its top-level siblings
        // C stays audible through its soloed parent. E falls silent because its group H is a
        // sibling of G.
        QVERIFY(tree.root.isAudible(tree.c));
        QVERIFY(!tree.root.isAudible(tree.a));
        QVERIFY(!tree.root.isAudible(e));

        // "Project"'s own flag is not part of the walk; fixed layers go by their enabled flag.
        plain(tree.root.layer(LayerRoot::Project))->m_enabled = false;
        QVERIFY(tree.root.isAudible(tree.c));
        QVERIFY(!tree.root.isAudible(tree.root.layer(LayerRoot::Project)));
        // A layer that isn't in the root still gets an answer, and here it is audible.
        QVERIFY(tree.root.isAudible(userLayer(QStringLiteral("Elsewhere"))));
    }

    void topLevelAndLeaves()
    {
        Tree tree;
        // With true, Project stands as one entry; with false, its direct children take its place,
        // and G is not opened up. Temporary and the previews are left out both times.
        QCOMPARE(names(tree.root.topLevelLayers(true)), (QStringList{"Project", "Selection"}));
        QCOMPARE(names(tree.root.topLevelLayers(false)), (QStringList{"A", "G", "D", "Selection"}));
        QCOMPARE(tree.root.topLevelLayer(tree.c, false), tree.g);
        QCOMPARE(tree.root.topLevelLayer(tree.c, true), tree.root.layer(LayerRoot::Project));
        QCOMPARE(tree.root.topLevelLayer(tree.a, false), tree.a);
        // A preview is traced back to the layer that it previews.
        QCOMPARE(tree.root.topLevelLayer(tree.root.layer(LayerRoot::SelectionPreview), false),
                 tree.root.layer(LayerRoot::Selection));
        QVERIFY(!tree.root.topLevelLayer(userLayer(QStringLiteral("Elsewhere")), false));
        // Groups are walked through but not listed, so G is missing while B and C appear in its
        // place.
        QCOMPARE(tree.root.leafLayers(tree.root.layer(LayerRoot::Project)), (QList<LayerPtr>{tree.a, tree.b, tree.c,
                                                                                              tree.d}));
        QCOMPARE(tree.root.leafLayers(tree.d), QList<LayerPtr>{tree.d});
    }

    void formatReachesEveryLayer()
    {
        Tree tree;
        SamplingFormat format = stereo();
        format.sampleRate = 44100.0;
        tree.root.setFormat(format);
        QCOMPARE(tree.root.format(), format);
        for (const LayerPtr& layer : tree.root.allLayers())
            QCOMPARE(layer->format(), format);
        // Only the format changes: the ten frames keep their range at the new sample rate.
        QCOMPARE(tree.c->range(false), (Range{0, 10})); // not converted
    }

    void pluginProxy()
    {
        Tree tree;
        tree.root.setActiveLayer(tree.c);
        ILayerRoot proxy;
        // Without a forward target the proxy answers with fixed defaults: -1, false and null.
        QCOMPARE(proxy.depth(tree.c.data()), -1);
        QVERIFY(!proxy.isAudible(tree.c.data()));
        QVERIFY(!proxy.layer(0));

        // The proxy holds a plain pointer to the root. Here tree is declared first, so it outlives
        // the proxy.
        proxy.m_forward = &tree.root;
        QCOMPARE(proxy.depth(tree.c.data()), 2);
        QCOMPARE(proxy.layer(LayerRoot::Active), tree.c.data());
        QCOMPARE(proxy.layer(LayerRoot::Project), tree.root.layer(LayerRoot::Project).data());
        QVERIFY(proxy.isAudible(tree.c.data()));
        // The proxy asks the root on each call, so the changed flag shows up at once.
        plain(tree.c)->m_enabled = false;
        QVERIFY(!proxy.isAudible(tree.c.data()));
    }

    // An index from a plug-in is outside input: a bad one gives null.
    void pluginBadIndexGivesNull_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("negative") << -1;
        // The valid indices are 0 to 5, with the active layer last, so 6 is the first one too
        // high.
        QTest::newRow("past the active layer") << 6;
        QTest::newRow("smallest int") << std::numeric_limits<int>::min();
        QTest::newRow("largest int") << std::numeric_limits<int>::max();
    }

    void pluginBadIndexGivesNull()
    {
        QFETCH(int, index);
        Tree tree;
        // With an active layer set, a null result can't come from that slot merely being empty.
        tree.root.setActiveLayer(tree.c);
        ILayerRoot proxy;
        proxy.m_forward = &tree.root;
        QCOMPARE(proxy.layer(index), static_cast<ILayer*>(nullptr));
        // Going through the interface picks the overload that returns a raw ILayer pointer, and it
        // must reject bad indices without the proxy in front.
        ILayerRoot& direct = tree.root;
        QCOMPARE(direct.layer(index), static_cast<ILayer*>(nullptr));
    }
};

// QColor is a plain value type, so these tests can run without a GUI application.
QTEST_GUILESS_MAIN(TestLayerRoot)
#include "tst_layerroot.moc"
