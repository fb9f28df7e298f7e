#pragma once

#include <QFile>
#include <QString>

// Writes a small WAV file that the WAV file plug-in opens: 16-bit mono at
// 48 kHz, two samples. False when it could not be written.
inline bool writeTinyWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    static const char header[] = "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0"
                                 "data\x04\0\0\0\0\0\xff\x7f";
    return file.write(header, sizeof(header) - 1) == qint64(sizeof(header) - 1);
}
