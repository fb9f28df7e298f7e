/*
 * Tests the guard in two ways. In its own process it installs and removes the guard and reads back
 * the signal handlers. For a real crash it listens on a local server, puts the server's name in
 * the environment and starts a copy of itself that crashes; the program started by the guard
 * inherits that name, connects and sends back its arguments. The exit code, the standard error and
 * this report together show what the guard did.
 */
#include "platform/CrashGuard.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <cstring>

// The crash guard: which handlers it installs and takes away, and what a
// crash under it does, seen from outside in a crashing copy of this program.
//
// The executable plays three parts: the test; "-crashchild <signal> <message>"
// installs the guard (restarting this executable) and crashes; and
// "-criticalerror ..." is that restart, which reports its arguments to the
// test's local server named in KORVANE_CRASH_SERVER.
namespace {

const char* const ServerVariable = "KORVANE_CRASH_SERVER";

// The return values show where the child failed: 3 when the guard was refused, 4 when the raised
// signal came back. The test expects 1, so neither can pass for a handled crash.
int crashChild(const char* program, int signal, const char* message)
{
    CrashRestart restart;
    restart.program = program;
    restart.message = message;
    restart.logPrefix = "CRITICAL\t";
    if (!installCrashGuard(restart))
        return 3;
    if (signal == SIGABRT)
        std::abort();
    std::raise(signal);
    return 4;
}

int reportRestart(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(qgetenv(ServerVariable)));
    if (!socket.waitForConnected(10000))
        return 5;
    for (int i = 1; i < argc; ++i) {
        socket.write(argv[i]);
        socket.write("\n");
    }
    // No event loop runs here, so the wait is what gets pending bytes out before the process ends.
    // It is skipped when the socket has already closed.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(10000);
    return 0;
}

bool hasHandler(int signal, void (*handler)(int))
{
    // A null new action makes sigaction() report the current handler without changing it.
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == handler;
}

} // namespace

class TestCrashGuard : public QObject
{
    Q_OBJECT

private slots:
    void installedAndRemoved()
    {
        CrashRestart restart;
        restart.program = "/nonexistent/program";
        restart.message = "browsing";
        QVERIFY(installCrashGuard(restart));
        for (int i = 0; i < CrashGuardSignalCount; ++i)
            QVERIFY(hasHandler(crashGuardSignals()[i], &criticalSignalHandler));
        removeCrashGuard();
        for (int i = 0; i < CrashGuardSignalCount; ++i)
            QVERIFY(hasHandler(crashGuardSignals()[i], SIG_DFL));
    }

    void guardsTheThreeSignalsBySymbol()
    {
        QCOMPARE(crashGuardSignals()[0], SIGSEGV);
        QCOMPARE(crashGuardSignals()[1], SIGILL);
        QCOMPARE(crashGuardSignals()[2], SIGABRT);
    }

    void noProgramNoGuard()
    {
        // Needs SIGSEGV at SIG_DFL beforehand, which installedAndRemoved() leaves behind; QtTest
        // runs the slots in the order of declaration.
        QVERIFY(!installCrashGuard(CrashRestart()));
        QVERIFY(hasHandler(SIGSEGV, SIG_DFL));
    }

    void crashLogsAndRestarts_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("segmentation fault") << int(SIGSEGV);
        QTest::newRow("illegal instruction") << int(SIGILL);
        QTest::newRow("abort") << int(SIGABRT);
    }

    void crashLogsAndRestarts()
    {
        QFETCH(int, signal);
        QLocalServer server;
        // Process id and signal keep the names of parallel runs and of the rows apart: process
        // 4321 with signal 11 gives "korvane-crashguard-4321-11".
        const QString name =
            QStringLiteral("korvane-crashguard-%1-%2").arg(QCoreApplication::applicationPid()).arg(signal);
        QVERIFY(server.listen(name));
        QSignalSpy connected(&server, &QLocalServer::newConnection);

        const QString message = QStringLiteral("A critical error happened<br/>in a dialog");
        QProcess crashing;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(ServerVariable, server.fullServerName());
        crashing.setProcessEnvironment(environment);
        crashing.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("-crashchild"), QString::number(signal), message});
        QVERIFY(crashing.waitForFinished(20000));
        QCOMPARE(crashing.exitStatus(), QProcess::NormalExit);
        QCOMPARE(crashing.exitCode(), 1);
        const QByteArray line = "CRITICAL\tcode " + QByteArray::number(signal) + ": " + message.toUtf8() + "\n";
        QVERIFY2(crashing.readAllStandardError().contains(line), line.constData());

        // The connection may have arrived before this line, and wait() would then miss it, so
        // pending connections are checked first.
        QVERIFY(server.hasPendingConnections() || connected.wait(20000));
        QLocalSocket* restarted = server.nextPendingConnection();
        QVERIFY(restarted);
        // The report ends when the restarted program disconnects.
        while (restarted->state() == QLocalSocket::ConnectedState && restarted->waitForReadyRead(20000)) {
        }
        const QByteArray arguments = restarted->readAll();
        QCOMPARE(arguments, "-criticalerror\n" + QByteArray::number(signal) + "\n" + message.toUtf8() + "\n");
    }
};

int main(int argc, char** argv)
{
    // Both child parts are chosen before QtTest sees the arguments, which it would reject as
    // unknown options.
    if (argc == 4 && std::strcmp(argv[1], "-crashchild") == 0)
        return crashChild(argv[0], std::atoi(argv[2]), argv[3]);
    if (argc > 1 && std::strcmp(argv[1], "-criticalerror") == 0)
        return reportRestart(argc, argv);
    QCoreApplication application(argc, argv);
    TestCrashGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashguard.moc"
