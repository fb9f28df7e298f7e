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
//   (two qint64 values, written as whole numbers) or FreqRange (two finite
//   double values) record; a value that is no such number ("abc", "1.5" for
//   a time, "nan", "inf", "1e999"), or fewer than two arguments after the
//   option, give no record but a warning. The window
//   fits what it receives to the project.
// `programPath` is the running executable; file paths are resolved against
// the current folder. File records carry `parentName` (or the file's name)
// and `serverName`.
QByteArray commandLineMessage(const QStringList& arguments, const QString& programPath, const QString& parentName,
                              const QString& serverName);
