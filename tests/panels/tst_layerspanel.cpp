/*
 * Exercises the layers panel with Qt Test. A test builds a LayersFixture from a tree string and
 * the name of the active layer, where "G( ... )" is an open group and "H[ ... ]" a closed one,
 * then works the panel through its row controls, a simulated drop or an event sent from outside.
 * Row controls are reached by role through the list item's data, so the helpers look them up by
 * layer name. Results are read from the layers, the rows, the history and the recorder. The
 * recorder accumulates ids and layers, so tests clear it just before the step whose events they
 * compare.
 */
#include "tests/panels/LayersPanelFixture.h"

#include "widgets/QLineEditExt.h"
#include "tests/support/ListDrop.h"
#include "widgets/QListWidgetExt.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

using namespace layerstest;

namespace {

// Null when the layer has no row: rowOf gives -1 for it, and QListWidget::item(-1) is null.
QListWidgetItem* itemOf(const LayersFixture& f, const QString& name)
{
    return f.panel->list()->item(f.panel->rowOf(f.layer(name)));
}

// Fetches the widget stored in the item under `role`. A missing row, an empty role and a widget of
// another type all come back as null, so tests can also use this to assert that a control is
// absent.
template <class T>
T* controlOf(const LayersFixture& f, const QString& name, LayerRowRole role)
{
    const QListWidgetItem* item = itemOf(f, name);
    return item ? dynamic_cast<T*>(item->data(int(role)).value<QObject*>()) : nullptr;
}

// Counts the indent spacers a row shows. The four roles are computed from IndentSpacer upwards, so
// their enumerators must stay adjacent and in this order.
int visibleSpacers(const LayersFixture& f, const QString& name)
{
    int shown = 0;
    for (int i = 0; i < 4; ++i) {
        auto* spacer = controlOf<QWidget>(f, name, LayerRowRole(int(LayerRowRole::IndentSpacer) + i));
        // isHidden() rather than isVisible(): several tests never show the panel, and then
        // isVisible() is false for any child widget.
        if (spacer && !spacer->isHidden())
            ++shown;
    }
    return shown;
}

QStringList rowNames(const LayersFixture& f)
{
    QStringList names;
    for (int row = 0; row < f.panel->list()->count(); ++row)
        names << LayersPanel::layerOf(f.panel->list()->item(row))->name();
    return names;
}

// The volume field of `layer`'s row once a change made elsewhere gave the
// layer a gain of 2.
QLineEditExt* volumeAtGainTwo(LayersFixture& f, const LayerPtr& layer)
{
    // Written straight to the member, so the event sent next is what tells the panel about the new
    // gain. Clearing the recorder afterwards leaves only what the test itself causes.
    static_cast<Layer*>(layer.data())->m_multiplier = 2.0f;
    IEvent::send(nullptr, LayerInternalSettingChange, layer, nullptr);
    f.recorder->clear();
    // Looked up after the event, because the event may rebuild the row and a field fetched earlier
    // could be stale.
    return controlOf<QLineEditExt>(f, layer->name(), LayerRowRole::VolumeField);
}

// Drops at `y` of the list's viewport, as the end of a drag inside it.
void dropAt(LayersFixture& f, int y)
{
    // The payload is empty: the drop says where, not what. The moved layer has to be the active
    // one, which is why dropMove() makes it so in its fixture.
    QMimeData data;
    data.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray());
    QDropEvent drop(QPointF(20, y), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    TestSupport::deliverDrop(f.panel->list(), &drop);
}

// Plays press, moves and release synchronously, so all resulting events are recorded on return.
// `path` must not be empty: its first point is the press and its last is also the release
// position.
void drag(QWidget* field, const QList<QPoint>& path)
{
    QMouseEvent press(QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    for (const QPoint& point : path.mid(1)) {
        // A move is caused by no button, so the button is NoButton while the held buttons still
        // name the left one. Without that the field would see a hover, not a drag.
        QMouseEvent move(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(field, &release);
}

} // namespace

// The rows of the layers panel, what their controls change and send, the
// colour pick, the context menu and the drop move.
class TestLayersPanel : public QObject
{
    Q_OBJECT

private slots:
    void rowsFollowTheTree();
    void deleteButtonNeedsTwoRows();
    void selectingARowActivatesItsLayer();
    void rebuildsOnChangesMadeElsewhere();
    // Qt Test pairs a slot with its "_data" twin by name: the twin fills the table and the test
    // then runs once per row. Renaming one without the other breaks the pair.
    void volumeField_data();
    void volumeField();
    void volumeShowsTheGain();
    void volumeDragSendsOneEventPerStep();
    void settingsEvents();
    void closingAGroup();
    void inRowRenameAnnouncesOnce();
    void colorPickedAfterARebuild();
    void contextMenu();
    void dropMove_data();
    void dropMove();
    void dragStreamsNoPointer();
    void bigTreeChangesOnlyItsChangedRows();
};

void TestLayersPanel::rowsFollowTheTree()
{
    LayersFixture f(QStringLiteral("A G( B H[ C ] ) D1( D2( D3( D4( D5( D6( X ) ) ) ) ) )"), QStringLiteral("B"));
    // A closed group hides its children; open ones show them in pre-order.
    QCOMPARE(rowNames(f),
             (QStringList{"A", "G", "B", "H", "D1", "D2", "D3", "D4", "D5", "D6", "X"}));
    QCOMPARE(visibleSpacers(f, QStringLiteral("A")), 0);
    QCOMPARE(visibleSpacers(f, QStringLiteral("B")), 1);
    // D5 lies four levels down and X six, yet both show 4, since a row has only four spacers.
    // Deeper rows are indented no further.
    QCOMPARE(visibleSpacers(f, QStringLiteral("D5")), 4);
    QCOMPARE(visibleSpacers(f, QStringLiteral("X")), 4);
    // Only top-level rows have a colour button.
    QVERIFY(controlOf<QPushButton>(f, QStringLiteral("A"), LayerRowRole::ColorButton));
    QVERIFY(!controlOf<QPushButton>(f, QStringLiteral("B"), LayerRowRole::ColorButton));
    QVERIFY(controlOf<QWidget>(f, QStringLiteral("B"), LayerRowRole::ColorSpacer));
    // Groups and plain layers share this role. The object name tells which button the row got:
    // "open" for a group, "phase" for a plain layer.
    QCOMPARE(controlOf<QPushButton>(f, QStringLiteral("G"), LayerRowRole::OpenOrPhaseButton)->objectName(),
             QStringLiteral("open"));
    QCOMPARE(controlOf<QPushButton>(f, QStringLiteral("H"), LayerRowRole::OpenOrPhaseButton)->text(),
             QString(QChar(0x25BA)));
    QCOMPARE(controlOf<QPushButton>(f, QStringLiteral("A"), LayerRowRole::OpenOrPhaseButton)->objectName(),
             QStringLiteral("phase"));
    // The active layer's row is the selected one.
    QCOMPARE(LayersPanel::layerOf(f.panel->list()->currentItem()), f.layer(QStringLiteral("B")));

    // Opening a group shows its child below it, one level deeper.
    controlOf<QPushButton>(f, QStringLiteral("H"), LayerRowRole::OpenOrPhaseButton)->click();
    // Rows are looked up again after the click because opening H inserts one. C sits inside H
    // inside G, hence two spacers.
    QCOMPARE(f.panel->rowOf(f.layer(QStringLiteral("C"))), f.panel->rowOf(f.layer(QStringLiteral("H"))) + 1);
    QCOMPARE(visibleSpacers(f, QStringLiteral("C")), 2);
    // Comparing the whole list also shows that the fixture hands over an empty recorder: the
    // click's event is the only entry.
    QCOMPARE(f.recorder->ids, QList<int>{LayerInternalSettingChange});
}

void TestLayersPanel::deleteButtonNeedsTwoRows()
{
    LayersFixture f(QStringLiteral("A"), QStringLiteral("A"));
    QVERIFY(!f.panel->deleteButton()->isEnabled());
    f.panel->newLayer();
    QVERIFY(f.panel->deleteButton()->isEnabled());
}

void TestLayersPanel::selectingARowActivatesItsLayer()
{
    LayersFixture f(QStringLiteral("A B"), QStringLiteral("A"));
    f.panel->list()->setCurrentRow(1);
    QCOMPARE(f.active(), f.layer(QStringLiteral("B")));
    QCOMPARE(f.recorder->ids, QList<int>{LayerActivate});
    QCOMPARE(f.recorder->layers.first(), f.active());
    // With nothing selected there is no active layer, and the event announcing this carries a null
    // layer.
    f.panel->list()->clearSelection();
    QVERIFY(!f.active());
    QCOMPARE(f.recorder->layers.last(), LayerPtr());
}

void TestLayersPanel::rebuildsOnChangesMadeElsewhere()
{
    LayersFixture f(QStringLiteral("A G( B )"), QStringLiteral("A"));
    const LayerPtr group = f.layer(QStringLiteral("G"));
    // The child is added to the tree without an event, so the panel still lists A, G and B until
    // it is told.
    group->appendChild(TestSupport::newLayer(f.format, 0, false, QStringLiteral("N")), true);
    // A content change of a plain layer does not rebuild; one of a group does.
    IEvent::send(nullptr, LayerContentChange, LayerRange{f.layer(QStringLiteral("A")), 0, 1}, nullptr);
    // Still 3 although the group already holds N: the event named plain layer A, so the rows were
    // left alone. The next event carries the group's own range and brings the fourth row.
    QCOMPARE(f.panel->list()->count(), 3);
    IEvent::send(nullptr, LayerContentChange, group->takeModifiedRange(), nullptr);
    QCOMPARE(f.panel->list()->count(), 4);
    // Set directly on the member, so the button can only follow through the event. A disabled
    // layer shows as a checked mute button.
    static_cast<Layer*>(f.layer(QStringLiteral("A")).data())->m_enabled = false;
    IEvent::send(nullptr, LayerInternalSettingChange, f.layer(QStringLiteral("A")), nullptr);
    QVERIFY(controlOf<QPushButton>(f, QStringLiteral("A"), LayerRowRole::MuteButton)->isChecked());
    // Rebuilds send nothing and activate nothing.
    QCOMPARE(f.recorder->ids, (QList<int>{LayerContentChange, LayerContentChange, LayerInternalSettingChange}));
    QCOMPARE(f.active(), f.layer(QStringLiteral("A")));
}

void TestLayersPanel::volumeField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<float>("multiplier");
    QTest::addColumn<bool>("sent");

    // The gain is 2^(dB / 6), so 6 dB double it: -6 gives 2^-1 = 0.5 and 12 gives 2^2 = 4.
    QTest::newRow("0 dB is exactly 1") << "0" << 1.0f << true;
    QTest::newRow("-6 dB is 0.5") << "-6" << 0.5f << true;
    QTest::newRow("12 dB is 4") << "12" << 4.0f << true;
    QTest::newRow("20 dB beyond the bar") << "20" << float(std::pow(2.0, 20.0 / 6.0)) << true;
    // 2^(1000 / 6) is about 2^167, beyond the float range that ends near 2^128, and 2^-167
    // underflows to 0. Both entries are refused, so the expected gain is the 2 that
    // volumeAtGainTwo() set.
    QTest::newRow("1000 dB has no finite gain") << "1000" << 2.0f << false;
    QTest::newRow("-1000 dB has no gain above 0") << "-1000" << 2.0f << false;
}

void TestLayersPanel::volumeField()
{
    QFETCH(QString, typed);
    QFETCH(float, multiplier);
    QFETCH(bool, sent);

    LayersFixture f(QStringLiteral("A"), QStringLiteral("A"));
    const LayerPtr layer = f.layer(QStringLiteral("A"));
    // Starting at 2 rather than 1 keeps a refused entry distinguishable from one that resets the
    // gain to 0 dB.
    QLineEditExt* field = volumeAtGainTwo(f, layer);
    // setText() does not emit editingFinished, so the test emits it by hand to commit the text.
    field->setText(typed);
    emit field->editingFinished();
    QCOMPARE(layer->multiplier(), multiplier);
    // A refused entry sends nothing, and the field falls back to the text of the current gain: 6 *
    // log2(2) = 6.0.
    QCOMPARE(f.recorder->ids.size(), sent ? 1 : 0);
    if (!sent)
        QCOMPARE(field->text(), QStringLiteral("6.0"));
}

void TestLayersPanel::volumeShowsTheGain()
{
    LayersFixture f(QStringLiteral("A"), QStringLiteral("A"));
    const LayerPtr layer = f.layer(QStringLiteral("A"));
    // The gain of 2 reads as 6.0 dB. The colour check below matches only the start of the rgba()
    // value, which leaves the opacity of the bar free to change.
    QLineEditExt* field = volumeAtGainTwo(f, layer);
    QCOMPARE(field->text(), QStringLiteral("6.0"));
    // The bar is the layer's colour, laid thinly under the text.
    QVERIFY(field->styleSheet().contains(QStringLiteral("rgba(255, 0, 0, ")));
    // A double-click goes back to 0 dB.
    QTest::mouseDClick(field, Qt::LeftButton);
    QCOMPARE(layer->multiplier(), 1.0f);
    QCOMPARE(f.recorder->ids, QList<int>{LayerInternalSettingChange});
}

void TestLayersPanel::volumeDragSendsOneEventPerStep()
{
    LayersFixture f(QStringLiteral("A"), QStringLiteral("A"));
    auto* field = controlOf<QLineEditExt>(f, QStringLiteral("A"), LayerRowRole::VolumeField);
    // Six points make one press and five moves of 8 pixels each.
    drag(field, {QPoint(10, 5), QPoint(18, 5), QPoint(26, 5), QPoint(34, 5), QPoint(42, 5), QPoint(50, 5)});
    // One event for each of the five moves, none for press or release. Together they raise the
    // volume to 5 dB, a gain of 2^(5/6), about 1.78.
    QCOMPARE(f.recorder->ids, QVector<int>(5, LayerInternalSettingChange).toList());
    QCOMPARE(f.layer(QStringLiteral("A"))->multiplier(), float(std::pow(2.0, 5.0 / 6.0)));
}

void TestLayersPanel::settingsEvents()
{
    LayersFixture f(QStringLiteral("A"), QStringLiteral("A"));
    const LayerPtr layer = f.layer(QStringLiteral("A"));
    // Fetched before the mute and solo clicks and used after them, so the test relies on the row
    // keeping its button through these changes.
    auto* phase = controlOf<QPushButton>(f, QStringLiteral("A"), LayerRowRole::OpenOrPhaseButton);
    controlOf<QPushButton>(f, QStringLiteral("A"), LayerRowRole::MuteButton)->click();
    controlOf<QPushButton>(f, QStringLiteral("A"), LayerRowRole::SoloButton)->click();
    phase->click();
    QVERIFY(!layer->isEnabled());
    QVERIFY(layer->isSolo());
    QCOMPARE(layer->polarity(), -1);
    // The inverted phase, polarity -1, is shown as an em dash.
    QCOMPARE(phase->text(), QString(QChar(0x2014)));
    // Solo is announced as an external setting change, mute and phase as internal ones, in the
    // order of the clicks.
    QCOMPARE(f.recorder->ids,
             (QList<int>{LayerInternalSettingChange, LayerExternalSettingChange, LayerInternalSettingChange}));
    for (const LayerPtr& sent : f.recorder->layers)
        QCOMPARE(sent, layer);
    // Settings are no history steps.
    QCOMPARE(f.history->history().size(), 1);
}

void TestLayersPanel::closingAGroup()
{
    LayersFixture f(QStringLiteral("G( C H( D ) )"), QStringLiteral("D"));
    // The active layer lies two levels down: it stays.
    controlOf<QPushButton>(f, QStringLiteral("G"), LayerRowRole::OpenOrPhaseButton)->click();
    // D has no row while G is closed, but it remains active, and closing sends only the setting
    // change.
    QCOMPARE(f.active(), f.layer(QStringLiteral("D")));
    QCOMPARE(f.recorder->ids, QList<int>{LayerInternalSettingChange});
    QVERIFY(!f.layer(QStringLiteral("G"))->isOpen());

    // A direct child is active: the closed group takes over.
    controlOf<QPushButton>(f, QStringLiteral("G"), LayerRowRole::OpenOrPhaseButton)->click();
    // Selecting the row activates C. The clear after it drops the events of reopening G and of
    // this activation.
    f.panel->list()->setCurrentRow(f.panel->rowOf(f.layer(QStringLiteral("C"))));
    f.recorder->clear();
    controlOf<QPushButton>(f, QStringLiteral("G"), LayerRowRole::OpenOrPhaseButton)->click();
    QCOMPARE(f.active(), f.layer(QStringLiteral("G")));
    // The activation comes first: G is already the active layer when its closing is announced.
    QCOMPARE(f.recorder->ids, (QList<int>{LayerActivate, LayerInternalSettingChange}));
    QCOMPARE(rowNames(f), QStringList{"G"});
}

void TestLayersPanel::inRowRenameAnnouncesOnce()
{
    LayersFixture f(QStringLiteral("A B"), QStringLiteral("A"));
    f.panel->show();
    // Typing needs keyboard focus, which a widget gets only in a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QListWidgetItem* item = itemOf(f, QStringLiteral("B"));
    emit f.panel->list()->itemDoubleClicked(item);
    auto* name = controlOf<QLineEditExt>(f, QStringLiteral("B"), LayerRowRole::NameField);
    QVERIFY(name->isEnabled());
    // The old name is preselected, so the typed text replaces "B" instead of being added to it.
    QCOMPARE(name->selectedText(), QStringLiteral("B"));
    // Focus may arrive only after some event processing, hence the retrying check before the keys
    // are sent.
    QTRY_VERIFY(name->hasFocus());
    QTest::keyClicks(name, QStringLiteral("Bass"));
    QTest::keyClick(name, Qt::Key_Return);
    // The lookup by the new name succeeds only if the rename reached the layer; the index shows
    // that it kept its place.
    QCOMPARE(f.layer(QStringLiteral("Bass")), f.project()->children(0).at(1));
    QVERIFY(!name->isEnabled());
    QCOMPARE(name->cursorPosition(), 0);
    // QLineEdit emits editingFinished for Return and again when it loses focus, which disabling
    // the field can cause. One rename must still give one event.
    QCOMPARE(f.recorder->ids, QList<int>{LayerInternalSettingChange});
    QCOMPARE(f.history->history().size(), 1);
}

void TestLayersPanel::colorPickedAfterARebuild()
{
    LayersFixture f(QStringLiteral("A B"), QStringLiteral("A"));
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    controlOf<QPushButton>(f, QStringLiteral("B"), LayerRowRole::ColorButton)->click();
    QVERIFY(f.panel->colorTool()->isVisible());
    QCOMPARE(f.panel->colorTool()->width(), 201);
    // The popup is one pixel taller than the row it was opened from, so it is measured against
    // that row instead of a fixed number.
    QCOMPARE(f.panel->colorTool()->height(), f.panel->list()->itemWidget(itemOf(f, QStringLiteral("B")))->height() + 1);
    // A change made elsewhere rebuilds every row while the popup is open.
    IEvent::send(nullptr, LayerActivate, f.layer(QStringLiteral("A")), nullptr);
    f.recorder->clear();
    emit f.panel->colorTool()->colorPicked(QColor(Qt::blue));
    // The pick goes to B, whose button opened the popup, although the last event named A. The
    // panel must therefore remember the layer, not the button, which a rebuild can replace.
    QCOMPARE(f.layer(QStringLiteral("B"))->color(), QColor(Qt::blue));
    QVERIFY(controlOf<QPushButton>(f, QStringLiteral("B"), LayerRowRole::ColorButton)
                ->styleSheet()
                .contains(QColor(Qt::blue).name()));
    QCOMPARE(f.recorder->ids, QList<int>{LayerInternalSettingChange});

    // An invalid colour, or a layer that is gone, changes nothing.
    f.recorder->clear();
    emit f.panel->colorTool()->colorPicked(QColor());
    f.panel->colorTool()->close();
    controlOf<QPushButton>(f, QStringLiteral("A"), LayerRowRole::ColorButton)->click();
    // The project is emptied and a fresh root put in its place before the event, so the popup
    // opened for A now refers to a layer outside the project.
    f.project()->removeAllChildren();
    f.root = LayerRoot(f.format);
    IEvent::send(nullptr, LayerRootChange, f.root, nullptr);
    // Drops the LayerRootChange sent just above, leaving only what the pick itself might send.
    f.recorder->clear();
    emit f.panel->colorTool()->colorPicked(QColor(Qt::green));
    QVERIFY(f.recorder->ids.isEmpty());
}

void TestLayersPanel::contextMenu()
{
    LayersFixture f(QStringLiteral("A G( B )"), QStringLiteral("A"));
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QListWidget* list = f.panel->list();
    const QRect groupRow = list->visualItemRect(itemOf(f, QStringLiteral("G")));
    const QRect lastRow = list->visualItemRect(itemOf(f, QStringLiteral("B")));

    // 40 pixels below the last row there is no item, so no menu opens and the active layer stays.
    f.panel->customContextMenu(QPoint(10, lastRow.bottom() + 40));
    QVERIFY(!f.panel->contextMenu()->isVisible());
    QVERIFY(f.recorder->ids.isEmpty());

    // A right-click on a row first activates its layer, because the menu entries act on the active
    // one.
    f.panel->customContextMenu(groupRow.center());
    QTRY_VERIFY(f.panel->contextMenu()->isVisible());
    QCOMPARE(f.active(), f.layer(QStringLiteral("G")));
    QCOMPARE(f.recorder->ids, QList<int>{LayerActivate});
    QStringList entries;
    for (QAction* action : f.panel->contextMenu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The last entry depends on the row: "&Merge Group" for a group, "&Merge Down" for plain layer
    // A further down. Both are fetched with last(), so the merge entry has to stay at the end.
    QCOMPARE(entries, (QStringList{"Duplicate", "Delete", "-", "Rename", "Zoom To Fit", "-", "&Merge Group"}));
    // The merge entry merges the group.
    f.panel->contextMenu()->close();
    f.panel->contextMenu()->actions().last()->trigger();
    QCOMPARE(f.tree(), QStringLiteral("A G"));
    QVERIFY(!f.layer(QStringLiteral("G"))->isGroup());

    // Measured anew, since the merge removed B's row and may have replaced the others.
    f.panel->customContextMenu(list->visualItemRect(itemOf(f, QStringLiteral("A"))).center());
    QCOMPARE(f.panel->contextMenu()->actions().last()->text(), QStringLiteral("&Merge Down"));
    f.panel->contextMenu()->close();
}

void TestLayersPanel::dropMove_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("moved");
    // Where: the row name, then "top" (its upper edge), "upper" or "lower"
    // (half), or "end" for below every row.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("expectedTree");

    const QString group = QStringLiteral("G( L0 L1 L2 L3 )");
    // The upper edge of a row stands for the gap above it, so L3 lands before L1 in the same
    // group.
    QTest::newRow("L3 between L0 and L1") << group << "L3" << "L1" << "top" << "G( L0 L3 L1 L2 )";
    QTest::newRow("L0 between L2 and L3") << group << "L0" << "L3" << "top" << "G( L1 L2 L0 L3 )";
    // The tree ends as it began, but dropMove() still expects both content changes and a history
    // step for these two rows.
    QTest::newRow("a row onto itself") << group << "L1" << "L1" << "lower" << group;
    QTest::newRow("a row onto its own upper half") << group << "L1" << "L1" << "upper" << group;
    QTest::newRow("above the first row") << group << "L2" << "G" << "upper" << "L2 G( L0 L1 L3 )";
    // Below the last row means the end of the top level, not the end of G, although the last
    // visible row belongs to G.
    QTest::newRow("below the last row") << group << "L0" << "" << "end" << "G( L1 L2 L3 ) L0";
    QTest::newRow("upper half of a group row")
        << "A( a1 ) G( L0 L1 )" << "L1" << "G" << "upper" << "A( a1 ) L1 G( L0 )";
    // The lower half of a group row means inside it, as the first child: L1 goes before c1. The
    // closed group is opened by the drop, hence "C(" in the expected tree.
    QTest::newRow("lower half of a closed group row")
        << "C[ c1 ] L0 L1" << "L1" << "C" << "lower" << "C( L1 c1 ) L0";
    // A group cannot become its own descendant, so the tree has to stay as it is.
    QTest::newRow("a group onto its own child") << group << "G" << "L0" << "lower" << group;
    QTest::newRow("a group into another") << "G( L0 ) H( L1 )" << "G" << "H" << "lower" << "H( G( L0 ) L1 )";
}

void TestLayersPanel::dropMove()
{
    QFETCH(QString, tree);
    QFETCH(QString, moved);
    QFETCH(QString, row);
    QFETCH(QString, where);
    QFETCH(QString, expectedTree);

    // The layer to move is made the active one, since the drop built by dropAt() names none.
    LayersFixture f(tree, moved);
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QListWidget* list = f.panel->list();
    int y = 0;
    if (where == QLatin1String("end")) {
        y = list->visualItemRect(list->item(list->count() - 1)).bottom() + 30;
        // Guards the case itself: a point outside the viewport would not be a drop below the rows.
        QVERIFY(y < list->viewport()->height());
    } else {
        const QRect rect = list->visualItemRect(itemOf(f, row));
        // The halves are hit at their quarter points. A 40 pixel row with top 100 has bottom 139,
        // so "upper" gives 110 and "lower" 129, either side of the middle at 120.
        y = where == QLatin1String("top")     ? rect.top()
            : where == QLatin1String("upper") ? rect.top() + rect.height() / 4
                                              : rect.bottom() - rect.height() / 4;
    }
    const LayerPtr active = f.active();
    const QStringList before = f.snapshot();
    dropAt(f, y);

    QCOMPARE(f.tree(), expectedTree);
    QCOMPARE(f.active(), active);
    // These two names pick out the refused case of the table. A new data row that moves G onto L0
    // would take this branch too.
    if (moved == QLatin1String("G") && row == QLatin1String("L0")) {
        // Into itself: refused, the rows put back, nothing sent.
        QCOMPARE(rowNames(f).size(), f.project()->children(1).size());
        QVERIFY(f.recorder->ids.isEmpty());
        return;
    }
    // A move sends two content changes even when the layer stays in the same group, followed by a
    // single history record, which is what makes it one undo step.
    QCOMPARE(f.recorder->ids, (QList<int>{LayerContentChange, LayerContentChange, HistoryRecord}));
    QCOMPARE(f.recorder->historyNames.first(), active->isGroup() ? QStringLiteral("Move Group")
                                                                 : QStringLiteral("Move Layer"));
    QCOMPARE(rowNames(f).size(), f.project()->children(1).size());
    if (row == QLatin1String("C"))
        QVERIFY(f.layer(QStringLiteral("C"))->isOpen());

    // One undo step gives the tree back.
    const QStringList after = f.snapshot();
    f.history->undo();
    QCOMPARE(f.snapshot(), before);
    f.history->redo();
    QCOMPARE(f.snapshot(), after);
}

namespace {

// At namespace scope because a Qt message handler is a plain function and cannot carry state of
// its own.
QStringList s_warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        s_warnings << message;
}

} // namespace

void TestLayersPanel::dragStreamsNoPointer()
{
    LayersFixture f(QStringLiteral("A B"), QStringLiteral("A"));
    QAbstractItemModel* model = f.panel->list()->model();
    s_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    // The model writes the item's data roles into a stream, and Qt warns about a QObject pointer
    // there because it has no stream operator. The rows keep their controls in such roles, so a
    // control that leaked into the drag data would show up as a warning.
    const std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0)}));
    // Put back before the checks, so a failed check reports through Qt Test's own handler.
    qInstallMessageHandler(previous);
    QVERIFY2(s_warnings.isEmpty(), qPrintable(s_warnings.join(QLatin1Char('\n'))));
    QVERIFY(data->hasFormat(model->mimeTypes().value(0)));
}

namespace {

// The row widget of every row that has one, by layer.
QHash<LayerPtr, QWidget*> rowWidgets(const LayersFixture& f)
{
    QHash<LayerPtr, QWidget*> widgets;
    QListWidget* list = f.panel->list();
    for (int row = 0; row < list->count(); ++row) {
        if (QWidget* widget = list->itemWidget(list->item(row)))
            widgets.insert(LayersPanel::layerOf(list->item(row)), widget);
    }
    return widgets;
}

// How many rows kept the widget they had in `before`; fails when a row that
// had one has another now.
int keptWidgets(const LayersFixture& f, const QHash<LayerPtr, QWidget*>& before)
{
    // Rows that appear only in `now` are skipped and rows that lost their widget are not counted.
    // With 10 widgets before and one row deleted the result is 9; a single replaced widget makes
    // it -1, which matches no expected count.
    int kept = 0;
    const QHash<LayerPtr, QWidget*> now = rowWidgets(f);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!before.contains(it.key()))
            continue;
        if (before.value(it.key()) != it.value())
            return -1;
        ++kept;
    }
    return kept;
}

} // namespace

void TestLayersPanel::bigTreeChangesOnlyItsChangedRows()
{
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("L%1").arg(i);
    // The active layer is in the middle of 300 rows, so the view has rows without controls both
    // above and below it.
    LayersFixture f(names.join(QLatin1Char(' ')), QStringLiteral("L150"));
    f.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
    QListWidget* list = f.panel->list();
    // Compares names in order, so a row that is missing, doubled or misplaced fails it. It suits
    // this flat tree, where the top-level children are all the layers.
    const auto rowsAreTheTree = [&f] {
        QStringList layers;
        for (const LayerPtr& layer : f.project()->children(0))
            layers << layer->name();
        return rowNames(f) == layers;
    };
    QVERIFY(rowsAreTheTree());
    // Only rows in and near the view have controls.
    QTRY_VERIFY(list->itemWidget(itemOf(f, QStringLiteral("L150"))));
    QVERIFY(!list->itemWidget(itemOf(f, QStringLiteral("L0"))));
    QVERIFY(rowWidgets(f).size() < 150);

    // New Layer: one row more, every other row as it was.
    QHash<LayerPtr, QWidget*> before = rowWidgets(f);
    f.panel->newLayer();
    QVERIFY(rowsAreTheTree());
    QCOMPARE(keptWidgets(f, before), before.size());
    QVERIFY(list->itemWidget(itemOf(f, QStringLiteral("Layer 1"))));
    // Held on to because the row is checked again below, after undo has taken the layer out of the
    // tree.
    const LayerPtr added = f.layer(QStringLiteral("Layer 1"));

    // Deleting a layer takes its row only.
    f.panel->list()->setCurrentRow(f.panel->rowOf(f.layer(QStringLiteral("L150"))));
    before = rowWidgets(f);
    f.panel->deleteActive();
    QVERIFY(rowsAreTheTree());
    // The new layer went in directly above L150: L149, Layer 1, L150, L151. With L150 deleted,
    // L151 follows it.
    QCOMPARE(f.panel->rowOf(f.layer(QStringLiteral("L151"))), f.panel->rowOf(added) + 1);
    // One less than before, because L150 was in view and had controls of its own.
    QCOMPARE(keptWidgets(f, before), before.size() - 1);

    // Undoing it brings its row back between the same rows.
    before = rowWidgets(f);
    f.history->undo();
    QVERIFY(rowsAreTheTree());
    QCOMPARE(f.panel->rowOf(f.layer(QStringLiteral("L150"))), f.panel->rowOf(added) + 1);
    // `before` was taken while L150 was gone, so its restored row is not counted; the rows around
    // it must all have kept theirs.
    QCOMPARE(keptWidgets(f, before), before.size());

    // Undoing New Layer: the view may move to the new active layer; no row
    // that keeps controls gets new ones.
    before = rowWidgets(f);
    f.history->undo();
    QVERIFY(rowsAreTheTree());
    QCOMPARE(f.panel->rowOf(added), -1);
    // Only replacement is ruled out here. Scrolling may take controls from rows that leave the
    // view, so an exact count would not hold.
    QVERIFY(keptWidgets(f, before) >= 0);
    QCOMPARE(list->count(), 300);

    // The same project posted again (its tab shown anew) changes no row.
    before = rowWidgets(f);
    IEvent::send(nullptr, LayerRootChange, f.root, nullptr);
    IEvent::send(nullptr, LayerActivate, f.active(), nullptr);
    QVERIFY(rowsAreTheTree());
    QCOMPARE(keptWidgets(f, before), before.size());

    // Rows scrolled into view get their controls; rows far out of it lose
    // theirs, and their items forget them.
    list->scrollToBottom();
    QTRY_VERIFY(list->itemWidget(list->item(299)));
    QVERIFY(controlOf<QPushButton>(f, QStringLiteral("L299"), LayerRowRole::MuteButton));
    QVERIFY(!list->itemWidget(itemOf(f, QStringLiteral("L0"))));
    // The item must drop its stored pointer along with the widget. If it kept it, controlOf()
    // would cast a pointer to a destroyed object instead of returning null.
    QVERIFY(!controlOf<QPushButton>(f, QStringLiteral("L0"), LayerRowRole::MuteButton));
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestLayersPanel)
#include "tst_layerspanel.moc"
