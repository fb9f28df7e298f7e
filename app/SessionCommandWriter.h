#pragma once

#include "app/SessionCommand.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

// Writes records of the import queue (see SessionCommand) into a message.
// Every producer writes through it: the command line of a start, the
// platform's file-open events.
class SessionCommandWriter
{
public:
    SessionCommandWriter();

    // A file record (mode Edit, Merge or Replace). The path is written
    // absolute, so a running instance that receives it from another start
    // finds the same file. The parent is `parentName`, or the file's name
    // when that is empty, so it is never empty.
    void writeFile(SessionCommand mode, const QString& path, qint64 startSample, const QString& parentName,
                   const QString& serverName);
    void writeDeviceApi(const QString& api);
    void writeTimeRange(qint64 start, qint64 length);
    void writeFreqRange(double start, double extent);

    const QByteArray& message() const { return m_message; }

private:
    QByteArray m_message;
    QDataStream m_stream;
};

// Appends `message` to the application property "importqueue".
void appendToImportQueue(const QByteArray& message);
