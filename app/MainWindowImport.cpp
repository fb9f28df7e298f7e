#include "app/MainWindow.h"

#include "app/Logging.h"
#include "app/SessionCommand.h"
#include "app/SessionRecord.h"
#include "core/AppProperties.h"
#include "engine/DeviceManager.h"
#include "engine/DeviceQuery.h"
#include "panels/VisibleRanges.h"

#include "pluginapi/Devices.h"
#include "pluginapi/IDevicePlugin.h"
#include "pluginapi/ILayer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>

#include <cmath>
#include <optional>

namespace {

const char* const Where = "MainWindow::sessionImport";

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

QString problem(SessionRecordReader::Result result, qint16 code)
{
    if (result == SessionRecordReader::Result::Incomplete)
        return QStringLiteral("a record is cut short");
    switch (SessionCommand(code)) {
    case SessionCommand::Edit:
    case SessionCommand::Merge:
    case SessionCommand::Replace:
    case SessionCommand::DeviceApi:
        return QStringLiteral("a record of code %1 holds a damaged text").arg(code);
    default:
        return QStringLiteral("unknown record code %1").arg(code);
    }
}

// The visible area after a TimeRange or FreqRange record: the record's span
// (start and the length's size) in place of the current one on its axis,
// then fitted as the Display panel fits a typed area, so that every view
// gets a finite, non-empty area inside the project. None, with a warning,
// for a frequency span that is not finite (a second start of this program
// never sends one).
std::optional<Area> rangedArea(Area area, const SessionRecord& record, const Area& bounds, bool lockBottom,
                               bool complex)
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
    return VisibleRanges::fitted(area, bounds, lockBottom, complex);
}

} // namespace

void MainWindow::sessionImport()
{
    QCoreApplication* application = QCoreApplication::instance();
    // Taken whole before anything runs: a record that opens a dialog lets
    // newer records arrive, and they run on their own meanwhile.
    const QByteArray queue = application->property("importqueue").toByteArray();
    application->setProperty("importqueue", QByteArray());
    if (queue.isEmpty())
        return;

    QDataStream stream(queue);
    SessionRecordReader::setFormat(stream);
    while (!stream.atEnd()) {
        const bool codeRead = stream.device()->bytesAvailable() >= qint64(sizeof(qint16));
        SessionRecord record;
        const SessionRecordReader::Result result = SessionRecordReader::read(stream, &record);
        if (codeRead) {
            LOG_DEBUG(Where) << "header: " << record.code;
        }
        if (result != SessionRecordReader::Result::Complete) {
            // Records carry no length: after an unknown code, or a record the
            // bytes cut short, nothing more can be read in step.
            qWarning().noquote() << QStringLiteral("import queue: %1; the rest of the queue is dropped")
                                        .arg(problem(result, record.code));
            return;
        }
        executeRecord(record);
    }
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
                       m_format.sampleType == SamplingFormat::Complex);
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
