/*
 * Works the Display panel with key, mouse and wheel events and reads the result from the
 * ProjectState of two projects built in code. It is one long test whose steps depend on each
 * other: the first project is edited, the second is checked for untouched defaults and then
 * changed by a shortcut, and the return to the first shows that its values were kept.
 */
#include "app/MainWindow.h"

#include "app/DefaultShortcuts.h"
#include "bench/support/LayerFixtures.h"
#include "panels/DisplayPanel.h"
#include "project/ProjectTabs.h"
#include "tests/app/WindowTestSupport.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

// A project of `seconds` at 48 kHz, one channel, showing its first two seconds.
ProjectState projectOf(ProjectTabs& tabs, qint64 seconds)
{
    ProjectState state = tabs.newProjectState();
    const SamplingFormat format = TestSupport::audioFormat(48000.0, 1, 4);
    state.setFormat(format);
    // The layer covers seconds * 48000 samples, so ten seconds end at 480000.
    state.layerRoot.layer(LayerRoot::Project)
        ->appendChild(TestSupport::makeLayer(format, Range{0, seconds * 48000}, false), false);
    // Two seconds at 48 kHz are 96000 samples, and 24000 is half the sampling rate.
    state.area = Area{0.0, 0.0, 96000.0, 24000.0};
    return state;
}

void wheelNotch(QWidget* widget)
{
    // An angle of 120 is one notch of an ordinary wheel, as Qt counts in eighths of a degree and a
    // notch is 15 degrees.
    const QPoint pos(5, 5);
    QWheelEvent wheel(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

// The Display panel inside the real main window, over two projects: its
// edits reach the current project's state, its keys reach its slots, and a
// tab switch shows each project's own values.
class TestWindowDisplayPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void editsReachTheCurrentProject()
    {
        PluginTree tree;
        QVERIFY(loadSettings(tree.plugins(), tree.session()));
        // The shortcuts must be set and the log capture running before the window is constructed,
        // so that a complaint about a missing slot during construction is caught.
        QCoreApplication::instance()->setProperty("shortcuts", defaultShortcuts());
        LogCapture log;
        MainWindow window;
        QVERIFY(log.linesStartingWith(QStringLiteral("DisplayPanel has no slot")).isEmpty());
        auto* panel = window.findChild<DisplayPanel*>();
        QVERIFY(panel);
        QCOMPARE(window.dockWidgetArea(panel), Qt::RightDockWidgetArea);

        ProjectTabs* tabs = window.projectTabs();
        tabs->addProject(projectOf(*tabs, 10));
        tabs->addProject(projectOf(*tabs, 5));
        tabs->setCurrentIndex(0);
        QVERIFY(panel->isEnabled());

        QTest::keyClick(panel->field(DisplayPanel::SamplingSize), Qt::Key_Up);
        // The colour map box can be used only while the composite button is on, so this click has
        // to come before the choice of Magma.
        QTest::mouseClick(panel->compositeButton(), Qt::LeftButton);
        QVERIFY(panel->colormapBox()->isEnabled());
        panel->colormapBox()->setCurrentIndex(panel->colormapBox()->findText(QStringLiteral("Magma")));
        wheelNotch(panel->field(DisplayPanel::TimeLength));

        const ProjectState& first = tabs->projects().at(0);
        QCOMPARE(first.transform.size, 2560);
        QVERIFY(first.compositeEnabled);
        QCOMPARE(first.colormap, 6);
        // One notch on the time length has widened the view from 96000 to 144000 samples, from two
        // seconds to three, with the start unmoved.
        QCOMPARE(first.area, (Area{0.0, 0.0, 144000.0, 24000.0}));
        // The other project kept its own.
        QCOMPARE(tabs->projects().at(1).transform.size, 2048);

        // Its key, on the active window, reaches the second project.
        tabs->setCurrentIndex(1);
        QCOMPARE(panel->field(DisplayPanel::SamplingSize)->text(), QStringLiteral("2048"));
        QVERIFY(!panel->compositeButton()->isChecked());
        QVERIFY(!panel->colormapBox()->isEnabled());
        QCOMPARE(panel->colormapBox()->currentText(), QStringLiteral("CubeHelix9"));
        // Qt delivers window shortcuts only to the active window, so the test waits for activation
        // before it sends the key.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Sent to the window and not to the field, so the step from 2048 to 2560 can only come
        // through the shortcut.
        QTest::keyClick(&window, Qt::Key_PageUp);
        QCOMPARE(tabs->projects().at(1).transform.size, 2560);

        tabs->setCurrentIndex(0);
        QCOMPARE(panel->field(DisplayPanel::SamplingSize)->text(), QStringLiteral("2560"));
        QVERIFY(panel->compositeButton()->isChecked());
        QCOMPARE(panel->colormapBox()->currentText(), QStringLiteral("Magma"));
        QCOMPARE(tabs->projects().at(0).area, (Area{0.0, 0.0, 144000.0, 24000.0}));

        // Runs from the last tab to the first, since closing a tab moves down the index of those
        // behind it.
        for (int tab = tabs->count() - 1; tab >= 0; --tab)
            tabs->close(tab, true);
    }
};

QTEST_MAIN(TestWindowDisplayPanel)
#include "tst_windowdisplaypanel.moc"
