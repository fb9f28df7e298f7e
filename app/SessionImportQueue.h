#pragma once

#include "app/SessionRecord.h"

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <deque>

// The import-queue records read and waiting to run, oldest first.
//
// A record may open a message box or a dialog, whose event loop lets newer
// records arrive (second starts, the session socket); they wait here until
// the record running returns, so that no box ever opens inside another.
// What waits is bounded, however it arrived (one message of many records,
// many messages, while a record runs or not): past MaxWaitingRecords
// records, or MaxWaitingBytes of their bytes, further records are refused.
// Refusals are not logged one by one: they are counted until
// logRefusals(), and the files they named are kept for the user until
// takeRefusedFiles(). GUI thread only.
class SessionImportQueue
{
public:
    static constexpr int MaxWaitingRecords = 64;
    static constexpr qint64 MaxWaitingBytes = 4 * 1024 * 1024;
    // How many refused files are named to the user; the rest are counted.
    static constexpr int MaxNamedRefusals = 10;

    // Reads the records of `bytes` (the import queue's format) and appends
    // them. A record of an unknown code, or one cut short, ends the reading
    // with a warning: records carry no length, so nothing after it can be
    // read. With `bounded`, records past the bounds are refused; without
    // (the program's own command line), every record is taken, and counts
    // against the bounds of what comes after it.
    void append(const QByteArray& bytes, bool bounded);

    bool isEmpty() const { return m_records.empty(); }
    int size() const { return int(m_records.size()); }
    // The oldest record, taken out. The queue must not be empty.
    SessionRecord takeFirst();

    bool hasRefusedFiles() const { return m_refusedFileCount > 0; }
    // The paths of the file records (Edit, Merge, Replace) refused since the
    // last call, at most MaxNamedRefusals of them, oldest first; `count`
    // receives how many there were in all.
    QStringList takeRefusedFiles(qint64* count);
    // Logs one warning for all records refused since the last call, if any.
    void logRefusals();

private:
    struct Waiting
    {
        SessionRecord record;
        qint64 bytes = 0;
    };

    void refuse(const SessionRecord& record);

    std::deque<Waiting> m_records;
    qint64 m_bytes = 0;
    qint64 m_refusedRecords = 0;
    qint64 m_refusedFileCount = 0;
    QStringList m_refusedFiles;
};
