#include "app/CommandLineMessage.h"

#include "app/SessionCommandWriter.h"

#include <QFileInfo>

namespace {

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

// Canonical paths, so neither a relative spelling nor a link of the program
// passes for a file to open.
bool isProgram(const QString& argument, const QString& programPath)
{
    const QString canonical = QFileInfo(argument).canonicalFilePath();
    const QString program = QFileInfo(programPath).canonicalFilePath();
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

        if (lower == QLatin1String("-timerange") && i + 2 < arguments.size())
            writer.writeTimeRange(arguments.at(i + 1).toLongLong(), arguments.at(i + 2).toLongLong());
        if (lower == QLatin1String("-freqrange") && i + 2 < arguments.size())
            writer.writeFreqRange(arguments.at(i + 1).toDouble(), arguments.at(i + 2).toDouble());
    }
    return writer.message();
}
