/*
 * Creates the central channels display, then wires the event and marker actions and the context
 * menu to it; the wiring step does nothing until the display has been built.
 */
#include "app/MainWindow.h"

#include "display/ChannelsDisplay.h"

#include <QAction>
#include <QVBoxLayout>

void MainWindow::buildChannelsDisplay()
{
    m_channelsDisplay = new ChannelsDisplay(this);
    m_channelsDisplay->setObjectName(QStringLiteral("channelsdisplay"));
    m_centralLayout->addWidget(m_channelsDisplay, 1);
    m_shortcutHooks.channelsDisplay = m_channelsDisplay;
}

void MainWindow::connectChannelsDisplay()
{
    ChannelsDisplay* display = m_channelsDisplay;
    if (!display)
        return;
    const MainWindowActions& a = m_actions;
    connect(a.previousTimeEvent, &QAction::triggered, display, &ChannelsDisplay::moveToPreviousEvent);
    connect(a.nextTimeEvent, &QAction::triggered, display, &ChannelsDisplay::moveToNextEvent);
    connect(a.previousTimeMarker, &QAction::triggered, display, &ChannelsDisplay::moveToPreviousMarker);
    connect(a.nextTimeMarker, &QAction::triggered, display, &ChannelsDisplay::moveToNextMarker);
    // m_startMenu is read at each request, so it may be created after this connection. The
    // position is relative to the display, while popup needs screen coordinates.
    connect(display, &QWidget::customContextMenuRequested, this, [this, display](const QPoint& position) {
        if (m_startMenu)
            m_startMenu->popup(display->mapToGlobal(position));
    });
}
