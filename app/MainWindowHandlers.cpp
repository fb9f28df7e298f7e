/*
 * Carries out the window's commands by reading the state of its actions and fields and sending the
 * result on as notifications, or by calling the project hook or the desktop. The cached display
 * area and amplitude range are changed before they are sent, so the next command starts from the
 * new values.
 */
#include "app/MainWindow.h"

#include "core/AppProperties.h"
#include "widgets/Prompt.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"
#include "pluginapi/Rounding.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

int MainWindow::zoomMode() const
{
    // Scrubby zoom adds 2 and zooming out adds 1: both toggles off gives 1, both on gives 2,
    // scrubby alone gives 3.
    return (m_actions.scrubbyZoom->isChecked() ? 2 : 0) + (m_actions.zoomInToggle->isChecked() ? 0 : 1);
}

void MainWindow::sendZoomMode()
{
    IEvent::send(this, ToolZoomActivate, zoomMode(), this);
}

void MainWindow::showToolPage(QWidget* page)
{
    if (m_bars.toolSettingsStack && page)
        m_bars.toolSettingsStack->setCurrentWidget(page);
}

void MainWindow::showWholeProject()
{
    const LayerPtr project = m_layerRoot.layer(LayerRoot::Project);
    m_displayArea = project ? project->area(false).clippedFrom(0.0) : Area();
    IEvent::send(this, DisplayAreaChange, m_displayArea, this);
}

void MainWindow::lockSpectrogramToZero()
{
    const bool locked = m_actions.lockSpectrogram->isChecked();
    IEvent::send(this, DisplayLockBottomTo0Enable, locked, nullptr);
    // Unlocking leaves the view where it is; only locking moves it.
    if (!locked)
        return;
    m_displayArea.frequency = 0.0;
    IEvent::send(this, DisplayAreaChange, m_displayArea, this);
}

void MainWindow::lockWaveformToZero()
{
    const bool locked = m_actions.lockWaveform->isChecked();
    IEvent::send(this, DisplayLockCenterTo0Enable, locked, nullptr);
    if (!locked)
        return;
    // The amplitude range travels as (low, high) in the range's two fields.
    const double shift = -(m_displayPower.start + m_displayPower.length) / 2.0;
    // Moving both ends by the same amount centres the range on 0 and keeps its span: -20 and 60
    // give a shift of -20, hence -40 and 40.
    m_displayPower.start += shift;
    m_displayPower.length += shift;
    IEvent::send(this, DisplayPowerChange, m_displayPower, this);
}

ToolTransform MainWindow::toolTransformFromFields() const
{
    ToolTransform transform;
    // Rounded to whole samples: 0.50001 s at 44100 Hz is 22050.441, sent as 22050. Without a rate
    // the offset is 0.
    transform.timeOffset = double(roundHalfUp(m_actions.moveTimeField->value() * m_format.sampleRate));
    transform.freqOffset = 0.0;
    transform.timeScale = float(m_actions.scaleTimeField->value() / 100.0);
    transform.freqScale = float(m_actions.scaleFrequencyField->value() / 100.0);
    return transform;
}

void MainWindow::sendToolTransform()
{
    IEvent::send(this, ToolTransformDone, toolTransformFromFields(), this);
}

void MainWindow::openRecentFile(int index)
{
    if (!m_projectHooks.parse || index < 0 || index >= m_recentFileActions.size())
        return;
    // The path is taken from the action's data, not from its visible text.
    m_projectHooks.parse(m_recentFileActions.at(index)->data().toString(), 0, 0, QString(), QString());
}

void MainWindow::openHelp(const char* property)
{
    // Start-up made a relative place a file address below the program's
    // folder. The desktop may still have nothing that opens it.
    const QUrl url = QUrl::fromUserInput(appProperty(property).toString());
    if (!QDesktopServices::openUrl(url))
        Prompt::warning(this, tr("Help"),
                        tr("%1 could not be opened.").arg(url.isLocalFile() ? url.toLocalFile() : url.toString()));
}

void MainWindow::activateToolPlugin(int index)
{
    // value() yields null for an index that has no plug-in.
    IToolPlugin* tool = m_toolPlugins.value(index);
    if (!tool)
        return;
    showToolPage(tool->toolBar());
    IEvent::send(this, ToolPluginActivate, tool, this);
}
