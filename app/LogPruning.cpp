/*
 * Trims a log folder by file name: entries that match the time-stamp pattern are listed in name
 * order and the first ones are removed.
 */
#include "app/LogPruning.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

bool isSessionLogName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}-\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}\\.txt$"));
    return pattern.match(fileName).hasMatch();
}

void pruneLogs(const QString& folder, int maxLogs, const QString& openLog)
{
    // Made absolute so that it compares equal to the listed entries even when the log was given by
    // a relative path.
    const QString openPath = openLog.isEmpty() ? QString() : QFileInfo(openLog).absoluteFilePath();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList others;
    bool openIsHere = false;
    for (const QFileInfo& entry : entries) {
        if (!isSessionLogName(entry.fileName()))
            continue;
        if (entry.absoluteFilePath() == openPath)
            openIsHere = true;
        else
            others.append(entry.absoluteFilePath());
    }
    // Names are time stamps, so name order is age order.
    const int keep = std::max(0, maxLogs - 1 - (openIsHere ? 1 : 0));
    // With maxLogs 10 and 12 logs including the open one, others holds 11 and keep is 8, so 3 go
    // and 9 remain. A negative excess skips the loop.
    const int excess = others.size() - keep;
    for (int i = 0; i < excess; ++i)
        QFile::remove(others.at(i));
}
