/*
 * Tests a group of layers as one layer: how it mixes its children, which children it accepts, how
 * searches walk the tree, and how edits, history and copies reach what lies below. Children hold
 * constant values, so a mixed sum shows which of them took part. Searches take a mode: 0 stays
 * with the direct children, 1 enters open groups, 2 enters closed ones too. Groups share their
 * children by pointer, so one layer can sit in several groups, and changing it changes it in all
 * of them.
 */
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerPaths.h"
#include "bench/support/LayerFixtures.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

// A plain stereo layer holding `value` in every float of [start, start + length).
LayerPtr constantLayer(float value, qint64 start = 0, qint64 length = 10, const QString& name = QStringLiteral("L"))
{
    LayerPtr layer = newLayer(stereo(), start, true, name);
    // A length of 0 skips the write and gives a layer without any frames.
    if (length > 0) {
        const std::vector<float> values(size_t(length * 2), value);
        layer->writeSamples(values.data(), {start, length}, -1, true);
    }
    // The fill must not count as a change, since later checks ask whether an edit marked
    // something.
    layer->resetChanges(0);
    return layer;
}

// Open and with a backup unless told otherwise. Tests of takeState need the backup, tests of mode
// 1 depend on the open flag.
LayerPtr group(const QString& name = QStringLiteral("G"), bool open = true, bool withBackup = true)
{
    return newGroup(stereo(), name, open, withBackup);
}

std::vector<float> read(const LayerPtr& layer, Range range, bool replace = true, float fill = 0.0f,
                        bool withPreview = false, float gain = 1.0f)
{
    // The buffer starts out holding the fill value, so a test can tell frames that were written
    // from frames that were left alone.
    std::vector<float> values(size_t(range.length * 2), fill);
    layer->readSamples(values.data(), range, -1, replace, withPreview, gain);
    return values;
}

} // namespace

class TestLayerGroup : public QObject
{
    Q_OBJECT

    SessionFolderFixture m_session;

private slots:
    void initTestCase() { QVERIFY(m_session.isValid()); }

    void mixRules_data()
    {
        // Three children holding 1, 2 and 4: per child enabled, solo, polarity, multiplier.
        QTest::addColumn<QVector<bool>>("enabled");
        QTest::addColumn<QVector<bool>>("solo");
        QTest::addColumn<QVector<int>>("polarity");
        QTest::addColumn<QVector<float>>("multiplier");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("expected");
        const QVector<bool> all{true, true, true};
        const QVector<bool> none{false, false, false};
        const QVector<int> plus{1, 1, 1};
        const QVector<float> unit{1.0f, 1.0f, 1.0f};
        // The values 1, 2 and 4 give a different sum for every choice of children, so the expected
        // number alone says who was heard.
        QTest::newRow("all enabled") << all << none << plus << unit << 1.0f << 7.0f;
        QTest::newRow("one solo") << all << QVector<bool>{false, true, false} << plus << unit << 1.0f << 2.0f;
        // The second child is disabled but solo, and it is still the one that is heard.
        QTest::newRow("solo beats mute") << QVector<bool>{true, false, true} << QVector<bool>{false, true, false}
                                         << plus << unit << 1.0f << 2.0f;
        QTest::newRow("one muted") << QVector<bool>{false, true, true} << none << plus << unit << 1.0f << 6.0f;
        QTest::newRow("all muted") << none << none << plus << unit << 1.0f << 0.0f;
        // The first child contributes 1 * -1 * 0.5 = -0.5, and with 2 and 4 the mix is 5.5.
        QTest::newRow("polarity and multiplier") << all << none << QVector<int>{-1, 1, 1}
                                                 << QVector<float>{0.5f, 1.0f, 1.0f} << 1.0f << 5.5f;
        QTest::newRow("zero multiplier") << all << none << plus << QVector<float>{1.0f, 0.0f, 1.0f} << 1.0f << 5.0f;
        // The gain scales the finished sum, and a negative one inverts it: 7 * -2 = -14.
        QTest::newRow("reader gain") << all << none << plus << unit << -2.0f << -14.0f;
    }
    void mixRules()
    {
        QFETCH(QVector<bool>, enabled);
        QFETCH(QVector<bool>, solo);
        QFETCH(QVector<int>, polarity);
        QFETCH(QVector<float>, multiplier);
        QFETCH(float, gain);
        QFETCH(float, expected);
        const LayerPtr g = group();
        const float values[3] = {1.0f, 2.0f, 4.0f};
        for (int i = 0; i < 3; ++i) {
            // Each child covers the frames 0 to 9 that are read below, so all floats of the mix
            // must have the same value.
            const LayerPtr child = constantLayer(values[i]);
            plain(child)->m_enabled = enabled[i];
            plain(child)->m_solo = solo[i];
            plain(child)->m_polarity = polarity[i];
            plain(child)->m_multiplier = multiplier[i];
            QVERIFY(g->appendChild(child, false));
        }
        const std::vector<float> mix = read(g, {0, 10}, true, 0.0f, false, gain);
        for (float value : mix)
            QCOMPARE(value, expected);
    }

    void mixPlacesChildrenInTime()
    {
        const LayerPtr g = group();
        g->appendChild(constantLayer(1.0f, 0, 10), false);
        g->appendChild(constantLayer(2.0f, 5, 10), false);
        QCOMPARE(g->range(false), (Range{0, 15}));
        // The read starts two frames before the group and ends three after it. Entry k stands for
        // position k - 2, and the frames outside must come back as 0.
        const std::vector<float> mix = read(g, {-2, 20});
        for (int k = 0; k < 20; ++k) {
            const qint64 position = k - 2;
            const float expected = (position >= 0 && position < 10 ? 1.0f : 0.0f)
                + (position >= 5 && position < 15 ? 2.0f : 0.0f);
            QCOMPARE(mix[size_t(2 * k)], expected);
            QCOMPARE(mix[size_t(2 * k + 1)], expected);
        }
        // One channel only: frames of one float.
        std::vector<float> right(4, -1.0f);
        // Reads positions 4 to 7 of the second channel. The second child begins at 5, so the first
        // value is 1 and the others are 1 + 2 = 3.
        g->readSamples(right.data(), {4, 4}, 1, true, false, 1.0f);
        QCOMPARE(right, (std::vector<float>{1.0f, 3.0f, 3.0f, 3.0f}));
    }

    void nestedGroupAppliesItsOwnSettings()
    {
        const LayerPtr top = group(QStringLiteral("T"));
        const LayerPtr inner = group(QStringLiteral("I"));
        inner->appendChild(constantLayer(4.0f), false);
        plain(inner)->m_multiplier = 0.5f;
        plain(inner)->m_polarity = -1;
        top->appendChild(inner, false);
        top->appendChild(constantLayer(1.0f), false);
        // The inner group gives 4 * 0.5 * -1 = -2, and with the 1 beside it the top mixes to -1.
        for (float value : read(top, {0, 10}))
            QCOMPARE(value, -1.0f);
        // Disabling the inner group silences everything below it, although its own child is still
        // enabled.
        plain(inner)->m_enabled = false;
        for (float value : read(top, {0, 10}))
            QCOMPARE(value, 1.0f);
    }

    void displayTransformAsForALayer()
    {
        // One child holding a ramp: the group shows it where a plain layer with
        // the same frames and display transform would.
        const LayerPtr child = constantLayer(0.0f, 50, 40);
        std::vector<float> ramp(80);
        // Integer division gives both channels of a frame the same value: floats 0 and 1 hold 1,
        // floats 78 and 79 hold 40.
        for (int k = 0; k < 80; ++k)
            ramp[size_t(k)] = float(k / 2 + 1);
        child->writeSamples(ramp.data(), {50, 40}, -1, true);
        const LayerPtr g = group();
        g->appendChild(child, false);
        // A plain copy with the same frames serves as the reference, so the test needs no expected
        // values of its own for the transforms.
        const LayerPtr single = Layer::createCopy(child, false);

        const ToolTransform transforms[] = {{100.0, 0.0, 1.0f, 1.0f}, {-20.0, 0.0, 2.0f, 1.0f},
                                            {0.0, 0.0, 1.0f, 2.0f}, {7.0, 0.0, 1.0f, 0.5f}};
        for (const ToolTransform& transform : transforms) {
            plain(g)->m_display = transform;
            plain(single)->m_display = transform;
            QCOMPARE(g->range(false), single->range(false));
            // A frequency scale stretches the whole block read; over exactly
            // the stored frames that block is the same for both.
            const Range shown = g->range(false);
            // Without a frequency scale the read goes beyond the 40 shown frames, 5 before and 15
            // after, to compare the edges too.
            const Range wide = transform.freqScale == 1.0f ? Range{shown.start - 5, 60} : shown;
            QCOMPARE(read(g, wide, true, 9.0f), read(single, wide, true, 9.0f));
        }
        plain(g)->m_display = ToolTransform{100.0, 0.0, 1.0f, 1.0f};
        // The transform moves the child's start from 50 to 150, so that is where the ramp's first
        // value, 1, has to appear.
        QCOMPARE(read(g, {150, 1})[0], 1.0f); // the first stored frame
    }

    void readingWithoutFrames()
    {
        const LayerPtr g = group();
        g->appendChild(constantLayer(1.0f, 100, 10), false);
        // The child lies at [100, 110), outside the read. Replacing writes silence over the fill,
        // while adding leaves the fill of 9 untouched.
        for (float value : read(g, {0, 10}, true, 9.0f))
            QCOMPARE(value, 0.0f);
        for (float value : read(g, {0, 10}, false, 9.0f))
            QCOMPARE(value, 9.0f);
    }

    void previewCountsInRangeAndMix()
    {
        const LayerPtr g = group();
        g->appendChild(constantLayer(1.0f, 0, 10), false);
        plain(g)->setPreview(constantLayer(2.0f, 20, 5));
        // The preview at [20, 25) extends the group's range whether or not the caller asks for
        // previews.
        QCOMPARE(g->range(false), (Range{0, 25}));
        QCOMPARE(g->range(true), (Range{0, 25}));
        // The preview counts as lying directly below the group, so even mode 0 finds it.
        QVERIFY(g->contains(g->preview(), 0));
        const std::vector<float> with = read(g, {0, 25}, true, 0.0f, true);
        // Index 2 * 22 is the first channel of frame 22, which only the preview covers. Read
        // without previews, the same frame is silent.
        QCOMPARE(with[2 * 22], 2.0f);
        QCOMPARE(read(g, {0, 25})[2 * 22], 0.0f);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("other rate") << "rate";
        QTest::newRow("other mask") << "mask";
        QTest::newRow("itself") << "self";
        QTest::newRow("its ancestor") << "ancestor";
        QTest::newRow("null") << "null";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        const LayerPtr g = group();
        const LayerPtr first = constantLayer(1.0f);
        g->appendChild(first, false);
        const LayerPtr outer = group(QStringLiteral("Outer"));
        outer->appendChild(g, false);

        // Stays null in the null row.
        LayerPtr child;
        if (kind == "rate" || kind == "mask") {
            // The mask case keeps the rate and the stereo helper, so the mask alone is the reason
            // to refuse.
            child = newLayer(kind == "rate" ? stereo(44100) : stereo(48000, 0x5), 0, false, QStringLiteral("X"));
        } else if (kind == "self") {
            child = g;
        } else if (kind == "ancestor") {
            // The outer group already holds g, so taking it in would close a cycle.
            child = outer;
        }
        // Clears whatever building the tree may have marked. The three refused calls ask for a
        // mark, and none may appear.
        g->takeModifiedRange();
        QVERIFY(!g->appendChild(child, true));
        QVERIFY(!g->prependChild(child, true));
        QVERIFY(!g->insertChild(0, child, true));
        QCOMPARE(g->children(0), QList<LayerPtr>{first});
        QVERIFY(!g->hasModifiedRange());
    }

    void groupSourcesCannotMakeCycles()
    {
        // outer > g; a source group whose children include outer must not be
        // taken over by g, or outer would lie below itself.
        const LayerPtr g = group();
        const LayerPtr kept = constantLayer(1.0f);
        g->appendChild(kept, false);
        const LayerPtr outer = group(QStringLiteral("Outer"));
        outer->appendChild(g, false);
        const LayerPtr source = group(QStringLiteral("Source"), false);
        // Allowed, because the source does not lie below the outer group. The cycle would arise
        // only once g took over the source's children.
        source->appendChild(outer, false);

        g->copyFrom(source, {0, 10});
        QCOMPARE(g->children(0), QList<LayerPtr>{kept});
        // The source is closed and copyFrom takes over the open state as well, so a group that is
        // still open shows that nothing was copied.
        QVERIFY(g->isOpen());
        g->mixFrom(source, false, 1.0f);
        QCOMPARE(g->children(0), QList<LayerPtr>{kept});
        // An empty path means that the outer group was not found below g.
        QVERIFY(g->pathTo(outer).isEmpty());

        // Another format is refused the same way.
        const LayerPtr other = newGroup(stereo(44100), QStringLiteral("Other"), true, false);
        other->appendChild(newLayer(stereo(44100), 0, false, QStringLiteral("X")), false);
        g->mixFrom(other, false, 1.0f);
        QCOMPARE(g->children(0), QList<LayerPtr>{kept});
    }

    void copyAndMixFromGroups()
    {
        const LayerPtr a = constantLayer(1.0f, 0, 10, QStringLiteral("A"));
        const LayerPtr b = constantLayer(2.0f, 0, 10, QStringLiteral("B"));
        const LayerPtr c = constantLayer(4.0f, 0, 10, QStringLiteral("C"));
        const LayerPtr g = group();
        g->appendChild(a, false);
        g->appendChild(b, false);
        const LayerPtr source = group(QStringLiteral("Source"), false);
        source->appendChild(b, false);
        source->appendChild(c, false);

        // Mixing adds the children that are missing. B is in both groups and must not appear
        // twice, or it would be heard twice.
        g->mixFrom(source, false, 1.0f);
        QCOMPARE(names(g->children(0)), (QStringList{"A", "B", "C"}));
        QCOMPARE(g->children(0)[2], c); // shared, not copied
        QVERIFY(g->isOpen());

        // Copying replaces the list and takes over the closed state, while mixing above left the
        // group open.
        g->copyFrom(source, {0, 10});
        QCOMPARE(names(g->children(0)), (QStringList{"B", "C"}));
        QVERIFY(!g->isOpen());
        QVERIFY(g->hasModifiedRange());
    }

    void plainSourcesReachEveryChild()
    {
        const LayerPtr g = group();
        const LayerPtr a = constantLayer(1.0f);
        const LayerPtr b = constantLayer(2.0f);
        g->appendChild(a, false);
        g->appendChild(b, false);
        // A source without children is mixed into each child's own frames: 1 + 10 and 2 + 10.
        g->mixFrom(constantLayer(10.0f), false, 1.0f);
        QCOMPARE(read(a, {0, 1})[0], 11.0f);
        QCOMPARE(read(b, {0, 1})[0], 12.0f);
        // Each child ends up with just the copied range [3, 7) and loses its earlier frames.
        g->copyFrom(constantLayer(5.0f, 3, 4), {3, 4});
        QCOMPARE(a->range(false), (Range{3, 4}));
        QCOMPARE(read(b, {3, 1})[0], 5.0f);
    }

    void childrenAndAncestors_data()
    {
        // T (open) > H (open) > G > L, and M directly in H.
        QTest::addColumn<bool>("topOpen");
        QTest::addColumn<bool>("gOpen");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ancestor");
        // Mode 2 gives the direct parent and mode 0 the top. Mode 1 gives the first closed group
        // on the way down from the top, or the direct parent if all are open.
        QTest::newRow("closed G, mode 1") << true << false << "L" << 1 << "G";
        QTest::newRow("closed G, mode 2") << true << false << "L" << 2 << "G";
        QTest::newRow("open G, mode 1") << true << true << "L" << 1 << "G";
        QTest::newRow("M in open H, mode 1") << true << false << "M" << 1 << "H";
        // T is closed and comes before the closed G on the way down, so T is the answer and not G.
        QTest::newRow("closed T, mode 1") << false << false << "L" << 1 << "T";
        QTest::newRow("mode 0 is the top") << true << false << "L" << 0 << "T";
        // The top has no ancestor, so a null pointer comes back, which the names helper spells as
        // null.
        QTest::newRow("top itself") << true << false << "T" << 2 << "null";
    }
    void childrenAndAncestors()
    {
        QFETCH(bool, topOpen);
        QFETCH(bool, gOpen);
        QFETCH(QString, layer);
        QFETCH(int, mode);
        QFETCH(QString, ancestor);
        const LayerPtr t = group(QStringLiteral("T"), topOpen);
        const LayerPtr h = group(QStringLiteral("H"), true);
        const LayerPtr g = group(QStringLiteral("G"), gOpen);
        const LayerPtr l = constantLayer(1.0f, 0, 10, QStringLiteral("L"));
        const LayerPtr m = constantLayer(1.0f, 0, 10, QStringLiteral("M"));
        g->appendChild(l, false);
        h->appendChild(g, false);
        h->appendChild(m, false);
        t->appendChild(h, false);
        const LayerPtr target = layer == "L" ? l : layer == "M" ? m : t;
        QCOMPARE(names({t->ancestorOf(target, mode)}), QStringList{ancestor});

        // The list goes depth first: a group comes right before its own children, so L stands
        // ahead of M.
        QCOMPARE(names(t->children(2)), (QStringList{"H", "G", "L", "M"}));
        // A closed group is listed but not entered. The row with T closed expects the same list,
        // so the state of the group being asked does not matter here.
        QCOMPARE(names(t->children(1)), gOpen ? (QStringList{"H", "G", "L", "M"}) : (QStringList{"H", "G", "M"}));
        QCOMPARE(names(t->children(0)), QStringList{"H"});
        // The path includes both the group asked and the layer sought.
        QCOMPARE(names(t->pathTo(l)), (QStringList{"T", "H", "G", "L"}));
        QVERIFY(t->contains(l, 2));
        QCOMPARE(t->contains(l, 1), gOpen);
        QVERIFY(!t->contains(l, 0));
    }

    // A chain far deeper than any stack could descend one call per level:
    // listing, measuring, searching, removing, resetting and releasing it
    // walk it in memory.
    void deepChainWithoutRecursion()
    {
        // The loop makes Depth groups counting the top. Below the top that leaves Depth - 1 groups
        // plus the leaf, hence Depth children, and the path to the leaf has one entry more because
        // it includes the top.
        constexpr int Depth = 100000;
        const LayerPtr top = group(QStringLiteral("T"));
        LayerPtr bottom = top;
        for (int level = 1; level < Depth; ++level) {
            const LayerPtr below = group(QStringLiteral("G"), true, false);
            QVERIFY(bottom->appendChild(below, false));
            bottom = below;
        }
        const LayerPtr leaf = constantLayer(1.0f, 7, 10, QStringLiteral("L"));
        QVERIFY(bottom->appendChild(leaf, false));

        QCOMPARE(top->children(2).size(), Depth);
        QCOMPARE(top->children(2).last(), leaf);
        QCOMPARE(top->range(false), (Range{7, 10}));
        QVERIFY(top->contains(leaf, 2));
        QCOMPARE(top->pathTo(leaf).size(), Depth + 1);
        QCOMPARE(top->ancestorOf(leaf, 2), bottom);
        // Refusing the cycle requires a search through the whole chain.
        QVERIFY(!bottom->appendChild(top, false));

        // Clears the marks on all levels, so that the one found on the bottom group must come from
        // the removal.
        top->resetChanges(2);
        QVERIFY(top->removeChild(leaf, 2));
        QVERIFY(bottom->isEmpty());
        QVERIFY(bottom->hasModifiedRange());
        QVERIFY(!top->contains(leaf, 2));
        // The chain is released when the top, declared first and so destroyed last of the locals,
        // goes out of scope.
        QCOMPARE(top->range(false), Range());
    }

    // A tree destroyed by a thread-local object as its thread ends, after
    // the objects made later on that thread are gone: the release still
    // walks it level by level (a memory checker sees no freed memory used).
    void treeReleasedAsItsThreadEnds()
    {
        struct Holder
        {
            LayerPtr top;
            ~Holder() { top.reset(); }
        };
        // Set at the end of the thread's work and read after the join, to show that the tree was
        // really built.
        std::atomic<bool> built{false};
        std::thread thread([&] {
            // Thread-local objects are destroyed in the reverse order of their construction, so
            // whatever is made after the holder is gone by the time its destructor releases the
            // tree.
            thread_local Holder holder;
            holder.top = group(QStringLiteral("T"));
            LayerPtr bottom = holder.top;
            for (int level = 0; level < 1000; ++level) {
                const LayerPtr below = group(QStringLiteral("G"));
                bottom->appendChild(below, false);
                bottom = below;
            }
            // A release while the holder lives, so the release's own
            // thread state is made after the holder.
            group(QStringLiteral("U")).reset();
            built = true;
        });
        // The join waits for the end of the thread, so the tree is released before the test goes
        // on.
        thread.join();
        QVERIFY(built);
    }

    void emptyChildrenChangeTheGroup_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("changed");
        for (const char* edit : {"append", "insert", "remove", "remove below", "remove all", "copy from", "mix from"})
            QTest::newRow(edit) << edit << true;
        QTest::newRow("append unmarked") << "append unmarked" << false;
        // Removing a layer that is not there still reports success, but it marks nothing.
        QTest::newRow("remove what is not there") << "remove absent" << false;
        QTest::newRow("copy the same list") << "copy same" << false;
    }

    // A change of the children list is a change of the group even when the
    // children hold no frames: it is announced once with an empty range, and
    // a new period starts without it.
    void emptyChildrenChangeTheGroup()
    {
        QFETCH(QString, edit);
        QFETCH(bool, changed);
        const LayerPtr g = group();
        const LayerPtr inner = group(QStringLiteral("I"));
        const LayerPtr empty = group(QStringLiteral("E"));
        // The same empty group sits in both g and the inner group, so removing it below can be
        // told apart from removing it directly.
        g->appendChild(empty, false);
        g->appendChild(inner, false);
        inner->appendChild(empty, false);
        // Starts a new period on all levels, so that only the edit chosen by the row can leave a
        // mark.
        g->resetChanges(2);

        const LayerPtr other = group(QStringLiteral("O"));
        // The child F is not in g, so both copying and mixing from this group really change the
        // list.
        other->appendChild(group(QStringLiteral("F")), false);
        if (edit == "append")
            QVERIFY(g->appendChild(group(QStringLiteral("N")), true));
        else if (edit == "insert")
            QVERIFY(g->insertChild(0, group(QStringLiteral("N")), true));
        else if (edit == "append unmarked")
            QVERIFY(g->appendChild(group(QStringLiteral("N")), false));
        else if (edit == "remove")
            QVERIFY(g->removeChild(empty, 0));
        else if (edit == "remove below")
            QVERIFY(inner->removeChild(empty, 2));
        else if (edit == "remove absent")
            QVERIFY(g->removeChild(other, 2));
        else if (edit == "remove all")
            QVERIFY(g->removeAllChildren());
        else if (edit == "copy from")
            g->copyAllFrom(other);
        else if (edit == "copy same")
            g->copyAllFrom(LayerGroup::createCopy(g, false));
        else if (edit == "mix from")
            g->mixFrom(other, false, 1.0f);

        // Only the remove below row edits the inner group, so the mark is looked for there and not
        // on g.
        const LayerPtr touched = edit == "remove below" ? inner : g;
        QCOMPARE(touched->hasModifiedRange(), changed);
        if (!changed)
            return;
        // The mark has to be kept apart from the range: the length is 0 although a change was
        // announced. Taking it clears it, so it is announced once.
        QCOMPARE(touched->takeModifiedRange().length, qint64(0));
        QVERIFY(!touched->hasModifiedRange());
        touched->appendChild(group(QStringLiteral("M")), true);
        // Marks the group again and then resets it, to show that a new period drops such a mark
        // too.
        touched->resetChanges(0);
        QVERIFY(!touched->hasModifiedRange());
    }

    // One walk answers what pathTo answers node by node: a layer held by two
    // groups keeps its first place, a preview lies below its layer, and a
    // layer outside the tree has none.
    void pathsAnswerAsPathTo()
    {
        const LayerPtr t = group(QStringLiteral("T"));
        const LayerPtr h = group(QStringLiteral("H"), false);
        const LayerPtr g = group(QStringLiteral("G"));
        const LayerPtr shared = constantLayer(1.0f, 0, 10, QStringLiteral("S"));
        const LayerPtr previewed = constantLayer(1.0f, 0, 10, QStringLiteral("P"));
        const LayerPtr preview = constantLayer(1.0f, 0, 10, QStringLiteral("preview"));
        const LayerPtr outside = constantLayer(1.0f, 0, 10, QStringLiteral("outside"));
        plain(previewed)->setPreview(preview);
        t->appendChild(h, false);
        h->appendChild(g, false);
        g->appendChild(shared, false);
        h->appendChild(previewed, false);
        t->appendChild(shared, false);
        // The shared layer and G now each have a second place directly below the top. Their first
        // places, through H, must win in the search.
        t->appendChild(g, false);

        const LayerPaths paths(t);
        for (const LayerPtr& node : t->children(2) + QList<LayerPtr>{preview, outside, t}) {
            const QList<LayerPtr> path = t->pathTo(node);
            // The path counts both ends, so the depth is its size less one: 0 for the top itself
            // and -1 for the layer outside, whose path is empty.
            QCOMPARE(paths.depthOf(node), path.size() - 1);
            QCOMPARE(paths.parentOf(node), path.size() >= 2 ? path.at(path.size() - 2) : LayerPtr());
        }
        QCOMPARE(paths.parentOf(shared), g);
        // The way is T, H, P and then the preview. H is closed, which does not stop the walk.
        QCOMPARE(paths.depthOf(preview), 3);
    }

    void removeChildByMode()
    {
        const LayerPtr t = group(QStringLiteral("T"));
        const LayerPtr closed = group(QStringLiteral("C"), false);
        const LayerPtr l = constantLayer(1.0f, 0, 10, QStringLiteral("L"));
        t->appendChild(l, false);
        t->appendChild(closed, false);
        t->appendChild(l, false);
        closed->appendChild(l, false);

        // Removes both places of L directly in T with one call, and the one in the closed group
        // stays.
        QVERIFY(t->removeChild(l, 1)); // closed groups are left alone in mode 1
        QCOMPARE(names(t->children(0)), QStringList{"C"});
        QCOMPARE(names(closed->children(0)), QStringList{"L"});
        QVERIFY(t->hasModifiedRange());

        t->appendChild(l, false);
        QVERIFY(t->removeChild(l, 0));
        QCOMPARE(names(closed->children(0)), QStringList{"L"});
        // L is no longer in T itself, so this call has to enter the closed group to find it.
        QVERIFY(t->removeChild(l, 2));
        QVERIFY(closed->children(0).isEmpty());

        QVERIFY(t->removeAllChildren());
        QVERIFY(t->isEmpty());
    }

    void moveChild()
    {
        const LayerPtr g = group();
        for (const char* name : {"A", "B", "C"})
            g->appendChild(constantLayer(1.0f, 0, 10, QString::fromLatin1(name)), false);
        // The target is the index the child has afterwards: A moves from 0 to 2 and ends up last.
        QVERIFY(g->moveChild(0, 2));
        QCOMPARE(names(g->children(0)), (QStringList{"B", "C", "A"}));
        // Three children have the indexes 0 to 2, so a target of 3 is refused, as is a negative
        // source, and the order stays as it was.
        QVERIFY(!g->moveChild(0, 3));
        QVERIFY(!g->moveChild(-1, 0));
        QCOMPARE(names(g->children(0)), (QStringList{"B", "C", "A"}));
    }

    void stateRoundTrip()
    {
        const LayerPtr g = group();
        const LayerPtr a = constantLayer(1.0f, 0, 10, QStringLiteral("A"));
        g->appendChild(a, false);
        // Begins the period with A as the only child and the group open, which is what undo has to
        // return to.
        g->resetChanges(0);

        // The step holds two kinds of change, a new child and the closed state, and the state has
        // to carry both.
        g->appendChild(constantLayer(2.0f, 0, 10, QStringLiteral("B")), true);
        g->setOpen(false);
        const LayerState state = g->takeState();
        QVERIFY(state.backup && state.current);

        g->restoreState(state, false);
        QCOMPARE(names(g->children(0)), QStringList{"A"});
        // Undo brings back the same child object, not a copy of it.
        QCOMPARE(g->children(0)[0], a);
        QVERIFY(g->isOpen());

        g->restoreState(state, true);
        QCOMPARE(names(g->children(0)), (QStringList{"A", "B"}));
        QVERIFY(!g->isOpen());

        // revert: back to the start of the period.
        g->removeAllChildren();
        // The period begins at the restored state, so revert returns to A and B and not to the
        // list with A alone.
        g->revert();
        QCOMPARE(names(g->children(0)), (QStringList{"A", "B"}));

        const LayerPtr noBackup = group(QStringLiteral("N"), true, false);
        QVERIFY(noBackup->takeState().isEmpty());
    }

    void editsReachEveryChild()
    {
        const LayerPtr g = group();
        const LayerPtr a = constantLayer(1.0f, 0, 10);
        const LayerPtr b = constantLayer(2.0f, 20, 10);
        g->appendChild(a, false);
        g->appendChild(b, false);
        // A group has no frames of its own, so moving it moves the children by the same amount.
        g->moveBy(5);
        QCOMPARE(a->range(false), (Range{5, 10}));
        QCOMPARE(b->range(false), (Range{25, 10}));
        // The insertion lies before both children, which shift by 5 to [10, 20) and [30, 40). The
        // group's range spans them and the gap between.
        g->insertTime({0, 5});
        QCOMPARE(g->range(false), (Range{10, 30}));
        // The crop keeps [12, 112), so the first child loses two frames and the second stays
        // whole.
        g->crop({12, 100});
        QCOMPARE(a->range(false), (Range{12, 8}));

        SamplingFormat mono = stereo();
        mono.channels = 1;
        mono.channelsMask = 0x4;
        // The new format must reach the children too, since a group refuses children of another
        // format.
        g->setFormat(mono);
        QCOMPARE(a->format(), mono);
        QCOMPARE(g->format(), mono);

        // Writing frames needs a plain layer, so the group reports failure.
        QVERIFY(!g->writeSamples(std::vector<float>(4).data(), {0, 2}, -1, true));
        g->clear();
        QVERIFY(a->isEmpty() && b->isEmpty());
        QVERIFY(g->fileName().isEmpty());
    }

    void duplicateIsDeep()
    {
        const LayerPtr t = group(QStringLiteral("T"), false);
        const LayerPtr inner = group(QStringLiteral("I"));
        const LayerPtr l = constantLayer(3.0f, 0, 10, QStringLiteral("L"));
        inner->appendChild(l, false);
        t->appendChild(inner, false);
        t->appendChild(constantLayer(1.0f, 5, 10, QStringLiteral("M")), false);

        const LayerPtr copy = duplicateLayer(t, true);
        QVERIFY(copy && copy->isGroup());
        QCOMPARE(copy->name(), QStringLiteral("T"));
        QVERIFY(!copy->isOpen());
        QCOMPARE(names(copy->children(2)), (QStringList{"I", "L", "M"}));
        const QList<LayerPtr> mine = t->children(2);
        const QList<LayerPtr> theirs = copy->children(2);
        // The two lists have the same order, so equal indexes are original and duplicate. The
        // duplicates must be new objects on all levels, each with a backup as requested.
        for (int i = 0; i < mine.size(); ++i) {
            QVERIFY(mine[i] != theirs[i]);
            QVERIFY(theirs[i]->hasBackup());
        }
        QVERIFY(copy->hasBackup());
        QCOMPARE(read(copy, {0, 15}), read(t, {0, 15}));

        // The copy changes alone.
        theirs[1]->clear();
        // The second entry of the duplicate's list is its copy of L. Clearing it must leave the
        // original's frames in place.
        QCOMPARE(read(l, {0, 1})[0], 3.0f);

        // createCopy shares the children.
        const LayerPtr shallow = LayerGroup::createCopy(t, false);
        // Equal lists mean equal pointers, so an edit made through one group's children is seen in
        // the other.
        QCOMPARE(shallow->children(0), t->children(0));
        QVERIFY(!shallow->isOpen());
        // Made from a plain layer, the new group has no children to share and starts out open.
        QVERIFY(LayerGroup::createCopy(l, false)->isOpen());
        QVERIFY(LayerGroup::createCopy(l, false)->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLayerGroup)
#include "tst_layergroup.moc"
