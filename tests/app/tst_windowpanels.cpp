/*
 * Drives real main windows through their layers and channels panels and checks that each change
 * arrives in the project state, the tab title, the session backup and the undo history. Each test
 * builds its own plugin tree and session, loads the settings, sets the defaults it relies on, and
 * only then constructs the window. Projects are created through the same modal dialog a user would
 * get, answered by helpers that must be in place before the call that opens it. Prompt answers are
 * shared by the whole process, so they are cleared after every test.
 */
#include "app/MainWindow.h"

#include "core/LayerRoot.h"
#include "dialogs/ChannelRemixerDialog.h"
#include "dialogs/SamplingFormatDialog.h"
#include "display/ChannelsDisplay.h"
#include "engine/HistoryModel.h"
#include "panels/ChannelsPanel.h"
#include "panels/HistoryPanel.h"
#include "panels/LayersPanel.h"
#include "project/ProjectTabs.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/QLineEditExt.h"
#include "tests/support/ListDrop.h"
#include "widgets/QListWidgetExt.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QMenu>
#include <QDirIterator>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

// Joins the names of the group's direct children in order, so one string checks both names and
// positions: "Layer 1 Bass" means Layer 1 comes first. Nested layers are not descended into.
QString treeText(const LayerPtr& group)
{
    QStringList parts;
    for (const LayerPtr& child : group->children(0))
        parts << child->name();
    return parts.join(QLatin1Char(' '));
}

// Concatenates every *.kvx file below the session folder, subfolders included. Files that cannot
// be opened are skipped and no files give an empty string. The order of the files is unspecified,
// so the result suits a search for a substring, not an exact comparison.
QString backupText(const QString& sessionFolder)
{
    QDirIterator files(sessionFolder, {QStringLiteral("*.kvx")}, QDir::Files, QDirIterator::Subdirectories);
    QString text;
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Fetches the widget that a list row stores under the given role. The row must exist, since its
// item is dereferenced unchecked; a control of another type than T gives null.
template <class T>
T* rowControl(LayersPanel* panel, int row, LayerRowRole role)
{
    return dynamic_cast<T*>(panel->list()->item(row)->data(int(role)).value<QObject*>());
}

} // namespace

// The two panels in the real window: built, docked and listed, and their
// changes reaching the project tabs, the session backup and the undo
// history.
class TestWindowPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }
    // Runs after each test function has returned, when its local window is already destroyed, so
    // prompts raised while the window closes still get the test's answer.
    void cleanup() { Prompt::setResponder({}); }

    void panelsAreDocked()
    {
        // Declared before the window and therefore destroyed after it, so the window never
        // outlives the tree its settings came from.
        PluginTree tree;
        QVERIFY(loadSettings(tree.plugins(), tree.session()));
        MainWindow window;
        auto* layers = window.findChild<LayersPanel*>();
        auto* channels = window.findChild<ChannelsPanel*>();
        QVERIFY(layers && channels);
        QCOMPARE(window.dockWidgetArea(layers), Qt::RightDockWidgetArea);
        QCOMPARE(window.dockWidgetArea(channels), Qt::RightDockWidgetArea);
        QMenu* panels = nullptr;
        for (QMenu* menu : window.findChildren<QMenu*>()) {
            if (menu->title() == QLatin1String("Panels"))
                panels = menu;
        }
        QVERIFY(panels);
        QVERIFY(panels->actions().contains(channels->toggleViewAction()));
        QVERIFY(panels->actions().contains(layers->toggleViewAction()));
        // No project has been opened yet, so both panels have nothing to list.
        QCOMPARE(layers->list()->count(), 0);
        QCOMPARE(channels->list()->count(), 0);
    }

    void layerChangesReachTheProject()
    {
        PluginTree tree;
        QVERIFY(loadSettings(tree.plugins(), tree.session()));
        // The new project dialog is accepted unchanged below, so this default becomes the
        // project's channel count, which the solo check at the end relies on.
        QCoreApplication::instance()->setProperty("defaultchannels", 4);
        // The modified project closes with the window without being saved.
        Prompt::setResponder([](const Prompt::Request&) { return QMessageBox::No; });
        MainWindow window;
        auto* panel = window.findChild<LayersPanel*>();
        {
            TestSupport::ModalAnswer<QDialog> accept({}, TestSupport::ModalAnswer<QDialog>::Close::Accept);
            QVERIFY(window.projectTabs()->newProject());
        }
        ProjectState& state = window.projectTabs()->projects()[0];
        const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
        QCOMPARE(treeText(project), QStringLiteral("Layer 1"));
        QVERIFY(!window.projectTabs()->tabText(0).endsWith(QLatin1Char('*')));

        // Renamed in its row: the project is modified and the backup has it.
        window.show();
        // A widget reports keyboard focus only in an active window, so without this the name field
        // would never pass the focus check.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        emit panel->list()->itemDoubleClicked(panel->list()->item(0));
        auto* name = rowControl<QLineEditExt>(panel, 0, LayerRowRole::NameField);
        QTRY_VERIFY(name->hasFocus());
        QTest::keyClicks(name, QStringLiteral("Bass"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(treeText(project), QStringLiteral("Bass"));
        QVERIFY(window.projectTabs()->tabText(0).endsWith(QLatin1Char('*')));
        // Polled rather than checked once, because the backup need not be written by the time the
        // key press returns. The quotes make the match a whole quoted string.
        QTRY_VERIFY(backupText(tree.session()).contains(QStringLiteral("\"Bass\"")));

        // New Layer, a mute, a drop: two steps of history, each undone in turn.
        window.actions().newLayer->trigger();
        QCOMPARE(treeText(project), QStringLiteral("Layer 1 Bass"));
        rowControl<QPushButton>(panel, 0, LayerRowRole::MuteButton)->click();
        QVERIFY(!project->children(0).first()->isEnabled());
        QMimeData data;
        const QRect last = panel->list()->visualItemRect(panel->list()->item(1));
        // The drop point lies 20 pixels below the last row, past every item, so the layer from row
        // 0 lands at the end: "Layer 1 Bass" becomes "Bass Layer 1".
        QDropEvent drop(QPointF(10, last.bottom() + 20), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        TestSupport::deliverDrop(panel->list(), &drop);
        QCOMPARE(treeText(project), QStringLiteral("Bass Layer 1"));
        QCOMPARE(window.historyPanel()->model()->rowCount(), 3);

        // The first undo takes back the drop, the second removes the new layer. The rename is not
        // undone: the remaining layer is still "Bass" when undo becomes disabled.
        window.actions().undo->trigger();
        QCOMPARE(treeText(project), QStringLiteral("Layer 1 Bass"));
        QCOMPARE(panel->list()->count(), 2);
        window.actions().undo->trigger();
        QCOMPARE(treeText(project), QStringLiteral("Bass"));
        QCOMPARE(panel->list()->count(), 1);
        QVERIFY(!window.actions().undo->isEnabled());

        // Solo on channel 1 of four reaches the project's channel modes.
        auto* channels = window.findChild<ChannelsPanel*>();
        QCOMPARE(channels->list()->count(), 4);
        channels->soloButton(1)->click();
        // Channels count from 0, so bit 1 is the second of the four, and channel 0 turns inaudible
        // without being muted itself.
        QBitArray solo(4);
        solo.setBit(1);
        QCOMPARE(state.channelsMode.solo, solo);
        QVERIFY(state.channelsMode.isAudible(1));
        QVERIFY(!state.channelsMode.isAudible(0));
        // The display shows the soloed channel's row alone.
        for (int row = 0; row < 4; ++row)
            QCOMPARE(window.channelsDisplay()->rowSplitter(row)->isVisible(), row == 1);
    }

    // "Format..." in the channels panel changes the project's format: the
    // format dialog, the remixer and the question, then one step of its own.
    void formatThroughTheChannelsPanel()
    {
        PluginTree tree;
        QVERIFY(loadSettings(tree.plugins(), tree.session()));
        QCoreApplication::instance()->setProperty("defaultchannels", 2);
        QCoreApplication::instance()->setProperty("defaultsamplerate", 44100);
        // Agrees to the format change itself and answers No to any other question, such as one
        // about saving when the window closes.
        Prompt::setResponder([](const Prompt::Request& request) {
            return request.title == QLatin1String("Format Change") ? QMessageBox::Yes : QMessageBox::No;
        });
        MainWindow window;
        {
            TestSupport::ModalAnswer<QDialog> accept({}, TestSupport::ModalAnswer<QDialog>::Close::Accept);
            QVERIFY(window.projectTabs()->newProject());
        }
        auto* channels = window.findChild<ChannelsPanel*>();
        QCOMPARE(channels->list()->count(), 2);
        QCOMPARE(window.channelsDisplay()->rowCount(), 2);

        // The click below does not return until the dialogs are done, so their answers are queued
        // first, in the order the dialogs appear: the format with 48000 and 1 typed in, then the
        // remixer left as it is.
        TestSupport::ModalSequence dialogs(
            {TestSupport::ModalSequence::answer<SamplingFormatDialog>([](SamplingFormatDialog* dialog) {
                 dialog->rateField()->setText(QStringLiteral("48000"));
                 dialog->channelsField()->setText(QStringLiteral("1"));
             }),
             TestSupport::ModalSequence::answer<ChannelRemixerDialog>({})});
        channels->formatButton()->click();
        QCOMPARE(dialogs.answered().size(), 2);

        const ProjectState& state = window.projectTabs()->projects()[0];
        QCOMPARE(state.format.sampleRate, 48000.0);
        QCOMPARE(state.format.channels, 1);
        // Going from two channels to one must shrink the panel's list and the display's rows along
        // with the stored format.
        QCOMPARE(channels->list()->count(), 1);
        QCOMPARE(window.channelsDisplay()->rowCount(), 1);
        QCOMPARE(window.historyPanel()->model()->rowCount(), 1);
        QCOMPARE(state.history.at(0).name(), QStringLiteral("Format Change"));
        QVERIFY(window.projectTabs()->tabText(0).endsWith(QLatin1Char('*')));
    }
};

QTEST_MAIN(TestWindowPanels)
#include "tst_windowpanels.moc"
