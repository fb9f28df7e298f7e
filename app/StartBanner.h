#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes the eight information lines that open a session's log: the command
// line, the session and its server name, the program and Qt versions, the
// system, the processor (thread count and the strongest instruction set of
// `cpuFeatures`), the memory, the root volume and the primary screen.
// GUI thread, after the application object exists.
void writeStartBanner(const QList<QByteArray>& rawArguments, const QString& sessionId, const QString& serverName,
                      int threadCount, quint64 cpuFeatures);
