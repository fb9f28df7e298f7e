#pragma once

// Builds expected bytes of the import-queue format by hand (big-endian
// integers, UTF-16BE strings with a 32-bit byte count, IEEE doubles), so the
// tests do not read the writer's output back through the writer's own means.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace StreamBytes {

template <class T>
QByteArray bigEndian(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray code(qint16 value) { return bigEndian<qint16>(value); }
inline QByteArray int64(qint64 value) { return bigEndian<qint64>(value); }

inline QByteArray real(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bigEndian<quint64>(bits);
}

inline QByteArray string(const QString& text)
{
    QByteArray bytes = bigEndian<quint32>(quint32(text.size() * 2));
    for (const QChar c : text)
        bytes += bigEndian<quint16>(c.unicode());
    return bytes;
}

inline QByteArray fileRecord(qint16 mode, const QString& path, qint64 start, const QString& parent,
                             const QString& server)
{
    return code(mode) + string(path) + int64(start) + string(parent) + string(server);
}

} // namespace StreamBytes
