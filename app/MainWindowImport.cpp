#include "app/MainWindow.h"

#include "app/SessionCommand.h"
#include "app/SessionRecord.h"
#include "core/AppProperties.h"
#include "display/VisibleSpan.h"
#include "engine/DeviceManager.h"
#include "engine/DeviceQuery.h"
#include "panels/VisibleRanges.h"
#include "widgets/Prompt.h"

#include "pluginapi/Devices.h"
#include "pluginapi/IDevicePlugin.h"
#include "pluginapi/ILayer.h"

#include <QAction>
#include <QCoreApplication>

#include <cmath>
#include <optional>

namespace {

IDevicePlugin* lastServing(const QList<IDevicePlugin*>& devices, const QString& api)
{
    IDevicePlugin* found = nullptr;
    for (IDevicePlugin* device : devices) {
        if (device->apis().contains(api))
            found = device;
    }
    return found;
}

QString modeName(qint16 code)
{
    switch (SessionCommand(code)) {
    case SessionCommand::Merge:
        return QStringLiteral("(merge) ");
    case SessionCommand::Replace:
        return QStringLiteral("(replace) ");
    default:
        return QStringLiteral("(edit) ");
    }
}

// The visible area after a TimeRange or FreqRange record: the record's span
// (start and the length's size) in place of the current one on its axis,
// then fitted as the Display panel fits a typed area, so that every view
// gets a finite, non-empty area inside the project. None, with a warning,
// for a frequency span that is not finite (a second start of this program
// never sends one).
std::optional<Area> rangedArea(Area area, const SessionRecord& record, const Area& bounds, bool lockBottom,
                               bool complex, double minimumFrequencyLength)
{
    if (SessionCommand(record.code) == SessionCommand::TimeRange) {
        area.time = double(record.timeStart);
        area.timeLength = std::fabs(double(record.timeLength));
    } else {
        if (!std::isfinite(record.freqStart) || !std::isfinite(record.freqExtent)) {
            qWarning().noquote() << "import queue: a frequency range that is not finite is ignored";
            return std::nullopt;
        }
        area.frequency = record.freqStart;
        area.frequencyLength = std::fabs(record.freqExtent);
    }
    return VisibleRanges::fitted(area, bounds, lockBottom, complex, minimumFrequencyLength);
}

// A path from outside, fit for one line of a box: no line breaks, and the
// middle of a very long one left out.
QString shortened(QString path)
{
    const int most = 160;
    for (QChar& c : path) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    if (path.size() > most)
        path = path.left(most / 2) + QChar(0x2026) + path.right(most / 2 - 1);
    return path;
}

} // namespace

void MainWindow::sessionImport()
{
    // The program's own command line, which the constructor runs first, is
    // taken whole; whatever comes later is bounded.
    const bool bounded = m_commandLineTaken || m_importRunning;
    m_commandLineTaken = true;
    takeImportQueue(bounded);
    // A record that opens a box or a dialog lets newer records arrive; they
    // wait for it, so that boxes never pile up inside one another.
    if (m_importRunning)
        return;
    m_importRunning = true;
    for (;;) {
        takeImportQueue(true);
        if (m_importWaiting.hasRefusedFiles()) {
            tellRefusedFiles();
            continue;
        }
        if (m_importWaiting.isEmpty())
            break;
        executeRecord(m_importWaiting.takeFirst());
    }
    m_importWaiting.logRefusals();
    m_importRunning = false;
    for (const QPointer<QObject>& socket : qAsConst(m_socketsToDelete)) {
        if (socket)
            socket->deleteLater();
    }
    m_socketsToDelete.clear();
}

void MainWindow::takeImportQueue(bool bounded)
{
    QCoreApplication* application = QCoreApplication::instance();
    const QByteArray queue = application->property("importqueue").toByteArray();
    application->setProperty("importqueue", QByteArray());
    m_importWaiting.append(queue, bounded);
}

void MainWindow::tellRefusedFiles()
{
    qint64 count = 0;
    const QStringList named = m_importWaiting.takeRefusedFiles(&count);
    QString text = count == 1 ? tr("A file arrived while too many others were waiting to be opened, "
                                   "and was not opened:")
                              : tr("%1 files arrived while too many others were waiting to be opened, "
                                   "and were not opened:")
                                    .arg(count);
    text += QLatin1Char('\n');
    for (const QString& path : named)
        text += QLatin1Char('\n') + shortened(path);
    if (count > named.size())
        text += QLatin1Char('\n') + tr("and %1 more").arg(count - named.size());
    text += QStringLiteral("\n\n") + tr("Open them again once the others are open.");
    Prompt::warning(this, tr("Files Not Opened"), text);
}

void MainWindow::executeRecord(const SessionRecord& record)
{
    switch (SessionCommand(record.code)) {
    case SessionCommand::Edit:
    case SessionCommand::Merge:
    case SessionCommand::Replace:
        qInfo().noquote() << QStringLiteral("session import ") + modeName(record.code) + record.path
                                 + QStringLiteral(" (start: ") + QString::number(record.startSample)
                                 + QStringLiteral(" samples) from ") + record.parent;
        if (m_projectHooks.parse)
            m_projectHooks.parse(record.path, record.startSample, record.code, record.parent, record.server);
        break;
    case SessionCommand::DeviceApi:
        switchDeviceApi(record.api);
        break;
    case SessionCommand::TimeRange:
    case SessionCommand::FreqRange: {
        const LayerPtr project = m_layerRoot.layer(LayerRoot::Project);
        const Area bounds = project ? project->area(false).clippedFrom(0.0) : Area();
        const std::optional<Area> area =
            rangedArea(m_displayArea, record, bounds, m_actions.lockSpectrogram->isChecked(),
                       m_format.sampleType == SamplingFormat::Complex,
                       VisibleSpan::minimumFrequencyLength(m_format.sampleRate, m_transform));
        if (!area)
            break;
        m_displayArea = *area;
        IEvent::send(this, DisplayAreaChange, m_displayArea, this);
        break;
    }
    }
}

void MainWindow::switchDeviceApi(const QString& name)
{
    const QString current = appProperty("deviceapi").toString();
    const QString wanted = name.isEmpty() ? m_previousDeviceApi : name;
    if (wanted == current)
        return;
    m_previousDeviceApi = current;
    selectDevice(wanted);
}

bool MainWindow::selectDevice(QString api)
{
    IDevicePlugin* device = lastServing(m_devicePlugins, api);
    if (!device) {
        api = appProperty("defaultdeviceapi").toString();
        device = lastServing(m_devicePlugins, api);
    }
    if (!device)
        return false;

    Devices offered;
    if (!queryDevices(device, api, &offered))
        qWarning().noquote() << "the device plug-in" << device->name() << "lists no devices";
    QString input = appProperty("deviceinput").toString();
    QString output = appProperty("deviceoutput").toString();
    if (!offered.inputs.contains(input))
        input = offered.defaultInput;
    if (!offered.outputs.contains(output))
        output = offered.defaultOutput;
    if (m_deviceManager)
        m_deviceManager->setDevice(device, api, input, output);
    QCoreApplication* application = QCoreApplication::instance();
    application->setProperty("deviceapi", api);
    application->setProperty("deviceinput", input);
    application->setProperty("deviceoutput", output);
    return true;
}
