/*
 * Turns import queue bytes into records that wait in order, keeping their byte total in step as
 * they enter and leave. A record beyond the bounds is still read in full, since only reading it
 * finds where the next one begins, but it is counted instead of kept. The first record that cannot
 * be read ends the pass. A caller must see that the queue is not empty before taking a record, and
 * fetches the refusals through calls that reset what they report.
 */
#include "app/SessionImportQueue.h"

#include "app/Logging.h"
#include "app/SessionCommand.h"

#include <QDataStream>
#include <QDebug>

namespace {

const char* const Where = "MainWindow::sessionImport";

QString problem(SessionRecordReader::Result result, qint16 code)
{
    if (result == SessionRecordReader::Result::Incomplete)
        return QStringLiteral("a record is cut short");
    // Only records with a string can be unusable under a known code; the two range records hold
    // plain numbers, which are either there or cut short.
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

} // namespace

void SessionImportQueue::append(const QByteArray& bytes, bool bounded)
{
    if (bytes.isEmpty())
        return;
    QDataStream stream(bytes);
    SessionRecordReader::setFormat(stream);
    while (!stream.atEnd()) {
        const qint64 start = stream.device()->pos();
        // A code cut short leaves the record's code at 0, which is also Edit, so the header is
        // logged only when both of its bytes were there.
        const bool codeRead = stream.device()->bytesAvailable() >= qint64(sizeof(qint16));
        SessionRecord record;
        const SessionRecordReader::Result result = SessionRecordReader::read(stream, &record);
        if (codeRead) {
            LOG_DEBUG(Where) << "header: " << record.code;
        }
        if (result != SessionRecordReader::Result::Complete) {
            qWarning().noquote() << QStringLiteral("import queue: %1; the rest of the queue is dropped")
                                        .arg(problem(result, record.code));
            break;
        }
        const qint64 size = stream.device()->pos() - start;
        // The bounds themselves are allowed: with 63 records waiting one more is taken, with 64 it
        // is refused. After a refusal for size, a smaller record further on may still fit.
        if (bounded && (int(m_records.size()) >= MaxWaitingRecords || m_bytes + size > MaxWaitingBytes)) {
            refuse(record);
            continue;
        }
        m_bytes += size;
        m_records.push_back({std::move(record), size});
    }
}

SessionRecord SessionImportQueue::takeFirst()
{
    Q_ASSERT(!m_records.empty());
    Waiting first = std::move(m_records.front());
    m_records.pop_front();
    m_bytes -= first.bytes;
    return std::move(first.record);
}

QStringList SessionImportQueue::takeRefusedFiles(qint64* count)
{
    *count = m_refusedFileCount;
    m_refusedFileCount = 0;
    QStringList files;
    files.swap(m_refusedFiles);
    return files;
}

void SessionImportQueue::logRefusals()
{
    if (m_refusedRecords == 0)
        return;
    qWarning().noquote() << QStringLiteral("import queue: %1 %2 refused; no more than %3 records or %4 bytes "
                                           "may wait at once")
                                .arg(m_refusedRecords)
                                .arg(m_refusedRecords == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                                .arg(MaxWaitingRecords)
                                .arg(MaxWaitingBytes);
    m_refusedRecords = 0;
}

void SessionImportQueue::refuse(const SessionRecord& record)
{
    ++m_refusedRecords;
    switch (SessionCommand(record.code)) {
    case SessionCommand::Edit:
    case SessionCommand::Merge:
    case SessionCommand::Replace:
        ++m_refusedFileCount;
        // The count goes on past the names: of 25 refused files the first 10 are named and the
        // count says 25.
        if (m_refusedFiles.size() < MaxNamedRefusals)
            m_refusedFiles << record.path;
        break;
    default:
        break;
    }
}
