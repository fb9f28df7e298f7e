#include "panels/Settings.h"

#include "panels/DeviceSettings.h"
#include "panels/DisplaySettings.h"
#include "panels/InterfaceSettings.h"
#include "panels/ShortcutSettings.h"
#include "panels/SystemSettings.h"

#include "pluginapi/IDevicePlugin.h"

#include <QGridLayout>
#include <QMetaMethod>
#include <QPushButton>
#include <QTabWidget>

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
    addPage(m_shortcutPage, tr("Shortcuts"));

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

void Settings::addPage(SettingsPage* page, const QString& title)
{
    m_tabs->addTab(page, title);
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
    exec();
}
