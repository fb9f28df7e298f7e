#pragma once

#include <QString>

class IDevicePlugin;
struct Devices;

// Asks a device plug-in for the devices of `api` through its invokable
// getDevices(QString,Devices*): directly when the plug-in object lives in
// the calling thread, otherwise as a blocking queued call, during which the
// caller waits and the plug-in's thread writes into `devices` (so its
// thread must run an event loop). False when the plug-in has no such
// method; what the plug-in wrote, or did not, is the caller's to read.
// Registers the Devices* metatype the queued call needs.
bool queryDevices(IDevicePlugin* device, const QString& api, Devices* devices);
