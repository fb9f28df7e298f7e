#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The import-queue message of a command line (see SessionCommand):
// - first a DeviceApi record when "-deviceapi" (exact) has an argument after
//   its first occurrence;
// - then, for every argument in order (the program path included), compared
//   in lower case: "-edit", "-merge" and "-replace" set the mode of the file
//   arguments that follow (Edit at first); an existing file or folder other
//   than the program itself gives a file record in that mode, whose start
//   sample is the next argument when that holds only the digits 0-9 and fits
//   a qint64 (0 otherwise; the next argument still takes its own turn);
//   "-timerange" and "-freqrange" followed by two arguments give a TimeRange
//   (qint64 values) or FreqRange (double values) record, 0 for a value that
//   is no number; a value that reads as a number that is not finite ("nan",
//   "inf", "1e999") gives no record but a warning.
// `programPath` is the running executable; file paths are resolved against
// the current folder. File records carry `parentName` (or the file's name)
// and `serverName`.
QByteArray commandLineMessage(const QStringList& arguments, const QString& programPath, const QString& parentName,
                              const QString& serverName);
