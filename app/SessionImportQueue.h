#pragma once

#include "app/SessionRecord.h"

#include <QByteArray>
#include <QtGlobal>

#include <deque>

// The import-queue records read and waiting to run, oldest first.
//
// A record may open a message box or a dialog, whose event loop lets newer
// records arrive (second starts, the session socket); they wait here until
// the record running returns, so that no box ever opens inside another.
// What arrives while a record runs is bounded: past MaxWaitingRecords
// records, or MaxWaitingBytes of their bytes, further records are refused
// with a warning. GUI thread only.
class SessionImportQueue
{
public:
    static constexpr int MaxWaitingRecords = 64;
    static constexpr qint64 MaxWaitingBytes = 4 * 1024 * 1024;

    // Reads the records of `bytes` (the import queue's format) and appends
    // them. A record of an unknown code, or one cut short, ends the reading
    // with a warning: records carry no length, so nothing after it can be
    // read. With `bounded`, records past the bounds are refused, with one
    // warning for all refused by this call.
    void append(const QByteArray& bytes, bool bounded);

    bool isEmpty() const { return m_records.empty(); }
    int size() const { return int(m_records.size()); }
    // The oldest record, taken out. The queue must not be empty.
    SessionRecord takeFirst();

private:
    struct Waiting
    {
        SessionRecord record;
        qint64 bytes = 0;
    };

    std::deque<Waiting> m_records;
    qint64 m_bytes = 0;
};
