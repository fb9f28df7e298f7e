/*
 * Turns markers into tab-separated lines and back, with the clock converter translating between
 * samples and time texts. Writing flattens each name, formats line by line into a QSaveFile and
 * commits at the end. Reading loads the bytes up to a size limit, parses them line by line into a
 * list of its own and hands that over only after the last line, so a refusal halfway adds nothing.
 */
#include "core/MarkerTable.h"

#include "core/Convert.h"
#include "core/SaveFileCommit.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace {

const QChar Tab = QLatin1Char('\t');

// Replaces character by character, so the length stays the same and a "\r\n" pair becomes two
// blanks.
QString flattened(QString name)
{
    for (QChar& c : name) {
        if (c == Tab || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return name;
}

// The context name is part of the lookup key: changing it, or a text passed in, loses the existing
// translation.
QString translated(const char* text)
{
    return QCoreApplication::translate("DataManager", text);
}

} // namespace

QString MarkerTable::header()
{
    return QStringLiteral("Name\tStart\tDuration");
}

// Digits past the sixth are lost on a round trip: 1234567 is written as "1.23457e+06" and reads
// back as 1234570.
QString MarkerTable::formatNumber(double value)
{
    return QString::number(value, 'g', 6);
}

double MarkerTable::readNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString MarkerTable::formatLine(const Entry& entry, bool spectral, const Convert& clock)
{
    QStringList fields{flattened(entry.name), clock.timeText(entry.start), clock.timeText(entry.duration)};
    if (spectral)
        fields << formatNumber(entry.freq) << formatNumber(entry.range);
    return fields.join(Tab);
}

std::optional<MarkerTable::Entry> MarkerTable::parseLine(const QString& line, const Convert& clock)
{
    // Empty parts are kept so that a line with an empty name still has its start at index 1.
    // value() gives an empty string past the end, so short lines need no length check.
    const QStringList fields = line.split(Tab, Qt::KeepEmptyParts);
    const std::optional<qint64> start = clock.timeFromText(fields.value(1));
    const std::optional<qint64> duration = clock.timeFromText(fields.value(2));
    if (!start || !duration)
        return std::nullopt;
    Entry entry;
    entry.name = fields.value(0);
    entry.start = double(*start);
    entry.duration = double(*duration);
    entry.freq = readNumber(fields.value(3));
    entry.range = readNumber(fields.value(4));
    return entry;
}

bool MarkerTable::write(const QString& path, const QList<Entry>& entries, bool spectral, const Convert& clock,
                        QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
        // taken for a placeholder.
        if (error)
            *error = translated("Cannot create the file \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << header() << '\n';
    for (const Entry& entry : entries)
        stream << formatLine(entry, spectral, clock) << '\n';
    // The stream buffers text of its own, which must reach the file before the status is tested
    // and the file committed.
    stream.flush();
    // Taken before the commit, so that a stream failure, which skips the commit, still has a
    // reason to report.
    QString reason = file.errorString();
    if (stream.status() != QTextStream::Ok || !commitSaveFile(file, &reason)) {
        if (error)
            *error = translated("Cannot write the file \"%1\": %2").arg(path, reason);
        return false;
    }
    return true;
}

bool MarkerTable::read(const QString& path, const Convert& clock, QList<Entry>* entries, QString* error)
{
    Q_ASSERT(entries);
    const auto refuse = [&](const QString& reason) {
        if (error)
            *error = translated("Cannot read the file \"%1\": %2").arg(path, reason);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = translated("Cannot open the file \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    // One byte past the limit tells a file that is too large, whatever its
    // reported size (a device or a pipe reports none).
    const QByteArray content = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());
    // The shift by 20 turns bytes into units of 1048576 for the message.
    if (content.size() > MaxFileBytes)
        return refuse(translated("the file is larger than %1 MB").arg(MaxFileBytes >> 20));

    QTextStream stream(content);
    stream.setCodec("UTF-8");
    stream.readLine();
    QList<Entry> read;
    int lineNumber = 1;
    while (!stream.atEnd()) {
        ++lineNumber;
        // Tested before the row is parsed: exactly MaxRows rows pass, and one more refuses the
        // file.
        if (read.size() == MaxRows)
            return refuse(translated("the file holds more than %1 markers").arg(MaxRows));
        const std::optional<Entry> entry = parseLine(stream.readLine(), clock);
        if (!entry)
            return refuse(translated("line %1 holds a time out of range").arg(lineNumber));
        read.append(*entry);
    }
    entries->append(read);
    return true;
}
