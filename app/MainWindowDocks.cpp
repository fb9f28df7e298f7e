// The docks' arrangement for the desktop and the tablet layout.

#include "app/MainWindow.h"

#include "core/AppProperties.h"
#include "panels/ChannelsPanel.h"
#include "panels/DisplayPanel.h"
#include "panels/HistoryPanel.h"
#include "panels/LayersPanel.h"

#include <QLayout>
#include <QScrollArea>

#include <algorithm>

namespace {

// The dock column's width in the tablet layout: what leaves the channels
// display most of a 1280-pixel window beside the tool bar.
constexpr int TabletDockWidth = 190;

const char* const DockScrollName = "dockscroll";

// Puts the dock's contents into a scroll area, or takes them out again.
void setScrolling(QDockWidget* dock, bool scrolling)
{
    auto* area = qobject_cast<QScrollArea*>(dock->widget());
    const bool isScrolling = area && area->objectName() == QLatin1String(DockScrollName);
    if (scrolling == isScrolling)
        return;
    if (scrolling) {
        QWidget* content = dock->widget();
        const bool contentFills = content->autoFillBackground();
        area = new QScrollArea(dock);
        area->setObjectName(QLatin1String(DockScrollName));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(content);
        // The area would paint the contents on the light default palette,
        // under the style sheet's own ground and its light text.
        area->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(contentFills);
        dock->setWidget(area);
        return;
    }
    QWidget* content = area->takeWidget();
    dock->setWidget(content);
    area->deleteLater();
}

} // namespace

void MainWindow::arrangeDocks(bool tablet)
{
    if (tablet == m_tabletDocks || !m_displayPanel || !m_historyPanel || !m_channelsPanel || !m_layersPanel)
        return;
    m_tabletDocks = tablet;
    const QList<QDockWidget*> docks{m_displayPanel, m_historyPanel, m_channelsPanel, m_layersPanel};
    for (QDockWidget* dock : docks) {
        setScrolling(dock, tablet);
        // A bound, not a size asked for: the window keeps to it through
        // every later layout, where the docks' wide size hints would win.
        dock->setMaximumWidth(tablet ? TabletDockWidth : QWIDGETSIZE_MAX);
    }

    if (tablet) {
        tabifyDockWidget(m_displayPanel, m_historyPanel);
        tabifyDockWidget(m_channelsPanel, m_layersPanel);
        m_displayPanel->raise();
        m_layersPanel->raise();
        // The display settings whole where half the window holds them, the
        // layers below them.
        auto* area = static_cast<QScrollArea*>(m_displayPanel->widget());
        area->setMinimumHeight(std::min(area->widget()->sizeHint().height(), height() / 2 - 80));
        return;
    }
    // Added again in order, each dock leaves its tab group for a row of its own.
    for (QDockWidget* dock : docks)
        addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Vertical);
    // As wide as the window first opens them.
    const int width = appProperty("transportaftertoolsettings").toBool() ? 280 : 250;
    resizeDocks(docks, {width, width, width, width}, Qt::Horizontal);
}
