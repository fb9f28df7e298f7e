#pragma once

#include "app/SessionCommand.h"

#include <QString>
#include <QtGlobal>

class QDataStream;

// One record of the import queue, read back (see SessionCommand for the
// fields of each code). Only the fields of `code` are meaningful.
struct SessionRecord
{
    qint16 code = 0;
    // Edit, Merge, Replace.
    QString path;
    qint64 startSample = 0;
    QString parent;
    QString server;
    // DeviceApi.
    QString api;
    // TimeRange.
    qint64 timeStart = 0;
    qint64 timeLength = 0;
    // FreqRange.
    double freqStart = 0.0;
    double freqExtent = 0.0;
};

// Reads records of the import queue from a data stream set up as the
// writers write (version Qt_5_9, big-endian) over a device that knows its
// size, such as a QBuffer. The bytes are outside input: a string's byte
// count is believed only when that many bytes remain, so no count makes it
// allocate more than the bytes it was given.
class SessionRecordReader
{
public:
    enum class Result {
        Complete,   // `record` holds the record; the stream stands after it
        Incomplete, // the bytes end inside the record; more may follow later
        Unusable,   // an unknown code, or a string of an odd byte count:
                    // nothing after it can be read in step
    };

    // Reads one record at the stream's position. The stream's status is
    // left at Ok for Complete, ReadPastEnd for Incomplete and
    // ReadCorruptData for Unusable; where it stands afterwards is undefined
    // unless Complete (use a transaction to go back).
    static Result read(QDataStream& stream, SessionRecord* record);

    // Prepares a stream of the import queue's format.
    static void setFormat(QDataStream& stream);

private:
    static bool readString(QDataStream& stream, QString* text);
};
