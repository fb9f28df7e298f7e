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
// longer than MaxPendingBytes, a record begun that would take more than
// the limit its reader gives (what the other senders leave of
// MaxPendingBytesInTotal), or one that cannot be read in step (an unknown
// code, a damaged text), ends the sender's message; the records before it
// still pass, so no more than that limit ever waits. Lives as a child of
// its socket; GUI thread only.
//
// The reader also keeps at most MaxConnections senders at once and lets
// each socket hold at most ReadChunkBytes unread, so that all senders
// together hold no more than MaxConnections x ReadChunkBytes +
// MaxPendingBytesInTotal.
class SessionMessageBuffer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxPendingBytes = 1 << 20;
    static constexpr int MaxPendingBytesInTotal = 8 * MaxPendingBytes;
    static constexpr int MaxConnections = 64;
    static constexpr int ReadChunkBytes = 64 * 1024;

    enum class State {
        Open,     // waiting for more bytes
        Unusable, // a record that cannot be read: the rest was dropped
        Overflow, // a record longer than MaxPendingBytes: the rest was
                  // dropped
        Crowded,  // a record begun beyond the limit of its append (what
                  // the other senders left): the rest was dropped
    };

    explicit SessionMessageBuffer(QObject* parent = nullptr);

    // Adds the bytes of one read and moves every record they complete to
    // the complete bytes; the record begun may then hold at most
    // `pendingLimit` bytes (at most MaxPendingBytes count). Once the state
    // is no longer Open, bytes are ignored.
    State append(const QByteArray& bytes, int pendingLimit = MaxPendingBytes);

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
