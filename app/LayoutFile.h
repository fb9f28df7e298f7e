#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The bytes of a window layout file: one unsigned byte G, then G bytes of
// the window's geometry record, then the main window's state record to the
// end. No magic, no version; the records are the toolkit's own, which
// checks them when they are restored.
class LayoutFile
{
public:
    // Layout files are a few kilobytes; a larger one is no layout.
    static constexpr qint64 MaxBytes = qint64(1) << 20;

    // Splits `bytes` into its two records. False, with nothing written, when
    // the length byte is missing, fewer than G bytes follow it, or the state
    // record is empty.
    static bool split(const QByteArray& bytes, QByteArray* geometry, QByteArray* state);
    // The length byte is the low byte of the geometry record's length, so a
    // record longer than 255 bytes gives a file that does not split back.
    static QByteArray join(const QByteArray& geometry, const QByteArray& state);
    // Reads and splits the file at `path`; false for a file that cannot be
    // read, is larger than MaxBytes, or does not split.
    static bool read(const QString& path, QByteArray* geometry, QByteArray* state);
};
