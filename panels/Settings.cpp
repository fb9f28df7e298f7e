#include "panels/Settings.h"

#include "panels/DeviceSettings.h"
#include "panels/DisplaySettings.h"
#include "panels/InterfaceSettings.h"
#include "panels/ShortcutSettings.h"
#include "panels/SystemSettings.h"

#include "pluginapi/IDevicePlugin.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// The least gap between the rows of a page.
constexpr int TightestGap = 2;

bool isHorizontal(const QBoxLayout* box)
{
    return box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
}

} // namespace

Settings::Settings(const QList<IDevicePlugin*>& devicePlugins, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setModal(true);
    setWindowTitle(tr("Preferences"));
    setFixedWidth(560);
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(3, 3, 3, 3);
    m_tabs = new QTabWidget(this);
    m_layout->addWidget(m_tabs, 0, 0, 1, 3);

    m_devicePage = new DeviceSettings(devicePlugins, this);
    addPage(m_devicePage, tr("Device"));
    m_interfacePage = new InterfaceSettings(this);
    addPage(m_interfacePage, tr("Interface"));
    m_displayPage = new DisplaySettings(this);
    addPage(m_displayPage, tr("Display"));
    m_systemPage = new SystemSettings(this);
    addPage(m_systemPage, tr("System"));
    m_shortcutPage = new ShortcutSettings(this);
    addPage(m_shortcutPage, tr("Shortcuts"), PageScrolling::Own);

    auto* resetAll = new QPushButton(tr("Reset All"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    m_layout->addWidget(resetAll, 1, 0);
    m_layout->addWidget(ok, 1, 1);
    m_layout->addWidget(cancel, 1, 2);
    connect(resetAll, &QPushButton::clicked, this, &Settings::reset);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

Settings::~Settings() = default;

void Settings::addPage(SettingsPage* page, const QString& title, PageScrolling scrolling)
{
    if (scrolling == PageScrolling::Own) {
        m_tabs->addTab(page, title);
    } else {
        // A page taller than the screen scrolls within its tab.
        auto* area = new QScrollArea(m_tabs);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(page);
        // The area would paint the page on the light default palette, under
        // the style sheet's own ground and its light text.
        area->viewport()->setAutoFillBackground(false);
        page->setAutoFillBackground(false);
        m_tabs->addTab(area, title);
    }
    connect(this, &Settings::displayed, page, &SettingsPage::display);
    connect(this, &Settings::reset, page, &SettingsPage::reset);
    connect(this, &QDialog::accepted, page, &SettingsPage::accept);
    connect(this, &QDialog::rejected, page, &SettingsPage::reject);

    // By signature, so a page brings only the signals it has.
    const QMetaObject* dialog = metaObject();
    const QMetaObject* pageType = page->metaObject();
    for (const char* signal : {"deviceUpdated(IDevicePlugin*,QString,QString,QString)", "displayUpdated()",
                               "shortcutUpdated()"}) {
        const int index = pageType->indexOfSignal(signal);
        if (index >= 0)
            connect(page, pageType->method(index), this, dialog->method(dialog->indexOfSignal(signal)));
    }
}

void Settings::display()
{
    emit displayed();
    fitToScreen();
    exec();
}

void Settings::fitToScreen()
{
    ensurePolished();
    m_tabs->ensurePolished();
    QTabBar* bar = m_tabs->tabBar();
    bar->ensurePolished();
    // The bar's hint holds every tab at the width its title needs.
    const int titles = bar->sizeHint().width();
    const QMargins margins = m_layout->contentsMargins();
    // The tab widget's frame and the pane's border beside the bar.
    const int wanted = std::max(560, titles + margins.left() + margins.right() + 8);
    const QRect free = (parentWidget() ? parentWidget() : this)->screen()->availableGeometry();
    // The window frame, once there is one to measure; a title bar's worth
    // before the first showing.
    const int frame = frameGeometry().height() - geometry().height();
    const int frameAllowance = frame > 0 ? frame : 32;
    setFixedWidth(std::min(wanted, free.width()));
    setMaximumHeight(std::max(200, free.height() - frameAllowance));
    // A scroll area hints at no more than a few lines: the pages' own
    // heights decide.
    QList<QWidget*> pages;
    int areaHeight = 0;
    for (int i = 0; i < m_tabs->count(); ++i) {
        const auto* area = qobject_cast<const QScrollArea*>(m_tabs->widget(i));
        if (!area || !area->widget())
            continue;
        pages << area->widget();
        areaHeight = std::max(areaHeight, area->sizeHint().height());
    }
    // A page a little taller than the room the screen leaves closes its
    // gaps rather than scroll.
    const int room = maximumHeight() - (sizeHint().height() - areaHeight);
    int pageHeight = 0;
    for (QWidget* page : qAsConst(pages)) {
        fitPageGaps(page, room);
        pageHeight = std::max(pageHeight, page->sizeHint().height());
    }
    const int height = std::min(sizeHint().height() + std::max(0, pageHeight - areaHeight), maximumHeight());
    resize(width(), height);
}

void Settings::fitPageGaps(QWidget* page, int height)
{
    QList<QLayout*> layouts = page->findChildren<QLayout*>();
    if (page->layout())
        layouts << page->layout();
    const auto setGaps = [&layouts](int gap) {
        for (QLayout* layout : qAsConst(layouts)) {
            if (auto* grid = qobject_cast<QGridLayout*>(layout))
                grid->setVerticalSpacing(gap);
            else if (auto* box = qobject_cast<QBoxLayout*>(layout); box && !isHorizontal(box))
                box->setSpacing(gap);
        }
    };
    // The style's gaps, unless the page is too tall for them.
    setGaps(-1);
    int gap = page->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, page);
    while (page->minimumSizeHint().height() > height && gap > TightestGap)
        setGaps(--gap);
}
