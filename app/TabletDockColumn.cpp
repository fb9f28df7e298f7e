#include "app/TabletDockColumn.h"

#include "panels/DisplayPanel.h"
#include "panels/PanelParts.h"
#include "widgets/QToolBarExt.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QDockWidget>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace {

const char* const DockScrollName = "dockscroll";
const char* const ButtonBarName = "compactcontrols";
// The gaps of the docks' button bars as the column closes them.
constexpr int NarrowGap = 2;
// The splitter between the two groups of docks.
constexpr int Separator = 4;

// A list may shrink to one row, a row of text where it has none.
int shortestHeight(const QAbstractScrollArea* list)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(list);
    const int row = view ? view->sizeHintForRow(0) : -1;
    return std::max(row, 2 * list->fontMetrics().height()) + 2 * list->frameWidth();
}

} // namespace

TabletDockColumn::TabletDockColumn(QMainWindow* window, QWidget* display, DisplayPanel* displayPanel,
                                   const QList<QDockWidget*>& docks, QToolBarExt* toolsBar)
    : m_window(window),
      m_display(display),
      m_displayPanel(displayPanel),
      m_toolsBar(toolsBar)
{
    for (QDockWidget* dock : docks)
        m_docks << dock;

    // The Display panel's sections are a form taller than the column has
    // room for: it scrolls, never sideways, since it is laid out for the
    // column's width.
    QWidget* content = displayPanel->widget();
    const bool contentFills = content->autoFillBackground();
    m_area = new QScrollArea(displayPanel);
    m_area->setObjectName(QLatin1String(DockScrollName));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidget(content);
    // The area would paint the contents on the light default palette, under
    // the style sheet's own ground and its light text.
    m_area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(contentFills);
    displayPanel->setWidget(m_area);

    // A list may shrink to a row, so that the docks' buttons below it stay
    // in a short window.
    for (QDockWidget* dock : docks) {
        if (dock == displayPanel)
            continue;
        for (QAbstractScrollArea* list : dock->findChildren<QAbstractScrollArea*>())
            m_lists << list;
    }
    m_lists << m_area.data();
    for (QAbstractScrollArea* list : qAsConst(m_lists)) {
        list->setMinimumHeight(shortestHeight(list));
        followRows(qobject_cast<QAbstractItemView*>(list));
    }
    for (QDockWidget* dock : docks) {
        for (QWidget* bar : dock->findChildren<QWidget*>(QLatin1String(ButtonBarName)))
            m_buttonBars << bar;
    }
    setBarGaps(NarrowGap);

    window->installEventFilter(this);
    m_area->installEventFilter(this);
    content->installEventFilter(this);
    fit();
}

TabletDockColumn::~TabletDockColumn()
{
    setBarGaps(CompactBarGap);
    if (m_toolsBar)
        m_toolsBar->setCompact(false);
    for (QAbstractScrollArea* list : qAsConst(m_lists)) {
        if (list)
            list->setMinimumHeight(0);
    }
    for (QDockWidget* dock : qAsConst(m_docks)) {
        if (!dock)
            continue;
        dock->setMinimumWidth(0);
        dock->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (m_displayPanel && m_area) {
        QWidget* content = m_area->takeWidget();
        m_displayPanel->setWidget(content);
        delete m_area;
        m_displayPanel->setArrangement(DisplayPanel::Arrangement::SideBySide);
    }
}

void TabletDockColumn::followRows(QAbstractItemView* view)
{
    if (!view || !view->model())
        return;
    // A list made before its first row (the layers of a project opened
    // after the switch) would keep the height of a row of text and cut a
    // taller row; once the rows are in place, it keeps room for one whole.
    const auto refit = [this, view] {
        view->setMinimumHeight(shortestHeight(view));
        // The docks' least heights follow once their layouts took the new
        // bound, which they do at their next layout request.
        QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
    };
    const QAbstractItemModel* model = view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, refit, Qt::QueuedConnection);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refit, Qt::QueuedConnection);
    connect(model, &QAbstractItemModel::modelReset, this, refit, Qt::QueuedConnection);
    connect(model, &QAbstractItemModel::layoutChanged, this, refit, Qt::QueuedConnection);
}

bool TabletDockColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        fit();
    else if (m_area && watched == m_area->widget() && event->type() == QEvent::LayoutRequest)
        fit();
    else if (watched == m_area && event->type() == QEvent::Resize && m_displayPanel)
        m_displayPanel->fitToWidth(m_area->width() - scrollBarWidth());
    return QObject::eventFilter(watched, event);
}

void TabletDockColumn::setBarGaps(int gap)
{
    for (QWidget* bar : qAsConst(m_buttonBars)) {
        if (!bar || !bar->layout())
            continue;
        bar->layout()->setContentsMargins(gap, 0, gap, 0);
        bar->layout()->setSpacing(gap);
    }
}

bool TabletDockColumn::fitToolsBar(int narrowest)
{
    if (!m_toolsBar || !m_display || m_display->height() <= 0)
        return false;
    bool compact = false;
    if (m_toolsBar->isExpanded()) {
        if (!m_toolsBar->isCompact())
            m_twoColumnToolsWidth = m_toolsBar->width();
        // The display's width beside two columns of tools and the narrowest
        // dock column.
        const int display =
            m_display->width() + m_toolsBar->width() - m_twoColumnToolsWidth + columnWidth() - narrowest;
        const double window = double(m_window->width()) * m_window->height();
        compact = double(display) * m_display->height() < MinimumShare * window;
    }
    if (compact == m_toolsBar->isCompact())
        return false;
    m_toolsBar->setCompact(compact);
    return true;
}

int TabletDockColumn::columnWidth() const
{
    int width = 0;
    for (QDockWidget* dock : qAsConst(m_docks))
        width = dock ? std::max(width, dock->width()) : width;
    return width;
}

int TabletDockColumn::scrollBarWidth() const
{
    return m_area ? m_area->verticalScrollBar()->sizeHint().width() : 0;
}

int TabletDockColumn::narrowestWidth() const
{
    int widest = m_displayPanel ? m_displayPanel->widthNeeded(DisplayPanel::Arrangement::Column) + scrollBarWidth()
                                : 0;
    // The docks' own hints hold the bounds set here: their parts tell.
    for (QDockWidget* dock : qAsConst(m_docks)) {
        if (!dock)
            continue;
        if (dock->titleBarWidget())
            widest = std::max(widest, dock->titleBarWidget()->minimumSizeHint().width());
        if (dock != m_displayPanel && dock->widget())
            widest = std::max(widest, dock->widget()->minimumSizeHint().width());
    }
    return widest;
}

int TabletDockColumn::comfortableWidth() const
{
    return m_displayPanel ? m_displayPanel->widthNeeded(DisplayPanel::Arrangement::SideBySide) + scrollBarWidth()
                          : 0;
}

void TabletDockColumn::fit()
{
    // Bounding the docks lays the window out again, which may call here.
    if (m_fitting)
        return;
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    const int narrowest = narrowestWidth();
    const int comfortable = std::max(narrowest, comfortableWidth());
    int width = comfortable;
    if (m_display && m_window->layout()) {
        m_window->layout()->activate();
        if (fitToolsBar(narrowest))
            m_window->layout()->activate();
        // The display and the column share the width between the tool bar
        // and the window's edge; the display's height does not depend on it.
        const int shared = m_display->width() + columnWidth();
        const double window = double(m_window->width()) * m_window->height();
        if (m_display->height() > 0) {
            const int displayWidth = int(std::ceil(DisplayShare * window / m_display->height()));
            width = std::clamp(shared - displayWidth, narrowest, comfortable);
        }
    }
    if (width != m_width || narrowest != m_narrowest) {
        m_width = width;
        m_narrowest = narrowest;
        QList<QDockWidget*> docks;
        QList<int> widths;
        for (QDockWidget* dock : qAsConst(m_docks)) {
            if (!dock)
                continue;
            dock->setMinimumWidth(narrowest);
            dock->setMaximumWidth(width);
            docks << dock;
            widths << width;
        }
        m_window->resizeDocks(docks, widths, Qt::Horizontal);
    }
    if (m_displayPanel)
        m_displayPanel->fitToWidth(width - scrollBarWidth());
    fitDisplaySettingsHeight();
}

void TabletDockColumn::fitDisplaySettingsHeight()
{
    if (!m_area || !m_area->widget() || !m_displayPanel || !m_window->centralWidget())
        return;
    // The display settings whole where half the window holds them, the
    // other group of docks below them, and never more than leaves that
    // group its shortest.
    int tabs = 0;
    for (const QTabBar* bar : m_window->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
        tabs = bar->isVisible() ? std::max(tabs, bar->height()) : tabs;
    const QList<QDockWidget*> group = m_window->tabifiedDockWidgets(m_displayPanel);
    int others = 0;
    for (QDockWidget* dock : qAsConst(m_docks)) {
        if (dock && dock != m_displayPanel && !group.contains(dock))
            others = std::max(others, dock->minimumSizeHint().height());
    }
    const int title = m_displayPanel->titleBarWidget() ? m_displayPanel->titleBarWidget()->sizeHint().height() : 0;
    const int room = m_window->centralWidget()->height() - 2 * tabs - title - others - Separator;
    const int settings = std::min({m_area->widget()->sizeHint().height(), m_window->height() / 2 - 80, room});
    m_area->setMinimumHeight(std::max(shortestHeight(m_area), settings));
}
