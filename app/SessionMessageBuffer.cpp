/*
 * Gathers the bytes of one sender and splits off the records that are whole. An append parses the
 * pending bytes from their start, moves the complete records over and keeps the tail for the next
 * call. A state other than Open is final: the tail is dropped and later bytes are ignored, while
 * records completed before it can still be taken.
 */
#include "app/SessionMessageBuffer.h"

#include "app/SessionRecord.h"

#include <QDataStream>
#include <QIODevice>

SessionMessageBuffer::SessionMessageBuffer(QObject* parent)
    : QObject(parent)
{
}

SessionMessageBuffer::State SessionMessageBuffer::append(const QByteArray& bytes, int pendingLimit)
{
    if (m_state != State::Open || bytes.isEmpty())
        return m_state;
    m_pending.append(bytes);

    qint64 used = 0;
    {
        // The stream shares the pending bytes, so its scope ends before they are changed below.
        QDataStream stream(m_pending);
        SessionRecordReader::setFormat(stream);
        while (!stream.atEnd()) {
            stream.startTransaction();
            SessionRecord record;
            const SessionRecordReader::Result result = SessionRecordReader::read(stream, &record);
            if (result == SessionRecordReader::Result::Complete) {
                stream.commitTransaction();
                // However the bytes were split, a record beyond the limit is
                // refused alike.
                if (stream.device()->pos() - used > MaxPendingBytes) {
                    m_state = State::Overflow;
                    break;
                }
                used = stream.device()->pos();
                continue;
            }
            if (result == SessionRecordReader::Result::Incomplete) {
                stream.rollbackTransaction();
            } else {
                stream.abortTransaction();
                m_state = State::Unusable;
                m_unusableCode = record.code;
            }
            break;
        }
    }
    // `used` ends after the last accepted record, so an overlong one, though read completely, is
    // not passed on.
    m_complete.append(m_pending.constData(), int(used));
    m_pending.remove(0, int(used));
    if (m_state != State::Open) {
        m_pending.clear();
    } else if (m_pending.size() > MaxPendingBytes) {
        m_state = State::Overflow;
        m_pending.clear();
    } else if (m_pending.size() > pendingLimit) {
        m_state = State::Crowded;
        m_pending.clear();
    }
    return m_state;
}

QByteArray SessionMessageBuffer::takeComplete()
{
    QByteArray complete;
    complete.swap(m_complete);
    return complete;
}
