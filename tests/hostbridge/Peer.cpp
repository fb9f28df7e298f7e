/*
 * Starts a child process and exchanges lines with it, matching answers by content rather than by
 * position. Lines read but not wanted stay in a shared backlog, which await searches oldest first,
 * so answers may be picked up out of order. The other reading methods build on await, and each
 * call to it has its own time limit.
 */
#include "tests/hostbridge/Peer.h"

#include <QElapsedTimer>

Peer::Peer(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
}

Peer::~Peer()
{
    if (m_process.state() != QProcess::NotRunning) {
        send("quit");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWaitMs))
            m_process.kill();
        // Collects the child after a kill; returns at once when it has already ended.
        m_process.waitForFinished(kWaitMs);
    }
}

bool Peer::isRunning()
{
    return m_process.waitForStarted(kWaitMs);
}

void Peer::send(const QString& line)
{
    m_process.write((line + '\n').toUtf8());
}

QString Peer::await(const std::function<bool(const QString&)>& wanted)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        while (m_process.canReadLine())
            m_backlog << QString::fromUtf8(m_process.readLine()).trimmed();
        for (int i = 0; i < m_backlog.size(); ++i) {
            if (wanted(m_backlog[i]))
                return m_backlog.takeAt(i);
        }
        // One budget for the whole wait, so a stream of unwanted lines can't extend it.
        const qint64 left = kWaitMs - clock.elapsed();
        if (left <= 0 || !m_process.waitForReadyRead(int(left)))
            return QString();
    }
}

QString Peer::await(const QString& prefix)
{
    return await([&](const QString& line) { return line.startsWith(prefix); });
}

QString Peer::answer()
{
    return await([](const QString& line) { return !line.startsWith("delivered"); });
}

QStringList Peer::linesUntil(const QString& prefix)
{
    QStringList lines;
    for (;;) {
        const QString line = answer();
        // A time-out ends the list early, so its last line may lack the prefix.
        if (line.isNull())
            return lines;
        lines << line;
        if (line.startsWith(prefix))
            return lines;
    }
}
