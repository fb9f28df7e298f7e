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
    int refused = 0;
    while (!stream.atEnd()) {
        const qint64 start = stream.device()->pos();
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
        if (bounded && (int(m_records.size()) >= MaxWaitingRecords || m_bytes + size > MaxWaitingBytes)) {
            ++refused;
            continue;
        }
        m_bytes += size;
        m_records.push_back({std::move(record), size});
    }
    if (refused > 0)
        qWarning().noquote() << QStringLiteral("import queue: %1 more records refused while %2 wait for the record running")
                                    .arg(refused)
                                    .arg(m_records.size());
}

SessionRecord SessionImportQueue::takeFirst()
{
    Q_ASSERT(!m_records.empty());
    Waiting first = std::move(m_records.front());
    m_records.pop_front();
    m_bytes -= first.bytes;
    return std::move(first.record);
}
