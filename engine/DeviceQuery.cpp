/*
 * Runs a plug-in's device listing in the thread that owns the plug-in object.
 */
#include "engine/DeviceQuery.h"

#include "pluginapi/IDevicePlugin.h"

#include <QMetaObject>
#include <QThread>

bool queryDevices(IDevicePlugin* device, const QString& api, Devices* devices)
{
    qRegisterMetaType<Devices*>("Devices*");
    // A blocking queued call to the calling thread itself would deadlock.
    const Qt::ConnectionType call =
        device->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    return QMetaObject::invokeMethod(device, "getDevices", call, Q_ARG(QString, api), Q_ARG(Devices*, devices));
}
