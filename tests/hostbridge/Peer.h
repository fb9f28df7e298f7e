#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// A child process of the host bridge's test drivers, spoken to in lines on
// its standard input and output. Its standard error is passed through.
class Peer
{
public:
    // How long any wait for the child may take: generous, for loaded machines.
    static constexpr int kWaitMs = 30000;

    Peer(const QString& program, const QStringList& arguments,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // Sends "quit" and waits for the child to end (killing it after kWaitMs).
    ~Peer();

    bool isRunning();
    void send(const QString& line);

    // The first line, lines kept back included, that is wanted; the lines
    // passed over are kept back. Null after the time-out or when the process
    // ended without it.
    QString await(const std::function<bool(const QString&)>& wanted);
    QString await(const QString& prefix);

    // The next answer, passing over a serving device's delivery notes.
    QString answer();

    // Every answer up to and including the first that begins with prefix.
    QStringList linesUntil(const QString& prefix);

private:
    QProcess m_process;
    QStringList m_backlog;
};
