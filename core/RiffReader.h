#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// One chunk of a RIFF file as its header states it, with the part of its
// data that the file really holds.
struct RiffChunk
{
    QByteArray id;        // four bytes, as stored
    quint32 size = 0;     // declared data size
    qint64 offset = 0;    // file position of the data
    qint64 available = 0; // data bytes present: size clamped to the end of the file

    bool isTruncated() const { return available < qint64(size); }
};

// Walks the top-level chunks of a RIFF/WAVE file read from outside. Every
// size is checked against what remains of the file: a chunk that runs past
// the end is clamped to it and ends the walk, so nothing read here is ever
// larger than the file. Odd-sized chunks are followed by a pad byte, which
// the walk skips. Not thread-safe; one reader per thread.
class RiffReader
{
public:
    explicit RiffReader(const QString& path);

    // Opens the file and checks the "RIFF" id and the "WAVE" form type
    // (compared exactly). On failure errorString() says why.
    bool open();
    QString errorString() const { return m_error; }
    qint64 fileSize() const { return m_fileSize; }

    // Reads the next chunk header and moves the walk past that chunk.
    // False at the end of the file (less than a header left) or on a read error.
    bool nextChunk(RiffChunk* chunk);

    // The chunk's available data (at most available bytes); empty on a read error.
    QByteArray readData(const RiffChunk& chunk);

    // Reads up to length bytes at position into destination; the count read, -1 on error.
    qint64 readAt(qint64 position, char* destination, qint64 length);

private:
    QFile m_file;
    QString m_error;
    qint64 m_fileSize = 0;
    qint64 m_next = 12; // walk position: after "RIFF", its size and "WAVE"
};
