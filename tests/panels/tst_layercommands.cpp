/*
 * Runs the commands of the layers panel on trees written as short strings and checks the tree, the
 * active layer, the events and the samples they leave. LayersFixture turns such a string into a
 * project and holds the panel, the layer root and the undo history; its recorder notes the events
 * in the order they arrive. Tables name a command as text, and the test calls it through Qt's meta
 * object. Snapshots taken around a command serve as the reference for undo and redo, so a command
 * that forgets part of the old state fails even if its own result is right.
 */
#include "tests/panels/LayersPanelFixture.h"

#include "engine/DataManager.h"
#include "project/ProjectFileRules.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/TestSupport.h"
#include "widgets/QListWidgetExt.h"

#include <QInputDialog>
#include <QLineEdit>

using namespace layerstest;

namespace {

// Layer names and the weight each one's samples carry in a merged layer.
using Weights = QList<QPair<QString, double>>;

} // namespace

// Needed to use the list as a table column and in QFETCH. The macro specialises a Qt template and
// therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Weights)

// The layer commands on small trees: the tree they leave, the layer they
// make active, what they send, the samples of merged layers, and an undo and
// a redo on the real undo model that give back both trees bit for bit.
class TestLayerCommands : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void lastNonEmptyLayerIsKept();
    void groupingStopsAtTheDepthProjectsHold();
    void nothingToActOn_data();
    void nothingToActOn();
    void activeLayerOutsideTheTreeCountsAsNone();
    void renameAsksThenAnnounces();
    void renameTakesAnyText();
    void zoomSendsTheArea();
    void undoAfterRedoneTreeChange_data();
    void undoAfterRedoneTreeChange();
};

void TestLayerCommands::commands_data()
{
    // In a tree string the first name is the top row and "_" stands for a blank in a name. Round
    // brackets hold the children of an open group, square ones those of a closed group. After a
    // colon, e marks a layer without samples, m a muted one, s a solo one, and h one that enters a
    // mix with the weight -0.5.
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expectedTree");
    QTest::addColumn<QString>("expectedActive");
    QTest::addColumn<QString>("historyName");
    // Merges only: the merged layer's sources and whether it is enabled.
    QTest::addColumn<Weights>("weights");
    QTest::addColumn<bool>("enabled");

    // An empty list makes commands() skip the checks on merged layers, and with them the enabled
    // column, whose value then has no effect.
    const Weights none;
    QTest::newRow("new layer above the active one")
        << "A B" << "B" << "newLayer" << "A Layer_1 B" << "Layer 1" << "New Layer" << none << true;
    // An open group takes the new layer as its first child. When it is closed, the layer goes
    // above the group, where the user can see it.
    QTest::newRow("new layer first in an open active group")
        << "A G( C )" << "G" << "newLayer" << "A G( Layer_1 C )" << "Layer 1" << "New Layer" << none << true;
    QTest::newRow("new layer beside a closed active group")
        << "A G[ C ]" << "G" << "newLayer" << "A Layer_1 G( C )" << "Layer 1" << "New Layer" << none << true;
    QTest::newRow("new layer without an active one")
        << "A B" << "" << "newLayer" << "Layer_1 A B" << "Layer 1" << "New Layer" << none << true;
    // The highest number after the word counts, whatever its case and whether a layer or a group
    // carries it. Here 3, 7 and 12 are found and "x" is ignored, so the new name gets 12 + 1 = 13.
    QTest::newRow("numbers of any case, layers and groups alike")
        << "Layer_3 layer_7 Layer_12( ) Layer_x" << "Layer 3" << "newLayer"
        << "Layer_13 Layer_3 layer_7 Layer_12( ) Layer_x" << "Layer 13" << "New Layer" << none << true;
    // Unlike a new layer, a new group goes above an open active group and not into it.
    QTest::newRow("new group beside the open active group")
        << "A G( C )" << "G" << "newGroup" << "A Group_1( ) G( C )" << "Group 1" << "New Group" << none << true;
    QTest::newRow("new group counts groups")
        << "group_4( ) A" << "A" << "newGroup" << "group_4( ) Group_5( ) A" << "Group 5" << "New Group" << none
        << true;
    // The group takes the place of the layer it wraps, inside the same parent, and becomes active
    // itself.
    QTest::newRow("group a layer inside a nested group")
        << "A G( C D )" << "D" << "groupActive" << "A G( C Group_1( D ) )" << "Group 1" << "Group" << none << true;
    // The children move up into the place of the group and keep their order: G stood at index 2,
    // so A, B and C land at 2, 3 and 4 and Z moves behind them. The first child becomes active.
    QTest::newRow("ungroup A, B, C at index 2")
        << "X Y G( A B C ) Z" << "G" << "ungroupActive" << "X Y A B C Z" << "A" << "Ungroup" << none << true;
    // An empty group leaves no child to activate. The choice then falls on the next sibling, else
    // the previous one, else the parent, as this row and the two after it show.
    QTest::newRow("ungroup an empty group before a sibling")
        << "X E( ) Y" << "E" << "ungroupActive" << "X Y" << "Y" << "Ungroup" << none << true;
    QTest::newRow("ungroup an empty last child")
        << "X G( Y E( ) )" << "E" << "ungroupActive" << "X G( Y )" << "Y" << "Ungroup" << none << true;
    QTest::newRow("ungroup an empty only child")
        << "X G( E( ) )" << "E" << "ungroupActive" << "X G( )" << "G" << "Ungroup" << none << true;
    // The copy goes above the original and becomes active. In the next row just the group's own
    // name gets the suffix; its child is still called C.
    QTest::newRow("duplicate Bass")
        << "A Bass" << "Bass" << "duplicateActive" << "A Bass_(copy) Bass" << "Bass (copy)" << "Duplicate Layer"
        << none << true;
    QTest::newRow("duplicate a group")
        << "G( C ) A" << "G" << "duplicateActive" << "G_(copy)( C ) G( C ) A" << "G (copy)" << "Duplicate Layer"
        << none << true;
    // Deleting picks the next active layer in the same order as an emptied group does: next
    // sibling, previous sibling, parent.
    QTest::newRow("delete the middle")
        << "A B C" << "B" << "deleteActive" << "A C" << "C" << "Delete Layer" << none << true;
    QTest::newRow("delete the last") << "A B C" << "C" << "deleteActive" << "A B" << "B" << "Delete Layer" << none
                                     << true;
    QTest::newRow("delete an only child")
        << "A G( C )" << "C" << "deleteActive" << "A G( )" << "G" << "Delete Layer" << none << true;
    // Allowed because A still has samples. lastNonEmptyLayerIsKept() covers the trees where this
    // is refused.
    QTest::newRow("delete an empty layer beside a full one")
        << "A E:e" << "E" << "deleteActive" << "A" << "A" << "Delete Layer" << none << true;
    QTest::newRow("delete a group") << "A G( C ) B" << "G" << "deleteActive" << "A B" << "B" << "Delete Group"
                                    << none << true;
    // The merged layer keeps the name and place of A, and B disappears. With a sample of 0.4 in A
    // and 0.1 in B it must hold -0.5 * 0.4 + 0.1 = -0.1.
    QTest::newRow("merge down -0.5 a + b")
        << "X A:h B" << "A" << "mergeDownActive" << "X A" << "A" << "Merge Down"
        << Weights{{"A", -0.5}, {"B", 1.0}} << true;
    // The muted B is used up by the merge, but adds nothing to the samples.
    QTest::newRow("merge down over a muted neighbour")
        << "A B:m" << "A" << "mergeDownActive" << "A" << "A" << "Merge Down" << Weights{{"A", 1.0}} << true;
    // A group below the active layer is merged through its children. C is mixed in, while the
    // muted D vanishes without being heard.
    QTest::newRow("merge down over a group")
        << "A G( C D:m )" << "A" << "mergeDownActive" << "A" << "A" << "Merge Down"
        << Weights{{"A", 1.0}, {"C", 1.0}} << true;
    // With a group active, merge down turns into a merge of that group. X below it stays out, and
    // the history entry changes its name to match.
    QTest::newRow("merge down of a group merges the group")
        << "G( C ) X" << "G" << "mergeDownActive" << "G X" << "G" << "Merge Group" << Weights{{"C", 1.0}} << true;
    // Muting the group does not silence its children in the merge: both enter with full weight,
    // and the result stays muted instead.
    QTest::newRow("merge a muted group")
        << "X G:m( C D )" << "G" << "mergeGroupActive" << "X G" << "G" << "Merge Group"
        << Weights{{"C", 1.0}, {"D", 1.0}} << false;
    // Layers that cannot be heard survive. The merged layer goes to the top and is named after the
    // last one merged, here C.
    QTest::newRow("merge visible: A, B muted, C")
        << "A B:m C" << "A" << "mergeVisible" << "C B" << "C" << "Merge Visible"
        << Weights{{"A", 1.0}, {"C", 1.0}} << true;
    // The solo layer makes the others inaudible, so B alone is merged and moves to the top, while
    // A and C stay as they were.
    QTest::newRow("merge visible with a solo layer")
        << "A B:s C" << "A" << "mergeVisible" << "B A C" << "B" << "Merge Visible" << Weights{{"B", 1.0}} << true;
    QTest::newRow("merge all") << "A G( C ) Drums" << "A" << "mergeAll" << "Drums" << "Drums" << "Merge All"
                               << Weights{{"A", 1.0}, {"C", 1.0}, {"Drums", 1.0}} << true;
}

void TestLayerCommands::commands()
{
    QFETCH(QString, tree);
    QFETCH(QString, active);
    QFETCH(QString, command);
    QFETCH(QString, expectedTree);
    QFETCH(QString, expectedActive);
    QFETCH(QString, historyName);
    QFETCH(Weights, weights);
    QFETCH(bool, enabled);

    LayersFixture f(tree, active);
    // The samples are copied before the command runs, because a merge replaces the layers they
    // come from. They are looked up by name, so the names in a merging row must be unique.
    QMap<QString, QVector<float>> sources;
    for (const auto& weight : weights)
        sources.insert(weight.first, TestSupport::frames(f.layer(weight.first), Range{0, Frames}));
    const QColor copiedColor = f.active() ? f.active()->color() : QColor();
    const QStringList before = f.snapshot();

    // Returns false if the panel has no such method, so a mistyped row fails here. The panel lives
    // in the calling thread, so the command has finished when the call returns.
    QVERIFY(QMetaObject::invokeMethod(f.panel.get(), command.toLatin1().constData()));

    QCOMPARE(f.tree(), expectedTree);
    QVERIFY(f.active());
    QCOMPARE(f.active()->name(), expectedActive);
    QCOMPARE(LayersPanel::layerOf(f.panel->list()->selectedItems().value(0)), f.active());
    // Deleting activates the other layer before it announces the changed content; the other
    // commands do it the other way round. The lists are compared whole, so an additional or
    // repeated event fails too.
    const QList<int> order = command == QLatin1String("deleteActive")
                                 ? QList<int>{LayerActivate, LayerContentChange, HistoryRecord}
                                 : QList<int>{LayerContentChange, LayerActivate, HistoryRecord};
    QCOMPARE(f.recorder->ids, order);
    // Whichever of the two events comes first, it already carries the layer that ends up active.
    QCOMPARE(f.recorder->layers.first(), f.active());
    QCOMPARE(f.recorder->historyNames, QStringList{historyName});

    // A new layer or a copy must be distinguishable from the layer that was active before the
    // command.
    if (command == QLatin1String("duplicateActive") || command.startsWith(QLatin1String("new")))
        QVERIFY(f.active()->color() != copiedColor);
    if (!weights.isEmpty()) {
        const LayerPtr merged = f.active();
        QVERIFY(!merged->isGroup());
        QCOMPARE(merged->isEnabled(), enabled);
        // Volume and polarity are already worked into the merged samples. Left on the layer, they
        // would be applied a second time on playback, so they have to be back at 1.
        QCOMPARE(merged->multiplier(), 1.0f);
        QCOMPARE(merged->polarity(), 1);
        QCOMPARE(merged->color(), QColor(Qt::red));
        const QVector<float> mixed = TestSupport::frames(merged, Range{0, Frames});
        for (int i = 0; i < int(Frames); ++i) {
            // Summed in double and compared with a small tolerance, since the merged samples are
            // floats and carry rounding errors.
            double expected = 0.0;
            for (const auto& weight : weights)
                expected += weight.second * sources.value(weight.first).at(i);
            COMPARE_NEAR(mixed.at(i), expected, 1e-6);
        }
    }

    const QStringList after = f.snapshot();
    f.history->undo();
    QCOMPARE(f.snapshot(), before);
    // The undo has to reach the panel as well as the project: its list must show as many rows as
    // the project has top-level children again.
    QCOMPARE(f.panel->list()->count(), f.project()->children(1).size());
    f.history->redo();
    QCOMPARE(f.snapshot(), after);
}

void TestLayerCommands::lastNonEmptyLayerIsKept()
{
    TestSupport::PromptRecorder prompts;
    // A nested layer stays in the test's copy: only a project without any
    // sample refuses it.
    for (const QString& tree : {QStringLiteral("A E:e F:e"), QStringLiteral("G( E:e ) F:e")}) {
        LayersFixture f(tree, QStringLiteral("A"));
        // The second tree has no layer called A, so nothing is active yet and the empty E inside
        // the group takes its place.
        if (!f.active())
            f.root.setActiveLayer(f.layer(QStringLiteral("E")));
        const QStringList before = f.snapshot();
        const LayerPtr active = f.active();
        f.panel->deleteActive();
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.active(), active);
        QVERIFY(f.recorder->ids.isEmpty());
    }
    // One refusal per tree. A is the last layer with samples in the first; in the second no layer
    // has samples at all.
    QCOMPARE(prompts.requests.size(), 2);
    QCOMPARE(prompts.requests.first().title, QStringLiteral("Last Layer"));
    QCOMPARE(prompts.requests.first().text, QStringLiteral("You can't delete the last non-empty layer."));
    QCOMPARE(prompts.requests.first().kind, Prompt::Kind::Warning);
}

void TestLayerCommands::groupingStopsAtTheDepthProjectsHold()
{
    TestSupport::PromptRecorder prompts;
    // "A" one level above the deepest a project file holds.
    const int groups = ProjectFileRules::MaxLayerDepth - 2;
    // With the limit of 1000 named in the warning this makes 998 nested groups and puts A on level
    // 999, counting the top level as 1. Grouping A once moves it to level 1000, which is still
    // allowed.
    LayersFixture f(QStringLiteral("G[ ").repeated(groups) + QStringLiteral("A") + QStringLiteral(" ]").repeated(groups),
                    QStringLiteral("A"));
    f.panel->groupActive();
    QVERIFY(prompts.requests.isEmpty());
    QCOMPARE(f.recorder->historyNames, QStringList{QStringLiteral("Group")});
    QCOMPARE(ProjectFileRules::deepestLevel(f.project()), ProjectFileRules::MaxLayerDepth);

    f.recorder->clear();
    const QString before = f.tree();
    // Grouping A again would put it on level 1001. Group 1 sits on level 999 and could itself go
    // one deeper, but its child A could not, so the check has to look at the deepest descendant
    // and not at the active layer alone.
    for (const QString& active : {QStringLiteral("A"), QStringLiteral("Group 1")}) {
        f.root.setActiveLayer(f.layer(active));
        f.panel->groupActive();
        QCOMPARE(f.tree(), before);
        QVERIFY(f.recorder->ids.isEmpty());
    }
    QCOMPARE(prompts.requests.size(), 2);
    QCOMPARE(prompts.requests.first().kind, Prompt::Kind::Warning);
    QCOMPARE(prompts.requests.first().title, QStringLiteral("Group"));
    QCOMPARE(prompts.requests.first().text, QStringLiteral("Layers can't be nested more than 1000 levels deep."));
}

void TestLayerCommands::nothingToActOn_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("command");

    // These commands need an active layer, so each of them gets a row in which none is set.
    for (const char* command : {"groupActive", "ungroupActive", "duplicateActive", "deleteActive", "zoom",
                                "mergeDownActive", "mergeGroupActive"})
        QTest::newRow(qPrintable(QStringLiteral("%1 without an active layer").arg(command)))
            << "A B" << "" << command;
    QTest::newRow("ungroup a layer") << "A B" << "A" << "ungroupActive";
    QTest::newRow("merge down the last child") << "A B" << "B" << "mergeDownActive";
    // The neighbour is looked for among the siblings. A stands right below C on the screen, but
    // outside the group, so it is not merged.
    QTest::newRow("merge down the last child of a group") << "G( C ) A" << "C" << "mergeDownActive";
    QTest::newRow("merge visible with nothing audible") << "A:m B:m" << "A" << "mergeVisible";
    QTest::newRow("merge visible without layers") << "" << "" << "mergeVisible";
    QTest::newRow("merge all without layers") << "" << "" << "mergeAll";
    QTest::newRow("zoom on an empty layer") << "E:e A" << "E" << "zoom";
    QTest::newRow("statistics") << "A" << "A" << "stats";
}

void TestLayerCommands::nothingToActOn()
{
    QFETCH(QString, tree);
    QFETCH(QString, active);
    QFETCH(QString, command);

    LayersFixture f(tree, active);
    const QStringList before = f.snapshot();
    // The method has to exist and be callable even when it finds nothing to do.
    QVERIFY(QMetaObject::invokeMethod(f.panel.get(), command.toLatin1().constData()));
    QCOMPARE(f.snapshot(), before);
    // An empty list also rules out a history entry: a command that did nothing must not leave a
    // step for the user to undo.
    QVERIFY(f.recorder->ids.isEmpty());
}

void TestLayerCommands::activeLayerOutsideTheTreeCountsAsNone()
{
    LayersFixture f(QStringLiteral("A B"));
    // This layer was made for the test and does not belong to the project, so there is no position
    // beside it. The new layer goes to the top, as it does without an active layer.
    f.root.setActiveLayer(TestSupport::newLayer(f.format));
    f.panel->newLayer();
    QCOMPARE(f.tree(), QStringLiteral("Layer_1 A B"));
    // The root's temporary layer is not part of the project tree either and is treated alike.
    f.root.setActiveLayer(f.root.layer(LayerRoot::Temporary));
    f.panel->newGroup();
    QCOMPARE(f.tree(), QStringLiteral("Group_1( ) Layer_1 A B"));
    // Forgets the events of the two insertions, so that the check after duplicateActive() sees
    // that command alone.
    f.recorder->clear();
    f.root.setActiveLayer(TestSupport::newLayer(f.format));
    f.panel->duplicateActive();
    QVERIFY(f.recorder->ids.isEmpty());
}

void TestLayerCommands::renameAsksThenAnnounces()
{
    LayersFixture f(QStringLiteral("A B"), QStringLiteral("B"));
    QString label;
    // Set up before rename(), because the modal dialog blocks that call until it is answered. The
    // handler notes the title, the label and the preset text, then enters the new name.
    TestSupport::ModalAnswer<QInputDialog> answer(
        [&label](QInputDialog* dialog) {
            label = dialog->windowTitle() + QLatin1Char('|') + dialog->labelText() + QLatin1Char('|')
                    + dialog->textValue();
            dialog->setTextValue(QStringLiteral("Bass"));
        },
        TestSupport::ModalAnswer<QInputDialog>::Close::Accept);
    f.panel->rename();
    QVERIFY(answer.found());
    QCOMPARE(label, QStringLiteral("Rename Layer|New name:|B"));
    QCOMPARE(f.tree(), QStringLiteral("A Bass"));
    // One event and no history record: a rename announces itself but does not become an undo step.
    QCOMPARE(f.recorder->ids, QList<int>{LayerInternalSettingChange});
    QCOMPARE(f.recorder->layers.first()->name(), QStringLiteral("Bass"));

    // Cancel changes nothing.
    f.recorder->clear();
    TestSupport::ModalAnswer<QInputDialog> cancel(
        [](QInputDialog* dialog) { dialog->setTextValue(QStringLiteral("Other")); },
        TestSupport::ModalAnswer<QInputDialog>::Close::Reject);
    f.panel->rename();
    QCOMPARE(f.tree(), QStringLiteral("A Bass"));
    QVERIFY(f.recorder->ids.isEmpty());
}

void TestLayerCommands::renameTakesAnyText()
{
    LayersFixture f(QStringLiteral("A B"), QStringLiteral("A"));
    // An empty name, markup with a tab and a name that looks generated: the text has to arrive
    // unchanged, neither refused, trimmed nor interpreted.
    for (const QString& name : {QString(), QStringLiteral("<b>x</b>\t&amp;"), QStringLiteral("Layer 9")}) {
        f.recorder->clear();
        f.panel->renameTo(name);
        QCOMPARE(f.project()->children(0).first()->name(), name);
        QCOMPARE(f.recorder->ids, QList<int>{LayerInternalSettingChange});
        // The one entry is the starting state. It is still alone after the third name.
        QCOMPARE(f.history->history().size(), 1);
    }
    // Without a selected row nothing happens.
    f.panel->list()->clearSelection();
    f.recorder->clear();
    f.panel->renameTo(QStringLiteral("X"));
    QVERIFY(f.recorder->ids.isEmpty());
}

void TestLayerCommands::zoomSendsTheArea()
{
    LayersFixture f(QStringLiteral("A B:e"), QStringLiteral("A"));
    f.panel->zoom();
    QCOMPARE(f.recorder->ids, QList<int>{DisplayAreaChange});
    // The area covers the full length of the active layer, counted in frames from 0, and the
    // frequencies from 0 to 500.
    const Area area = f.recorder->areas.first();
    QCOMPARE(area.time, 0.0);
    QCOMPARE(area.timeLength, double(Frames));
    QCOMPARE(area.frequency, 0.0);
    QCOMPARE(area.frequencyLength, 500.0);
}

void TestLayerCommands::undoAfterRedoneTreeChange_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("command");
    // "write": samples of the first plain layer, committed by the edit
    // manager as a tool's stroke is; "newLayer": a layer above the active one.
    QTest::addColumn<QString>("edit");

    // Grouping puts A inside a new group, so the edit that follows has to find the layer again
    // below the top level.
    QTest::newRow("group") << "A" << "A" << "groupActive" << "write";
    // The new group is active, so the layer goes into it. This ties the second history entry to a
    // group that the first entry had to bring back on redo.
    QTest::newRow("group, then a layer into the group") << "A" << "A" << "groupActive" << "newLayer";
    QTest::newRow("group in a group") << "X G( C D )" << "D" << "groupActive" << "write";
    QTest::newRow("ungroup") << "X G( A B ) Z" << "G" << "ungroupActive" << "write";
    QTest::newRow("new layer") << "A B" << "B" << "newLayer" << "write";
    QTest::newRow("new group") << "A B" << "B" << "newGroup" << "write";
    QTest::newRow("duplicate a layer") << "A B" << "A" << "duplicateActive" << "write";
    QTest::newRow("duplicate a group") << "G( C ) A" << "G" << "duplicateActive" << "write";
    QTest::newRow("duplicate a group, then a layer into it") << "G( C ) A" << "G" << "duplicateActive"
                                                             << "newLayer";
    QTest::newRow("delete a layer") << "A B" << "A" << "deleteActive" << "write";
    QTest::newRow("delete a group") << "A G( C ) B" << "G" << "deleteActive" << "write";
    QTest::newRow("merge down") << "A B C" << "A" << "mergeDownActive" << "write";
    QTest::newRow("merge a group") << "X G( C D )" << "G" << "mergeGroupActive" << "write";
    QTest::newRow("merge visible") << "A B:m C" << "A" << "mergeVisible" << "write";
    QTest::newRow("merge all") << "A G( C ) D" << "A" << "mergeAll" << "write";
}

// A tree change, undone and redone, then an edit, undone and redone: every
// row shows, node by node and sample by sample, what it showed before; so
// does going back to the first row and forward to the last.
void TestLayerCommands::undoAfterRedoneTreeChange()
{
    QFETCH(QString, tree);
    QFETCH(QString, active);
    QFETCH(QString, command);
    QFETCH(QString, edit);

    LayersFixture f(tree, active);
    // The manager did not exist when the fixture was set up. The two events below give it the
    // format and the layers it needs before commit().
    DataManager manager;
    IEvent::send(nullptr, SamplingFormatChange, f.format, nullptr);
    IEvent::send(nullptr, LayerRootChange, f.root, nullptr);

    // The index in this list is the row in the history: 0 is the start, 1 the state after the tree
    // change, 2 the state after the edit.
    QList<QStringList> rows{f.snapshot()};
    QVERIFY(QMetaObject::invokeMethod(f.panel.get(), command.toLatin1().constData()));
    rows << f.snapshot();
    f.history->undo();
    QCOMPARE(f.snapshot(), rows.at(0));
    // The edit below builds on the tree as redo restored it, not as the command left it. If later
    // entries referred to layers that are no longer in this tree, undoing and redoing the edit
    // would show it.
    f.history->redo();
    QCOMPARE(f.snapshot(), rows.at(1));

    if (edit == QLatin1String("write")) {
        LayerPtr written;
        // Groups are skipped because the strokes go into plain layers. The search has to reach
        // below the top level, since after some commands the single plain layer sits inside a
        // group.
        for (const LayerPtr& layer : f.project()->children(2)) {
            if (!written && !layer->isGroup())
                written = layer;
        }
        QVERIFY(written);
        const std::vector<float> ones(size_t(Frames / 2), 1.0f);
        // Fills the middle half with ones and leaves a quarter untouched at either end, so the
        // snapshots can show both changed and kept samples.
        QVERIFY(written->writeSamples(ones.data(), Range{Frames / 4, Frames / 2}, 0, true));
        // Turns the written samples into a history entry, the counterpart of what the panel's
        // command does by itself in the other branch.
        manager.commit(QStringLiteral("Edit"), QIcon());
    } else {
        f.panel->newLayer();
    }
    // Each of the two steps must have added exactly one entry to the starting row.
    QCOMPARE(f.history->currentRow(), 2);
    rows << f.snapshot();
    // Guards the checks below: if the edit had changed nothing, going back and forth would match
    // without proving anything.
    QVERIFY(rows.at(2) != rows.at(1));

    f.history->undo();
    QCOMPARE(f.snapshot(), rows.at(1));
    f.history->redo();
    QCOMPARE(f.snapshot(), rows.at(2));
    // Jumps over both entries in one call, then forward again, so they are also replayed directly
    // one after the other.
    f.history->setCurrentRow(0);
    QCOMPARE(f.snapshot(), rows.at(0));
    f.history->setCurrentRow(2);
    QCOMPARE(f.snapshot(), rows.at(2));
}

QTEST_MAIN(TestLayerCommands)
#include "tst_layercommands.moc"
