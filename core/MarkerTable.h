#pragma once

#include <QList>
#include <QString>

class Convert;

// The marker list file ("TXT/CSV (*.csv)"): UTF-8 text, a header line
// "Name\tStart\tDuration", then one marker a line with its fields separated
// by single tabs and no quoting:
//   name, start, duration                    (time markers)
//   name, start, duration, frequency, range  (spectral markers)
// Start and duration are clock texts "HH:mm:ss.zzz" (hours do not wrap,
// "-" before a negative value); frequency and range are numbers in Hz with up
// to six significant digits. The spectral file carries the same three-name
// header.
//
// The clock converter passed in must use the Decimal time unit and be bound
// to the project's format and transform; without a usable format the clock
// texts are empty and read as 0. GUI thread (the converter's texts are).
class MarkerTable
{
public:
    struct Entry
    {
        QString name;
        double start = 0.0;    // samples
        double duration = 0.0; // samples
        double freq = 0.0;     // Hz, spectral markers only
        double range = 0.0;    // Hz, spectral markers only
    };

    static QString header();

    // One line without its line end. Tabs and line breaks in the name are
    // written as blanks, since they would split the marker.
    static QString formatLine(const Entry& entry, bool spectral, const Convert& clock);
    // Never fails: missing fields and fields that do not read as clock texts
    // or numbers count 0, and a line without tabs is a name alone.
    static Entry parseLine(const QString& line, const Convert& clock);

    // The general form with up to six significant digits, point as decimal
    // separator ("1234.57", "1e+07").
    static QString formatNumber(double value);
    // A decimal number; 0 when the text is not a finite number.
    static double readNumber(const QString& text);

    // Replaces the file only once everything was written; on failure the old
    // file stays and `error` (when given) says why.
    static bool write(const QString& path, const QList<Entry>& entries, bool spectral, const Convert& clock,
                      QString* error = nullptr);
    // Skips the first line whatever it holds and appends every further line,
    // parsed, to `entries`. False with `error` when the file cannot be opened
    // or read; `entries` is then left unchanged.
    static bool read(const QString& path, const Convert& clock, QList<Entry>* entries, QString* error = nullptr);
};
