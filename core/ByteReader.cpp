/*
 * Walks a cursor through a clamped window of a byte block; a read past the end clears ok() for
 * good.
 */
#include "core/ByteReader.h"

#include <QtEndian>

// m_end is bounded by m_position, so that must be initialised first; an end before begin gives an
// empty window.
ByteReader::ByteReader(const QByteArray& data, qint64 begin, qint64 end)
    : m_data(data), m_position(qBound<qint64>(0, begin, data.size())),
      m_end(end < 0 ? data.size() : qBound<qint64>(m_position, end, data.size()))
{
}

bool ByteReader::take(qint64 length)
{
    if (length < 0 || length > remaining()) {
        m_ok = false;
        // Jumping to the end makes later fixed-size reads fail too, instead of decoding misaligned
        // bytes.
        m_position = m_end;
        return false;
    }
    m_position += length;
    return true;
}

quint16 ByteReader::u16()
{
    const qint64 at = m_position;
    return take(2) ? qFromLittleEndian<quint16>(m_data.constData() + at) : 0;
}

quint32 ByteReader::u32()
{
    const qint64 at = m_position;
    return take(4) ? qFromLittleEndian<quint32>(m_data.constData() + at) : 0;
}

QByteArray ByteReader::bytes(qint64 length)
{
    const qint64 at = m_position;
    const qint64 count = qBound<qint64>(0, length, remaining());
    if (count < length)
        m_ok = false;
    m_position += count;
    return m_data.mid(int(at), int(count));
}

void ByteReader::skip(qint64 length)
{
    const qint64 count = qBound<qint64>(0, length, remaining());
    if (count < length)
        m_ok = false;
    m_position += count;
}
