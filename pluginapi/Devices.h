#pragma once

#include <QString>
#include <QStringList>

// The devices of one audio API, as a device plug-in reports them, and the
// ones to use when a stored choice is not offered.
struct Devices
{
    QStringList inputs;
    QStringList outputs;
    QString defaultInput;
    QString defaultOutput;
};
