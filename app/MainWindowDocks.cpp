// The docks' arrangement for the desktop and the tablet layout.

#include "app/MainWindow.h"

#include "app/TabletDockColumn.h"
#include "core/AppProperties.h"
#include "display/ChannelsDisplay.h"
#include "panels/ChannelsPanel.h"
#include "panels/DisplayPanel.h"
#include "panels/HistoryPanel.h"
#include "panels/LayersPanel.h"

#include <QLayout>
#include <QTabBar>

void MainWindow::arrangeDocks(bool tablet)
{
    if (tablet == bool(m_tabletColumn) || !m_displayPanel || !m_historyPanel || !m_channelsPanel || !m_layersPanel)
        return;
    const QList<QDockWidget*> docks{m_displayPanel, m_historyPanel, m_channelsPanel, m_layersPanel};
    if (tablet) {
        tabifyDockWidget(m_displayPanel, m_historyPanel);
        tabifyDockWidget(m_channelsPanel, m_layersPanel);
        m_displayPanel->raise();
        m_layersPanel->raise();
        m_tabletColumn =
            std::make_unique<TabletDockColumn>(this, m_channelsDisplay, m_displayPanel, docks, m_bars.toolsBar);
        return;
    }
    m_tabletColumn.reset();
    // Added again in order, each dock leaves its tab group for a row of its own.
    for (QDockWidget* dock : docks)
        addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Vertical);
    // As wide as the window first opens them.
    const int width = appProperty("transportaftertoolsettings").toBool() ? 280 : 250;
    resizeDocks(docks, {width, width, width, width}, Qt::Horizontal);
    // The toolkit leaves the emptied bar of a tab group standing, drawn
    // over the dock that now takes its place.
    layout()->activate();
    for (QTabBar* bar : findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->count() == 0)
            bar->hide();
    }
}
