/*
 * Builds the page for picking an audio API with its input and output devices, and keeps the three
 * boxes and the plug-in's settings widget in step. A change of API flows down: refreshDeviceList
 * refills both device boxes and m_devices, then refreshDeviceSettings builds a widget for the
 * names now shown, so these two run in that order. accept stores the choice, reject works from the
 * stored names and reset from the default ones.
 */
#include "panels/DeviceSettings.h"

#include "core/AppProperties.h"
#include "core/UserSettings.h"
#include "engine/DeviceQuery.h"
#include "widgets/QComboBoxExt.h"

#include "pluginapi/IDevicePlugin.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// The first item whose text equals `text` exactly, else the first item.
void selectTextOrFirst(QComboBox* box, const QString& text)
{
    // findText gives -1 for a missing name, and a name that differs only in case counts as
    // missing. In an empty box row 0 does not exist either, so nothing is selected.
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

DeviceSettings::DeviceSettings(const QList<IDevicePlugin*>& plugins, QWidget* parent)
    : SettingsPage(parent),
      m_plugins(plugins)
{
    m_apiBox = new QComboBoxExt(this);
    m_apiBox->setToolTip(QStringLiteral("API"));
    m_inputBox = new QComboBoxExt(this);
    m_outputBox = new QComboBoxExt(this);
    m_settingsArea = new QStackedWidget(this);
    auto* resetButton = new QPushButton(tr("Reset"), this);
    resetButton->setFixedWidth(100);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Type:"), this), 0, 0);
    layout->addWidget(m_apiBox, 0, 1, 1, 2);
    layout->addWidget(new QLabel(tr("Input:"), this), 1, 0);
    layout->addWidget(m_inputBox, 1, 1, 1, 2);
    layout->addWidget(new QLabel(tr("Output:"), this), 2, 0);
    layout->addWidget(m_outputBox, 2, 1, 1, 2);
    layout->addWidget(m_settingsArea, 3, 0, 1, 3);
    layout->addWidget(resetButton, 4, 1, 1, 2, Qt::AlignRight | Qt::AlignBottom);

    for (IDevicePlugin* plugin : qAsConst(m_plugins)) {
        const QStringList apis = plugin->apis();
        for (const QString& api : apis)
            m_apiBox->addItem(api);
    }
    QString api = appProperty("deviceapi").toString();
    if (api.isEmpty())
        api = appProperty("defaultdeviceapi").toString();
    selectTextOrFirst(m_apiBox, api);
    refreshDeviceList(m_apiBox->currentText());
    // m_devices is filled only from a serving plug-in's answer, so its defaults count only when
    // there is one. A stored name goes before them: with "USB" stored and "Mic" the default, "USB"
    // is looked up, and if it is not listed the first entry is taken.
    const bool served = !servingPlugins(m_apiBox->currentText()).isEmpty();
    QString input = appProperty("deviceinput").toString();
    if (input.isEmpty() && served)
        input = m_devices.defaultInput;
    selectTextOrFirst(m_inputBox, input);
    QString output = appProperty("deviceoutput").toString();
    if (output.isEmpty() && served)
        output = m_devices.defaultOutput;
    selectTextOrFirst(m_outputBox, output);
    refreshDeviceSettings();

    // Only now, so that the selections above set nothing off.
    connect(m_apiBox, &QComboBox::currentTextChanged, this, &DeviceSettings::changeApi);
    connect(m_inputBox, &QComboBox::currentTextChanged, this, &DeviceSettings::refreshDeviceSettings);
    connect(m_outputBox, &QComboBox::currentTextChanged, this, &DeviceSettings::refreshDeviceSettings);
    connect(resetButton, &QPushButton::clicked, this, &DeviceSettings::reset);
}

DeviceSettings::~DeviceSettings() = default;

QComboBox* DeviceSettings::apiBox() const
{
    return m_apiBox;
}

QComboBox* DeviceSettings::inputBox() const
{
    return m_inputBox;
}

QComboBox* DeviceSettings::outputBox() const
{
    return m_outputBox;
}

QList<IDevicePlugin*> DeviceSettings::servingPlugins(const QString& api) const
{
    QList<IDevicePlugin*> serving;
    for (IDevicePlugin* plugin : m_plugins) {
        if (plugin->apis().contains(api, Qt::CaseSensitive))
            serving << plugin;
    }
    return serving;
}

void DeviceSettings::changeApi(const QString& api)
{
    refreshDeviceList(api);
    refreshDeviceSettings();
}

void DeviceSettings::refreshDeviceList(QString api)
{
    // Clearing and filling would otherwise run refreshDeviceSettings for each passing selection,
    // with the lists half filled. The blockers hold until the function returns, so a caller has to
    // refresh the settings widget itself.
    const QSignalBlocker inputBlocker(m_inputBox);
    const QSignalBlocker outputBlocker(m_outputBox);
    m_inputBox->clear();
    m_outputBox->clear();
    const QList<IDevicePlugin*> serving = servingPlugins(api);
    for (IDevicePlugin* plugin : serving) {
        // Cleared for each plug-in, so that a failed query cannot add the previous plug-in's
        // devices a second time.
        m_devices = Devices();
        // A plug-in that cannot answer leaves its part of the lists empty.
        queryDevices(plugin, api, &m_devices);
        m_inputBox->addItems(m_devices.inputs);
        m_outputBox->addItems(m_devices.outputs);
        // The search covers the whole box, earlier plug-ins' entries included: if the first lists
        // A and B and the second B and C with default B, row 1 is chosen, which is the first
        // plug-in's B.
        if (m_inputBox->count() > 0 && !m_devices.defaultInput.isEmpty())
            m_inputBox->setCurrentIndex(m_inputBox->findText(m_devices.defaultInput));
        if (m_outputBox->count() > 0 && !m_devices.defaultOutput.isEmpty())
            m_outputBox->setCurrentIndex(m_outputBox->findText(m_devices.defaultOutput));
    }
}

void DeviceSettings::refreshDeviceSettings()
{
    const QList<IDevicePlugin*> serving = servingPlugins(m_apiBox->currentText());
    for (IDevicePlugin* plugin : serving) {
        // removeWidget takes the page out of the stack without deleting it, hence the delete.
        // Doing this on each pass keeps the stack at one page.
        if (QWidget* previous = m_settingsArea->currentWidget()) {
            m_settingsArea->removeWidget(previous);
            delete previous;
        }
        auto* page = new QWidget;
        plugin->setupSettings(m_apiBox->currentText(), m_inputBox->currentText(), m_outputBox->currentText(), page);
        m_settingsArea->addWidget(page);
        m_settingsArea->setCurrentWidget(page);
    }
}

void DeviceSettings::display()
{
    emit deviceUpdated(nullptr, QString(), QString(), QString());
}

void DeviceSettings::accept()
{
    const QString api = m_apiBox->currentText();
    const QString input = m_inputBox->currentText();
    const QString output = m_outputBox->currentText();
    const QList<IDevicePlugin*> serving = servingPlugins(api);
    for (IDevicePlugin* plugin : serving) {
        // Comes before the signal, so that a directly connected receiver acts after the settings
        // have been applied.
        plugin->applySettings(m_settingsArea->currentWidget());
        emit deviceUpdated(plugin, api, input, output);
    }
    UserSettings settings;
    settings.write("deviceapi", api);
    settings.write("deviceinput", input);
    settings.write("deviceoutput", output);
}

void DeviceSettings::reject()
{
    const QString api = appProperty("deviceapi").toString();
    const QString input = appProperty("deviceinput").toString();
    const QString output = appProperty("deviceoutput").toString();
    const QList<IDevicePlugin*> serving = servingPlugins(api);
    for (IDevicePlugin* plugin : serving)
        emit deviceUpdated(plugin, api, input, output);
}

void DeviceSettings::reset()
{
    // Changing a box here also runs its handlers, which may rebuild the lists
    // and the widget more than once; the end state is the one below.
    selectTextOrFirst(m_apiBox, appProperty("defaultdeviceapi").toString());
    const QString api = m_apiBox->currentText();
    // Needed although changeApi may have just done it: when the API box already showed the
    // default, no signal was sent and the lists would be the old ones.
    refreshDeviceList(api);
    const QList<IDevicePlugin*> serving = servingPlugins(api);
    // m_devices holds only the last plug-in's answer, so each pass selects the same names; without
    // a serving plug-in no pass runs and the boxes stay empty.
    for (int i = 0; i < serving.size(); ++i) {
        selectTextOrFirst(m_inputBox, m_devices.defaultInput);
        selectTextOrFirst(m_outputBox, m_devices.defaultOutput);
        refreshDeviceSettings();
    }
    for (IDevicePlugin* plugin : qAsConst(m_plugins))
        plugin->resetSettings(m_settingsArea->currentWidget());
}
