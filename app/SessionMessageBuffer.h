#pragma once

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

// What one sender wrote on its session socket, split into the records that
// are complete and the tail that still waits for its remaining bytes.
//
// Messages carry no lengths, so only the records' own fields tell where one
// ends (see SessionRecordReader). Each sender gets a buffer of its own, so
// the tails of two senders never mix. The bytes are outside input: a record
// longer than MaxPendingBytes, or one that cannot be read in step (an
// unknown code, a damaged text), ends the sender's message; the records
// before it still pass, so no more than MaxPendingBytes ever wait. Lives as
// a child of its socket; GUI thread only.
class SessionMessageBuffer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxPendingBytes = 1 << 20;

    enum class State {
        Open,     // waiting for more bytes
        Unusable, // a record that cannot be read: the rest was dropped
        Overflow, // a record longer than MaxPendingBytes: the rest was
                  // dropped
    };

    explicit SessionMessageBuffer(QObject* parent = nullptr);

    // Adds the bytes of one read and moves every record they complete to
    // the complete bytes. Once the state is no longer Open, bytes are
    // ignored.
    State append(const QByteArray& bytes);

    // The complete records received since the last call, in order, as the
    // sender wrote them.
    QByteArray takeComplete();

    State state() const { return m_state; }
    // The bytes of a record begun but not ended.
    int pendingBytes() const { return m_pending.size(); }
    // The code of the record that could not be read (State::Unusable).
    qint16 unusableCode() const { return m_unusableCode; }

private:
    QByteArray m_pending;
    QByteArray m_complete;
    State m_state = State::Open;
    qint16 m_unusableCode = 0;
};
