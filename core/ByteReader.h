#pragma once

#include <QByteArray>

// Reads little-endian values from a block of bytes, never past its end: a
// read that does not fit returns zeros (or fewer bytes) and clears ok().
// The block must outlive the reader.
class ByteReader
{
public:
    explicit ByteReader(const QByteArray& data, qint64 begin = 0, qint64 end = -1);

    bool ok() const { return m_ok; }
    qint64 position() const { return m_position; }
    qint64 remaining() const { return m_end - m_position; }

    quint16 u16();
    quint32 u32();
    qint32 i32() { return qint32(u32()); }
    // Up to length bytes (fewer when the block ends first).
    QByteArray bytes(qint64 length);
    // Moves forward by length bytes, at most to the end.
    void skip(qint64 length);

private:
    bool take(qint64 length);

    const QByteArray& m_data;
    qint64 m_position = 0;
    qint64 m_end = 0;
    bool m_ok = true;
};
