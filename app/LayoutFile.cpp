/*
 * Packs two byte records into one array behind a one-byte length and takes them apart again.
 * Reading a file only adds a size limit before the same split, so its bytes pass the same checks
 * as an array in memory.
 */
#include "app/LayoutFile.h"

#include <QFile>

bool LayoutFile::split(const QByteArray& bytes, QByteArray* geometry, QByteArray* state)
{
    if (bytes.isEmpty())
        return false;
    // Without quint8 a signed char would turn the byte 0xC8 into -56 instead of 200.
    const int geometryLength = quint8(bytes.at(0));
    if (bytes.size() - 1 < geometryLength)
        return false;
    const int stateStart = 1 + geometryLength;
    if (bytes.size() == stateStart)
        return false;
    *geometry = bytes.mid(1, geometryLength);
    *state = bytes.mid(stateStart);
    return true;
}

QByteArray LayoutFile::join(const QByteArray& geometry, const QByteArray& state)
{
    QByteArray bytes;
    bytes.reserve(1 + geometry.size() + state.size());
    bytes.append(char(quint8(geometry.size() & 0xff)));
    bytes.append(geometry);
    bytes.append(state);
    return bytes;
}

bool LayoutFile::read(const QString& path, QByteArray* geometry, QByteArray* state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The size is checked before anything is read: a chosen file may be huge.
    if (file.size() > MaxBytes)
        return false;
    // Asks for one byte above the limit, so a file that grew after the size check is still
    // noticed.
    const QByteArray bytes = file.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        return false;
    return split(bytes, geometry, state);
}
