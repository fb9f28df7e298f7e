#pragma once

#include <QDataStream>
#include <QFile>
#include <QString>

#include <cmath>

// Writes two seconds of a 16-bit PCM WAV file at 8 kHz with two channels: a
// sine of `hz[c]` in channel c. False when it could not be written.
inline bool writeTwoSines(const QString& path, const double hz[2])
{
    constexpr int Rate = 8000;
    constexpr int Frames = 16000;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = Frames * 2 * 2;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(Rate) << quint32(Rate * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int i = 0; i < Frames; ++i) {
        for (int c = 0; c < 2; ++c)
            out << qint16(std::lround(12000.0 * std::sin(2.0 * M_PI * hz[c] * i / Rate)));
    }
    return out.status() == QDataStream::Ok;
}
