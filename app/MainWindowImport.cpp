#include "app/MainWindow.h"

#include "app/Logging.h"
#include "app/SessionCommand.h"
#include "core/AppProperties.h"
#include "engine/DeviceManager.h"
#include "engine/DeviceQuery.h"

#include "pluginapi/Devices.h"
#include "pluginapi/IDevicePlugin.h"

#include <QCoreApplication>
#include <QDataStream>

#include <cmath>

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
    stream.setVersion(QDataStream::Qt_5_9);
    stream.setByteOrder(QDataStream::BigEndian);
    while (!stream.atEnd()) {
        qint16 code = 0;
        stream >> code;
        if (stream.status() == QDataStream::Ok) {
            LOG_DEBUG(Where) << "header: " << code;
        }
        if (stream.status() != QDataStream::Ok || !executeRecord(stream, code)) {
            // Records carry no length: after an unknown code, or a record the
            // bytes cut short, nothing more can be read in step.
            qWarning().noquote() << QStringLiteral("import queue: %1; the rest of the queue is dropped")
                                        .arg(stream.status() == QDataStream::Ok
                                                 ? QStringLiteral("unknown record code %1").arg(code)
                                                 : QStringLiteral("a record is cut short"));
            return;
        }
    }
}

bool MainWindow::executeRecord(QDataStream& stream, qint16 code)
{
    switch (SessionCommand(code)) {
    case SessionCommand::Edit:
    case SessionCommand::Merge:
    case SessionCommand::Replace: {
        QString path;
        qint64 start = 0;
        QString parent;
        QString server;
        stream >> path >> start >> parent >> server;
        if (stream.status() != QDataStream::Ok)
            return false;
        qInfo().noquote() << QStringLiteral("session import ") + modeName(code) + path + QStringLiteral(" (start: ")
                                 + QString::number(start) + QStringLiteral(" samples) from ") + parent;
        if (m_projectHooks.parse)
            m_projectHooks.parse(path, start, code, parent, server);
        return true;
    }
    case SessionCommand::DeviceApi: {
        QString name;
        stream >> name;
        if (stream.status() != QDataStream::Ok)
            return false;
        switchDeviceApi(name);
        return true;
    }
    case SessionCommand::TimeRange: {
        qint64 start = 0;
        qint64 length = 0;
        stream >> start >> length;
        if (stream.status() != QDataStream::Ok)
            return false;
        m_displayArea.time = double(start);
        m_displayArea.timeLength = std::fabs(double(length));
        IEvent::send(this, DisplayAreaChange, m_displayArea, this);
        return true;
    }
    case SessionCommand::FreqRange: {
        double start = 0.0;
        double extent = 0.0;
        stream >> start >> extent;
        if (stream.status() != QDataStream::Ok)
            return false;
        m_displayArea.frequency = start;
        m_displayArea.frequencyLength = std::fabs(extent);
        IEvent::send(this, DisplayAreaChange, m_displayArea, this);
        return true;
    }
    }
    return false;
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
