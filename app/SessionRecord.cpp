/*
 * Decodes one record: the code first, then the fields which that code calls for, in the order they
 * were written. Failures travel in the stream's status, and the result is derived from it at the
 * end: corrupt data makes the record unusable, another failure means that bytes are missing.
 * Strings are decoded by hand so that their length can be checked before room is made for them.
 */
#include "app/SessionRecord.h"

#include <QDataStream>
#include <QIODevice>

void SessionRecordReader::setFormat(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_5_9);
    stream.setByteOrder(QDataStream::BigEndian);
}

bool SessionRecordReader::readString(QDataStream& stream, QString* text)
{
    quint32 byteCount = 0;
    stream >> byteCount;
    if (stream.status() != QDataStream::Ok)
        return false;
    // The mark of a null string, with no bytes after it. It must be tested before the parity,
    // because the mark itself is odd.
    if (byteCount == 0xFFFFFFFFu) {
        *text = QString();
        return true;
    }
    if (byteCount % 2 != 0) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    // The stream itself would reserve room for a count that the bytes do not
    // hold; this one only takes what is there.
    if (qint64(byteCount) > stream.device()->bytesAvailable()) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    QByteArray bytes(int(byteCount), Qt::Uninitialized);
    if (stream.readRawData(bytes.data(), int(byteCount)) != int(byteCount)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    QString result(int(byteCount / 2), Qt::Uninitialized);
    const auto* units = reinterpret_cast<const uchar*>(bytes.constData());
    // Two bytes make one UTF-16 unit, the high one first: 0x00 0x41 becomes 0x0041, the letter A.
    for (int i = 0; i < result.size(); ++i)
        result[i] = QChar(ushort((units[2 * i] << 8) | units[2 * i + 1]));
    *text = result;
    return true;
}

SessionRecordReader::Result SessionRecordReader::read(QDataStream& stream, SessionRecord* record)
{
    *record = SessionRecord();
    stream >> record->code;
    bool ok = stream.status() == QDataStream::Ok;
    if (ok) {
        switch (SessionCommand(record->code)) {
        case SessionCommand::Edit:
        case SessionCommand::Merge:
        case SessionCommand::Replace:
            ok = readString(stream, &record->path);
            if (ok) {
                stream >> record->startSample;
                ok = stream.status() == QDataStream::Ok && readString(stream, &record->parent)
                     && readString(stream, &record->server);
            }
            break;
        case SessionCommand::DeviceApi:
            ok = readString(stream, &record->api);
            break;
        case SessionCommand::TimeRange:
            // The stream keeps its first error, so one check after both reads covers them.
            stream >> record->timeStart >> record->timeLength;
            ok = stream.status() == QDataStream::Ok;
            break;
        case SessionCommand::FreqRange:
            stream >> record->freqStart >> record->freqExtent;
            ok = stream.status() == QDataStream::Ok;
            break;
        default:
            // Without a known code the length of the record is unknown too, so more bytes would
            // not help.
            stream.setStatus(QDataStream::ReadCorruptData);
            ok = false;
            break;
        }
    }
    if (ok)
        return Result::Complete;
    return stream.status() == QDataStream::ReadCorruptData ? Result::Unusable : Result::Incomplete;
}
