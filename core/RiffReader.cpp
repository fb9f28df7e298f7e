/*
 * Reads a RIFF/WAVE file by position. open() must succeed first; nextChunk() then seeks to its own
 * stored walk position each time, so readData() and readAt() may move the file cursor between
 * calls without disturbing the walk.
 */
#include "core/RiffReader.h"

#include <QtEndian>

RiffReader::RiffReader(const QString& path) : m_file(path)
{
}

bool RiffReader::open()
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open: %1").arg(m_file.errorString());
        return false;
    }
    m_fileSize = m_file.size();
    const QByteArray header = m_file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE") {
        m_error = QStringLiteral("not a RIFF/WAVE file");
        return false;
    }
    m_next = 12;
    return true;
}

bool RiffReader::nextChunk(RiffChunk* chunk)
{
    if (m_fileSize - m_next < 8 || !m_file.seek(m_next))
        return false;
    const QByteArray header = m_file.read(8);
    if (header.size() < 8)
        return false;
    chunk->id = header.left(4);
    chunk->size = qFromLittleEndian<quint32>(header.constData() + 4);
    chunk->offset = m_next + 8;
    // At least 8 bytes were left before the header, so this cannot go negative.
    chunk->available = qMin(qint64(chunk->size), m_fileSize - chunk->offset);
    // Widened to 64 bits before adding, so a size near the quint32 limit cannot wrap. A 5-byte
    // chunk with data at 20 puts the next header at 26.
    m_next = chunk->offset + qint64(chunk->size) + (chunk->size & 1);
    return true;
}

QByteArray RiffReader::readData(const RiffChunk& chunk)
{
    if (chunk.available <= 0 || !m_file.seek(chunk.offset))
        return QByteArray();
    const QByteArray data = m_file.read(chunk.available);
    return data.size() == chunk.available ? data : QByteArray();
}

qint64 RiffReader::readAt(qint64 position, char* destination, qint64 length)
{
    if (!m_file.seek(position))
        return -1;
    return m_file.read(destination, length);
}
