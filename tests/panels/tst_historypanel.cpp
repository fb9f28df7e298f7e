/*
 * Drives the history panel together with a real undo model and checks that the two stay in step.
 * The model gets its content from events: init() sends a format, a layer root, an empty marker
 * list and a history with the single entry "New", and recordMarkerStep() adds further steps. Tests
 * then act on the list, the model, the event bus or the tool buttons, and check that the change
 * reaches the other side.
 */
#include "panels/HistoryPanel.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "engine/HistoryModel.h"
#include "tests/support/TestSupport.h"
#include "widgets/Prompt.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QListView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Used for both the layer root and the format event, so the two agree.
SamplingFormat mono()
{
    return TestSupport::audioFormat(1000.0, 1, 4);
}

// Position and name follow from the id: marker 2 lies at 200 with length 0 and is called "m2".
Marker marker(int id)
{
    return Marker(id, Range{id * 100, 0}, QStringLiteral("m%1").arg(id));
}

} // namespace

// The dock shows the undo model: its rows, its current row (kept selected),
// a chosen row moving the model, and its buttons.
class TestHistoryPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheStepsWithTheCurrentSelected();
    void choosingARowMovesTheHistory();
    void deleteFirstStateWarns();
    void buttons();

private:
    void recordMarkerStep(const QString& name, const MarkerList& markers);
    // Gives -1 when the list has no current row.
    int shownRow() const { return m_panel->historyList()->currentIndex().row(); }

    // The panel holds a plain pointer to the model, so the model is declared before it and
    // outlives it on destruction.
    std::unique_ptr<LayerRoot> m_root;
    std::unique_ptr<HistoryModel> m_model;
    std::unique_ptr<HistoryPanel> m_panel;
};

void TestHistoryPanel::init()
{
    m_root = std::make_unique<LayerRoot>(mono());
    m_model = std::make_unique<HistoryModel>();
    m_panel = std::make_unique<HistoryPanel>(m_model.get());
    // Model and panel already exist here, so the events find their receivers. The activation comes
    // last because row 0 has to exist first.
    IEvent::send(nullptr, SamplingFormatChange, mono(), nullptr);
    IEvent::send(nullptr, LayerRootChange, *m_root, nullptr);
    IEvent::send(nullptr, MarkerListChange, MarkerList(), nullptr);
    IEvent::send(nullptr, HistoryListChange, HistoryList{HistoryEntry(QStringLiteral("New"))}, nullptr);
    IEvent::send(nullptr, HistoryActivate, 0, nullptr);
}

void TestHistoryPanel::cleanup()
{
    // A responder set by a test may refer to that test's local variables, so it must not survive
    // the test, not even one that failed halfway.
    Prompt::setResponder({});
    m_panel.reset();
    m_model.reset();
    m_root.reset();
}

void TestHistoryPanel::recordMarkerStep(const QString& name, const MarkerList& markers)
{
    // The markers are sent first, so that they are already current when the step is recorded.
    IEvent::send(nullptr, MarkerListChange, markers, nullptr);
    IEvent::send(nullptr, HistoryRecord, HistoryEntry(name), nullptr);
}

void TestHistoryPanel::showsTheStepsWithTheCurrentSelected()
{
    QListView* list = m_panel->historyList();
    QCOMPARE(list->model(), m_model.get());
    recordMarkerStep(QStringLiteral("Draw"), {marker(1)});
    QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("Draw"));
    // Row 0 is the "New" entry from init(), so the first recorded step is row 1.
    QCOMPARE(shownRow(), 1);
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    // Clearing the selection leaves the current index alone, so the panel itself has to select the
    // row again.
    list->clearSelection(); // a click that only deselects
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
}

void TestHistoryPanel::choosingARowMovesTheHistory()
{
    recordMarkerStep(QStringLiteral("m1"), {marker(1)});
    recordMarkerStep(QStringLiteral("m2"), {marker(1), marker(2)});
    QListView* list = m_panel->historyList();

    list->setCurrentIndex(m_model->index(0));
    QCOMPARE(m_model->currentRow(), 0);
    // Going back to row 0 keeps the later steps: "New", "m1" and "m2" are all still there.
    QCOMPARE(m_model->history().size(), 3);

    // A row from the bus moves the list and applies nothing more.
    IEvent::send(nullptr, HistoryActivate, 2, nullptr);
    QCOMPARE(shownRow(), 2);
    QCOMPARE(m_model->currentRow(), 2);
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    // The move starts in the model this time, and the list must follow from row 2 to 1.
    m_model->undo();
    QCOMPARE(shownRow(), 1);
}

void TestHistoryPanel::deleteFirstStateWarns()
{
    QList<Prompt::Request> requests;
    // Answers the prompt in place of the user and keeps each request, so the test can inspect it
    // without a dialog waiting for input.
    Prompt::setResponder([&requests](const Prompt::Request& request) {
        requests.append(request);
        return QMessageBox::Ok;
    });
    // "New" is the sole state here, so the current state is the first one: the call must warn and
    // leave the history as it is.
    m_panel->deleteStatesAfter();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().kind, Prompt::Kind::Warning);
    QCOMPARE(requests.first().title, QStringLiteral("Cannot Delete First State"));
    QCOMPARE(requests.first().text, QStringLiteral("Cannot delete the first state."));
    QCOMPARE(requests.first().parent, static_cast<QWidget*>(m_panel.get()));
    QCOMPARE(m_model->history().size(), 1);
}

void TestHistoryPanel::buttons()
{
    recordMarkerStep(QStringLiteral("m1"), {marker(1)});
    QMap<QString, QToolButton*> buttons;
    for (QToolButton* button : m_panel->findChildren<QToolButton*>()) {
        // Buttons are looked up by the text of their action; one without a default action has no
        // such text and is left out.
        if (button->defaultAction())
            buttons.insert(button->defaultAction()->text(), button);
    }
    // The current row is 1, the last of two, so there is a step to undo but none to redo.
    QVERIFY(buttons.value("Undo")->isEnabled());
    QVERIFY(!buttons.value("Redo")->isEnabled());
    QVERIFY(buttons.value("Delete Current State And After")->isEnabled());
    QCOMPARE(buttons.value("Undo")->objectName(), QStringLiteral("compacticon"));
    buttons.value("Undo")->click();
    QCOMPARE(m_model->currentRow(), 0);
    QVERIFY(buttons.value("Redo")->isEnabled());
    buttons.value("Redo")->click();
    QCOMPARE(m_model->currentRow(), 1);

    QSignalSpy duplicates(m_panel.get(), &HistoryPanel::duplicateProjectRequested);
    buttons.value("Duplicate Project From Current State")->click();
    QCOMPARE(duplicates.size(), 1);
    // Deleting from row 1 on leaves just "New", the first state, which can be neither deleted nor
    // undone, so both buttons go grey.
    buttons.value("Delete Current State And After")->click();
    QCOMPARE(m_model->history().size(), 1);
    QVERIFY(!buttons.value("Delete Current State And After")->isEnabled());
    QVERIFY(!buttons.value("Undo")->isEnabled());
}

QTEST_MAIN(TestHistoryPanel)
#include "tst_historypanel.moc"
