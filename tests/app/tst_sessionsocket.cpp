#include "app/MainWindow.h"

#include "app/SessionCommandWriter.h"
#include "app/SessionImportQueue.h"
#include "app/SessionMessageBuffer.h"
#include "app/SessionServer.h"
#include "core/SessionFolder.h"
#include "tests/app/StreamBytes.h"
#include "tests/app/WindowTestSupport.h"
#include "widgets/Prompt.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace WindowTestSupport;

namespace {

QByteArray record(const QString& path)
{
    return StreamBytes::fileRecord(0, path, 0, QStringLiteral("Host"), QString());
}

// A listening socket of the raw system calls, for peers that misbehave.
int rawListener(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    qstrncpy(address.sun_path, native.constData(), sizeof(address.sun_path));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0)
        return -1;
    return fd;
}

// Sends each message on a connection of its own, one after the other, over
// the raw system calls: a connect waits while the server's queue is full.
// Returns how many were sent whole.
int sendEach(const QString& path, const QList<QByteArray>& messages)
{
    int sent = 0;
    for (const QByteArray& message : messages) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::write(fd, message.constData(), size_t(message.size())) == message.size())
            ++sent;
        if (fd >= 0)
            ::close(fd);
    }
    return sent;
}

// Answers the window's boxes in place of a person and records them: the
// first box stays open until `releaseFirst` holds, the others close at once.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(std::function<bool()> releaseFirst)
    {
        Prompt::setResponder([this, releaseFirst](const Prompt::Request& request) {
            titles << request.title;
            texts << request.text;
            mostOpen = std::max(mostOpen, ++open);
            const bool first = titles.size() == 1;
            QEventLoop box;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, &box, [&] {
                if (!first || releaseFirst())
                    box.quit();
            });
            answer.start(first ? 5 : 0);
            QTimer::singleShot(60000, &box, &QEventLoop::quit);
            box.exec();
            --open;
            return QMessageBox::Ok;
        });
    }
    ~BoxAnswerer() { Prompt::setResponder({}); }

    QStringList titles;
    QStringList texts;
    int open = 0;
    int mostOpen = 0;
};

// Restores an environment variable when it goes.
class EnvironmentScope
{
public:
    EnvironmentScope(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// The running instance's side of second starts: the window takes the
// session server's connections and runs the records each sender completes,
// over real local sockets.
class TestSessionSocket : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PluginTree> m_tree;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_parsed;

    QString socketPath() const { return m_folder->filePath(QStringLiteral("kvp5srv")); }

    void startInstance()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->projectHooks().parse = [this](const QString& path, qint64, int, const QString&, const QString&) {
            m_parsed << path;
            return true;
        };
        m_window->attachSessionServer(m_server.get());
    }

    std::unique_ptr<QLocalSocket> connectClient()
    {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(socketPath());
        if (!client->waitForConnected(5000))
            return nullptr;
        return client;
    }

    // The bytes waiting in the instance's buffers of its connections.
    int pendingBytes() const
    {
        int pending = 0;
        for (const SessionMessageBuffer* buffer : m_server->findChildren<SessionMessageBuffer*>())
            pending += buffer->pendingBytes();
        return pending;
    }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void init()
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        m_folder = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<QLocalServer>();
        QVERIFY(SessionServer::listen(m_server.get(), socketPath()));
        m_parsed.clear();
    }

    void cleanup()
    {
        SessionServer::setPeerUidReader({});
        m_window.reset();
        m_server.reset();
    }

    void readerOverSockets_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QStringList>("parsed");
        QTest::addColumn<QString>("warning");
        const QByteArray a = record("/a.wav");
        const QByteArray b = record("/b.wav");
        QTest::newRow("two records in one write") << QList<QByteArray>{a + b} << QStringList{"/a.wav", "/b.wav"}
                                                  << QString();
        QTest::newRow("one record over three writes")
            << QList<QByteArray>{a.left(1), a.mid(1, 8), a.mid(9)} << QStringList{"/a.wav"} << QString();
        QTest::newRow("an unknown code after a record")
            << QList<QByteArray>{a + StreamBytes::code(99) + b} << QStringList{"/a.wav"}
            << "session socket: unknown or damaged record of code 99; the rest of the message is dropped";
        QTest::newRow("a truncated tail, then the end")
            << QList<QByteArray>{a + b.left(11)} << QStringList{"/a.wav"}
            << "session socket: the message ends inside a record; its 11 bytes are dropped";
        const QString longPath = "/" + QString(SessionMessageBuffer::MaxPendingBytes / 2, QLatin1Char('x'));
        QTest::newRow("a record over 1 MiB") << QList<QByteArray>{a + record(longPath)} << QStringList{"/a.wav"}
                                             << QString("session socket: a record longer than 1048576 bytes; "
                                                        "the rest of the message is dropped");
    }

    void readerOverSockets()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QStringList, parsed);
        QFETCH(QString, warning);
        startInstance();
        QSignalSpy finished(m_window.get(), &MainWindow::sessionSocketFinished);
        LogCapture log;
        std::unique_ptr<QLocalSocket> client = connectClient();
        QVERIFY(client);
        int sent = 0;
        for (int i = 0; i < writes.size(); ++i) {
            client->write(writes.at(i));
            client->waitForBytesWritten(5000);
            sent += writes.at(i).size();
            // Each write arrives on its own before the next is sent.
            if (i + 1 < writes.size())
                QTRY_COMPARE(pendingBytes(), sent);
        }
        client->disconnectFromServer();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(m_parsed, parsed);
        QCOMPARE(log.linesStartingWith("session socket: "), warning.isEmpty() ? QStringList() : QStringList{warning});
        QVERIFY(QCoreApplication::instance()->property("importqueue").toByteArray().isEmpty());
    }

    // Tails of two senders wait apart, each for its own rest.
    void sendersInterleave()
    {
        startInstance();
        const QByteArray a = record("/a.wav");
        const QByteArray b = record("/b.wav");
        std::unique_ptr<QLocalSocket> first = connectClient();
        std::unique_ptr<QLocalSocket> second = connectClient();
        QVERIFY(first && second);
        first->write(a.left(7));
        first->flush();
        QTRY_COMPARE(pendingBytes(), 7);
        second->write(b.left(9));
        second->flush();
        QTRY_COMPARE(pendingBytes(), 16);
        first->write(a.mid(7));
        first->flush();
        QTRY_COMPARE(m_parsed, QStringList{"/a.wav"});
        QCOMPARE(pendingBytes(), 9);
        second->write(b.mid(9));
        second->flush();
        QTRY_COMPARE(m_parsed.size(), 2);
        QCOMPARE(m_parsed, QStringList({"/a.wav", "/b.wav"}));
    }

    // Records begun on all connections together wait in a bounded number of
    // bytes: the sender whose tail would pass it is closed, the others wait
    // on and still complete.
    void pendingBytesOfAllSendersAreBounded()
    {
        startInstance();
        QSignalSpy finished(m_window.get(), &MainWindow::sessionSocketFinished);
        LogCapture log;
        // Just under 1 MiB each: eight fit into the total, a ninth does not.
        const QByteArray big = record("/" + QString(500000, QLatin1Char('x')));
        const QByteArray begun = big.left(big.size() - 10);
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        for (int i = 0; i < 9; ++i) {
            clients.push_back(connectClient());
            QVERIFY(clients.back());
            clients.back()->write(begun);
            QVERIFY(clients.back()->waitForBytesWritten(5000) || clients.back()->bytesToWrite() == 0);
            if (i < 8)
                QTRY_COMPARE(pendingBytes(), (i + 1) * begun.size());
        }
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(pendingBytes(), 8 * begun.size());
        QVERIFY(pendingBytes() <= SessionMessageBuffer::MaxPendingBytesInTotal);
        QCOMPARE(log.linesStartingWith("session socket: "),
                 QStringList{"session socket: the records begun on all connections would hold more than 8388608 "
                             "bytes; the rest of this message is dropped"});
        QTRY_COMPARE(clients.back()->state(), QLocalSocket::UnconnectedState);
        clients.front()->write(big.right(10));
        clients.front()->flush();
        QTRY_COMPARE(m_parsed.size(), 1);
        QCOMPARE(pendingBytes(), 7 * begun.size());
    }

    // No more connections than the limit are read at once; those beyond it
    // are closed unread, with one line for them all, and once one ends, a
    // new one is read again.
    void connectionsBeyondTheLimitAreClosed()
    {
        startInstance();
        QSignalSpy finished(m_window.get(), &MainWindow::sessionSocketFinished);
        LogCapture log;
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        // Each taken before the next, as the server's queue is short.
        for (int i = 0; i < SessionMessageBuffer::MaxConnections; ++i) {
            clients.push_back(connectClient());
            QVERIFY(clients.back());
            QTRY_COMPARE(m_server->findChildren<SessionMessageBuffer*>().size(), i + 1);
        }
        // Two beyond it: one line for both.
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<QLocalSocket> beyond = connectClient();
            QVERIFY(beyond);
            beyond->write(record("/beyond.wav"));
            beyond->flush();
            QTRY_COMPARE(beyond->state(), QLocalSocket::UnconnectedState);
            QCOMPARE(finished.size(), i + 1);
        }
        QCOMPARE(log.linesStartingWith("session socket: "),
                 QStringList{"session socket: 64 connections are open already; another one was closed unread"});
        clients.front()->disconnectFromServer();
        QTRY_COMPARE(finished.size(), 3);
        std::unique_ptr<QLocalSocket> next = connectClient();
        QVERIFY(next);
        next->write(record("/next.wav"));
        next->disconnectFromServer();
        QTRY_COMPARE(m_parsed, QStringList{"/next.wav"});
    }

    // Records that each raise a message box, sent on many connections while
    // the first box is open: the others wait, within their bound, and never
    // open a box inside another.
    void boxesOfRecordsNeverNest()
    {
        // The window's own parse: an unknown extension raises a box.
        m_window = std::make_unique<MainWindow>();
        m_window->attachSessionServer(m_server.get());
        QSignalSpy finished(m_window.get(), &MainWindow::sessionSocketFinished);
        const int senders = 3 * SessionImportQueue::MaxWaitingRecords;
        std::atomic<int> sent{-1};
        LogCapture log;
        QList<QByteArray> messages;
        for (int i = 0; i < senders; ++i)
            messages << record(QStringLiteral("/nowhere/take%1.xyz").arg(i));
        // The first box stays open until every sender was handled.
        BoxAnswerer boxes([&] { return sent.load() >= 0 && finished.size() >= senders; });
        std::thread client([&] { sent = sendEach(socketPath(), messages); });
        QTRY_VERIFY_WITH_TIMEOUT(sent.load() >= 0 && finished.size() >= senders, 60000);
        client.join();

        QCOMPARE(sent.load(), senders);
        QCOMPARE(boxes.mostOpen, 1);
        QCOMPARE(boxes.open, 0);
        // The first, the refused files named once it closed, and those that
        // waited for it.
        const int refused = senders - 1 - SessionImportQueue::MaxWaitingRecords;
        QCOMPARE(boxes.titles.size(), 2 + SessionImportQueue::MaxWaitingRecords);
        QCOMPARE(boxes.titles.first(), QStringLiteral("Unsupported Extension"));
        QCOMPARE(boxes.titles.at(1), QStringLiteral("Files Not Opened"));
        QCOMPARE(boxes.titles.count(QStringLiteral("Unsupported Extension")),
                 1 + SessionImportQueue::MaxWaitingRecords);
        const QString told = boxes.texts.at(1);
        QVERIFY2(told.startsWith(QString("%1 files arrived while").arg(refused)), qPrintable(told));
        QVERIFY(told.contains(QString("\nand %1 more\n").arg(refused - SessionImportQueue::MaxNamedRefusals)));
        QCOMPARE(log.linesStartingWith("import queue: "),
                 QStringList{QString("import queue: %1 records refused; no more than 64 records or 4194304 bytes "
                                     "may wait at once")
                                 .arg(refused)});
        QVERIFY(QCoreApplication::instance()->property("importqueue").toByteArray().isEmpty());
    }

    // One write of many records that each raise a box, while no box is
    // open: no more than the bound wait, one box at a time, and every file
    // is either opened or named to the user.
    void oneWriteOfManyRecords()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->attachSessionServer(m_server.get());
        QSignalSpy finished(m_window.get(), &MainWindow::sessionSocketFinished);
        LogCapture log;
        const int records = 300;
        QByteArray message;
        for (int i = 0; i < records; ++i)
            message += record(QStringLiteral("/nowhere/take%1.xyz").arg(i));
        // The first box stays open until the whole message is in.
        BoxAnswerer boxes([&] { return finished.size() >= 1; });
        std::unique_ptr<QLocalSocket> client = connectClient();
        QVERIFY(client);
        client->write(message);
        QVERIFY(client->waitForBytesWritten(5000) || client->bytesToWrite() == 0);
        client->disconnectFromServer();
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 1 && boxes.open == 0, 60000);

        QCOMPARE(boxes.mostOpen, 1);
        // However the bytes were split into reads: the bound, plus the
        // record running when the rest came in.
        const int opened = boxes.titles.count(QStringLiteral("Unsupported Extension"));
        QVERIFY2(opened >= SessionImportQueue::MaxWaitingRecords && opened <= SessionImportQueue::MaxWaitingRecords + 1,
                 qPrintable(QString::number(opened)));
        qint64 told = 0;
        for (int i = 0; i < boxes.titles.size(); ++i) {
            if (boxes.titles.at(i) != QStringLiteral("Files Not Opened"))
                continue;
            const QRegularExpressionMatch count = QRegularExpression("^(\\d+) files arrived").match(boxes.texts.at(i));
            told += count.hasMatch() ? count.captured(1).toLongLong() : 1;
        }
        QCOMPARE(opened + told, qint64(records));
        QCOMPARE(log.linesStartingWith("import queue: ").size(), 1);
        QVERIFY(QCoreApplication::instance()->property("importqueue").toByteArray().isEmpty());
    }

    // A peer of another user is closed before anything of it is read.
    void foreignUserIsClosedUnread()
    {
        SessionServer::setPeerUidReader([](qintptr, uid_t* uid) {
            *uid = ::getuid() + 4242;
            return true;
        });
        startInstance();
        LogCapture log;
        std::unique_ptr<QLocalSocket> client = connectClient();
        QVERIFY(client);
        client->write(record("/a.wav"));
        client->flush();
        QTRY_COMPARE(client->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(m_parsed, QStringList());
        QCOMPARE(log.linesStartingWith("session socket: "),
                 QStringList{"session socket: a connection of another user was closed unread"});
    }

    // A second start that came while the window was being built, whose
    // signal reached nobody, runs once the window takes the server.
    void connectionDuringConstructionRuns()
    {
        std::unique_ptr<QLocalSocket> early = connectClient();
        QVERIFY(early);
        early->write(record("/early.wav"));
        QVERIFY(early->waitForBytesWritten(5000) || early->bytesToWrite() == 0);
        early->disconnectFromServer();
        QVERIFY(m_server->waitForNewConnection(5000));
        std::unique_ptr<QLocalSocket> later = connectClient();
        QVERIFY(later);
        later->write(record("/later.wav"));
        later->flush();
        startInstance();
        QTRY_COMPARE(m_parsed.size(), 2);
        m_parsed.sort();
        QCOMPARE(m_parsed, QStringList({"/early.wav", "/later.wav"}));
    }

    void socketFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("runtime");
        QTest::newRow("private folder") << "0700" << true;
        QTest::newRow("open to others") << "0755" << false;
        QTest::newRow("a link to a private folder") << "link" << false;
        QTest::newRow("unset") << "unset" << false;
    }

    void socketFolder()
    {
        QFETCH(QString, kind);
        QFETCH(bool, runtime);
        QTemporaryDir root;
        const QString folder = root.filePath("runtime");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), kind == "0755" ? 0755 : 0700) == 0);
        QString named = folder;
        if (kind == "link") {
            named = root.filePath("link");
            QVERIFY(QFile::link(folder, named));
        }
        EnvironmentScope scope("XDG_RUNTIME_DIR", kind == "unset" ? QByteArray() : QFile::encodeName(named));
        const QString expected = runtime ? folder : QDir::fromNativeSeparators(SessionFolder::defaultPath());
        QCOMPARE(SessionServer::socketFolder(), expected);
        QCOMPARE(SessionServer::socketPath("kvp5srv"), expected + "/kvp5srv");
    }

    // A listener that ended without closing left its file: the next start
    // finds nobody there, removes it and listens in its place.
    void deadListenersFileIsReplaced()
    {
        const QString path = m_folder->filePath("dead");
        const int fd = rawListener(path);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(path));
        QLocalSocket probe;
        QVERIFY(!SessionServer::connectToInstance(&probe, path));
        QLocalServer server;
        QVERIFY(SessionServer::listen(&server, path));
        QLocalSocket client;
        QVERIFY(SessionServer::connectToInstance(&client, path));
        // Only this user may connect.
        struct stat info = {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0077, mode_t(0));
    }

    void failuresToListenAreWarnings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a path too long for a socket") << QString(120, QLatin1Char('s'));
        QTest::newRow("a live instance's socket") << "kvp5srv";
    }

    void failuresToListenAreWarnings()
    {
        QFETCH(QString, name);
        QLocalServer server;
        LogCapture log;
        QVERIFY(!SessionServer::listen(&server, m_folder->filePath(name)));
        QCOMPARE(log.linesStartingWith("session socket: cannot listen on ").size(), 1);
        // The live instance still receives second starts.
        QLocalSocket client;
        QCOMPARE(SessionServer::connectToInstance(&client, socketPath()), true);
    }

    // A running instance that goes before reading: the hand-over fails.
    void gonePeerFailsTheWrite()
    {
        const QString path = m_folder->filePath("gone");
        const int fd = rawListener(path);
        QVERIFY(fd >= 0);
        QLocalSocket client;
        QVERIFY(SessionServer::connectToInstance(&client, path));
        ::close(::accept(fd, nullptr, nullptr));
        ::close(fd);
        QString error;
        QVERIFY(!SessionServer::sendMessage(&client, QByteArray(4 << 20, 'x'), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestSessionSocket)
#include "tst_sessionsocket.moc"
