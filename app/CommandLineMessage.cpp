/*
 * Turns an argument list into one message by feeding a single SessionCommandWriter. The device
 * choice is looked up and written first; then one pass over the list tests every argument as a
 * mode switch, as a file and as a range option, with helpers that look ahead for the values
 * belonging to it. Looking ahead consumes nothing, so a value also takes its own turn in the pass.
 */
#include "app/CommandLineMessage.h"

#include "app/SessionCommandWriter.h"

#include <QDebug>
#include <QFileInfo>

#include <cmath>

namespace {

// The digit test comes first because toLongLong() alone also takes signs and surrounding blanks.
// "48000" gives 48000, while "-48000", an empty text and "9223372036854775808", one above the
// largest qint64, give 0.
qint64 startSampleOf(const QStringList& arguments, int index)
{
    if (index >= arguments.size())
        return 0;
    const QString& text = arguments.at(index);
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// The two values after a range option as whole numbers (`whole`, for a
// time range in samples) or as finite numbers; false, with a warning, when
// one of them is neither or missing.
bool rangeValues(const QStringList& arguments, int option, bool whole, double values[2])
{
    // mid() stops at the end of the list, so an option in last place gives an empty list here
    // instead of an access out of range.
    const QStringList given = arguments.mid(option + 1, 2);
    bool readable = given.size() == 2;
    for (int k = 0; k < given.size(); ++k) {
        bool ok = false;
        values[k] = whole ? double(given.at(k).toLongLong(&ok)) : given.at(k).toDouble(&ok);
        readable = readable && ok && std::isfinite(values[k]);
    }
    if (readable)
        return true;
    qWarning().noquote() << QStringLiteral("%1 is ignored: a range needs two finite numbers%2")
                                .arg((QStringList{arguments.at(option)} + given).join(QLatin1Char(' ')),
                                     whole ? QStringLiteral(" of samples") : QString());
    return false;
}

// Canonical paths, so neither a relative spelling nor a link of the program
// passes for a file to open.
bool isProgram(const QString& argument, const QString& programPath)
{
    const QString canonical = QFileInfo(argument).canonicalFilePath();
    const QString program = QFileInfo(programPath).canonicalFilePath();
    // A path that does not exist has an empty canonical form; without the first test it would
    // equal a program path that cannot be resolved either.
    return !canonical.isEmpty() && canonical == program;
}

} // namespace

QByteArray commandLineMessage(const QStringList& arguments, const QString& programPath, const QString& parentName,
                              const QString& serverName)
{
    SessionCommandWriter writer;
    const int deviceApi = arguments.indexOf(QStringLiteral("-deviceapi"));
    if (deviceApi >= 0 && deviceApi + 1 < arguments.size())
        writer.writeDeviceApi(arguments.at(deviceApi + 1));

    SessionCommand mode = SessionCommand::Edit;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const QString lower = argument.toLower();
        if (lower == QLatin1String("-replace"))
            mode = SessionCommand::Replace;
        else if (lower == QLatin1String("-merge"))
            mode = SessionCommand::Merge;
        else if (lower == QLatin1String("-edit"))
            mode = SessionCommand::Edit;

        if (!argument.isEmpty() && QFileInfo::exists(argument) && !isProgram(argument, programPath))
            writer.writeFile(mode, argument, startSampleOf(arguments, i + 1), parentName, serverName);

        const bool timeRange = lower == QLatin1String("-timerange");
        if (!timeRange && lower != QLatin1String("-freqrange"))
            continue;
        double values[2] = {0.0, 0.0};
        if (!rangeValues(arguments, i, timeRange, values))
            continue;
        // rangeValues() returned true, so both arguments exist. The texts are converted again
        // because a double holds every whole number only up to 2^53: 9007199254740993 would come
        // out as 9007199254740992.
        if (timeRange)
            writer.writeTimeRange(arguments.at(i + 1).toLongLong(), arguments.at(i + 2).toLongLong());
        else
            writer.writeFreqRange(values[0], values[1]);
    }
    return writer.message();
}
