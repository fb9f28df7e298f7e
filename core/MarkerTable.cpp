#include "core/MarkerTable.h"

#include "core/Convert.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace {

const QChar Tab = QLatin1Char('\t');

QString flattened(QString name)
{
    for (QChar& c : name) {
        if (c == Tab || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return name;
}

QString translated(const char* text)
{
    return QCoreApplication::translate("DataManager", text);
}

} // namespace

QString MarkerTable::header()
{
    return QStringLiteral("Name\tStart\tDuration");
}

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

MarkerTable::Entry MarkerTable::parseLine(const QString& line, const Convert& clock)
{
    const QStringList fields = line.split(Tab, Qt::KeepEmptyParts);
    Entry entry;
    entry.name = fields.value(0);
    entry.start = double(clock.timeFromText(fields.value(1)));
    entry.duration = double(clock.timeFromText(fields.value(2)));
    entry.freq = readNumber(fields.value(3));
    entry.range = readNumber(fields.value(4));
    return entry;
}

bool MarkerTable::write(const QString& path, const QList<Entry>& entries, bool spectral, const Convert& clock,
                        QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = translated("Cannot create the file \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << header() << '\n';
    for (const Entry& entry : entries)
        stream << formatLine(entry, spectral, clock) << '\n';
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        if (error)
            *error = translated("Cannot write the file \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool MarkerTable::read(const QString& path, const Convert& clock, QList<Entry>* entries, QString* error)
{
    Q_ASSERT(entries);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = translated("Cannot open the file \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream.readLine();
    QList<Entry> read;
    while (!stream.atEnd())
        read.append(parseLine(stream.readLine(), clock));
    if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
        if (error)
            *error = translated("Cannot read the file \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    entries->append(read);
    return true;
}
