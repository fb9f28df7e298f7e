/*
 * Runs the notification check against a loopback HTTP server and judges it by what was requested,
 * shown, stored and opened. A test sets routes on the server, starts a check below a parent widget
 * and calls settle(), which waits for the notice's reply and, if one follows, the image's reply.
 * Meanwhile an event filter records and closes any dialog, a URL handler records what would be
 * opened, and a prompt recorder catches warnings. Server, properties and prompts are made anew for
 * each row, and the store is cleared with them. The memory test has to stay first, as it measures
 * a peak that cannot fall.
 */
#include "panels/WebNotifications.h"

#include "core/LogFilterRules.h"
#include "core/UserSettings.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/QLabelExt.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

#include <sys/resource.h>

using TestSupport::AppPropertyScope;

namespace {

// A loopback HTTP server that answers GET requests by path and records the
// request targets ("/path?query") and the encodings they accept.
class HttpStub : public QObject
{
    Q_OBJECT

public:
    // The tests fill this by position, as in {slow, 200, true, true}, so the order of the members
    // matters.
    struct Response
    {
        QByteArray body;
        int status = 200;
        // Without a length the body ends when the connection closes.
        bool announceLength = true;
        // The body sent a byte at a time, one every 20 ms.
        bool trickle = false;
    };

    HttpStub()
    {
        // Takes a free port of the system's choice. A constructor cannot return a failure, so
        // init() asks isListening().
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, &HttpStub::accept);
    }

    bool isListening() const { return m_server.isListening(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // A second call for the same path replaces the first, which lets a test serve a usual notice
    // and then swap its image.
    void route(const QString& path, const Response& response) { m_routes.insert(path, response); }
    // Marks the body served at `path` as gzip, whatever the request accepts.
    void sendAsGzip(const QString& path) { m_gzipped.insert(path); }
    const QStringList& requests() const { return m_requests; }
    // The "Accept-Encoding" of each request, in order; empty when absent.
    const QList<QByteArray>& acceptedEncodings() const { return m_acceptedEncodings; }

private:
    void accept()
    {
        // One signal may stand for several waiting connections, hence the loop.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // The socket deletes itself once closed, so nothing else has to keep track of it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    }

    // Runs for each piece that arrives. Pieces are gathered per socket until the blank line after
    // the headers, then the request is recorded, its entry dropped and the answer sent.
    void answer(QTcpSocket* socket)
    {
        // A reference into the hash, valid until the entry is removed below. What is needed from
        // it is copied out before that.
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // The second word of a line such as "GET /n.json?build=130 HTTP/1.1". value() gives an
        // empty array where there is no such word.
        const QByteArray target = request.split(' ').value(1);
        m_requests << QString::fromLatin1(target);
        QByteArray accepted;
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() takes off the value.
        for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
            if (line.toLower().startsWith("accept-encoding:"))
                accepted = line.mid(line.indexOf(':') + 1).trimmed();
        }
        m_acceptedEncodings << accepted;
        m_pending.remove(socket);
        // Routes are matched without the query, while the recorded target keeps it for the tests
        // to check.
        const QString path = QString::fromLatin1(target.split('?').value(0));
        // A path without a route gets a 404, which is how "/missing.png" fails to download.
        const Response response = m_routes.value(path, Response{"not here", 404, true});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        if (response.announceLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (m_gzipped.contains(path))
            head += "Content-Encoding: gzip\r\n";
        // Each connection serves one request. For a body without a length, the closing is also
        // what marks its end.
        head += "Connection: close\r\n\r\n";
        if (response.trickle) {
            socket->write(head);
            // The timer belongs to the socket and goes with it, so a client that hangs up early
            // also stops the dripping.
            auto* drip = new QTimer(socket);
            // The lambda carries the body and the count of bytes sent as its own state, since the
            // response above is local and gone when the timer fires.
            connect(drip, &QTimer::timeout, socket, [socket, body = response.body, sent = 0]() mutable {
                if (sent < body.size())
                    socket->write(body.mid(sent++, 1));
                else
                    socket->disconnectFromHost();
            });
            drip->start(20);
            return;
        }
        socket->write(head + response.body);
        // Bytes still waiting are sent before the connection closes.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    // The requests still incomplete, by the socket they arrive on.
    QHash<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requests;
    QList<QByteArray> m_acceptedEncodings;
    QSet<QString> m_gzipped;
};

// Records what the desktop was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// Watches for the notification dialog: records each one shown, clicks its
// image when asked, and closes it once its event loop runs.
class DialogWatcher : public QObject
{
public:
    // Copies of the dialog's traits, because the dialog may be gone by the time a test looks at
    // them.
    struct Shown
    {
        QString title;
        QSize size;
        Qt::WindowFlags flags;
        bool parented = false;
    };
    QList<Shown> shown;
    bool click = false;

    // A filter on the application sees the events of all its objects in the main thread, so the
    // dialog is found without the tested code handing it out.
    DialogWatcher() { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }

protected:
    // Only looks: the false returned lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && event->type() == QEvent::Show) {
            shown << Shown{dialog->windowTitle(), dialog->size(), dialog->windowFlags(),
                           dialog->parentWidget() != nullptr};
            // Once the dialog's own event loop runs.
            QTimer::singleShot(0, dialog, [dialog, click = click] {
                if (auto* label = dialog->findChild<QLabelExt*>(); label && click)
                    QTest::mouseClick(label, Qt::LeftButton);
                // Ends the dialog's own event loop, without which the check, and settle() with it,
                // would not go on.
                dialog->reject();
            });
        }
        return false;
    }
};

// Encodes a plain picture in memory. Being a valid image, it leaves its size in pixels or bytes as
// the only reason to refuse it.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A gzip stream of `head`, `run` copies of `fill` and `tail`, made without
// holding the unpacked bytes: one deflate block of fixed codes in which the
// run is a chain of 258-byte copies at distance 1 (13 bits each).
class GzipRun
{
public:
    // Writes header, block and trailer in order. `run` has to be at least 1, since one fill byte
    // always goes out as a literal.
    static QByteArray pack(const QByteArray& head, char fill, qint64 run, const QByteArray& tail)
    {
        GzipRun out;
        // The length is given because the header contains zeros, at which a C string would end.
        out.m_bytes = QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
        out.bits(1, 1); // the last block
        out.bits(1, 2); // fixed codes
        out.literals(head);
        // A copy at distance 1 repeats the byte before it, so the first fill byte has to be there
        // already. That leaves run - 1 to write.
        out.literals(QByteArray(1, fill));
        qint64 left = run - 1;
        // For 64 MiB this takes 260111 rounds and leaves 225 bytes. At 13 bits a round that is
        // about 413 KiB of output.
        for (; left >= 258; left -= 258) {
            out.code(0xC5, 8); // length 258
            out.code(0, 5);    // distance 1
        }
        // Fewer than 258 bytes are left, and they go out one by one.
        out.literals(QByteArray(int(left), fill));
        out.literals(tail);
        out.code(0, 7); // end of block
        // The last byte may be only partly filled. Its unused high bits stay zero.
        if (out.m_used > 0)
            out.m_bytes += char(out.m_pending);
        // The checksum covers the unpacked bytes, so the run is fed through in pieces of 64 KiB
        // instead of being built whole.
        quint32 crc = crc32(0xFFFFFFFFu, head);
        const QByteArray fills(1 << 16, fill);
        for (qint64 done = 0; done < run; done += fills.size())
            crc = crc32(crc, fills.left(int(std::min<qint64>(fills.size(), run - done))));
        crc = crc32(crc, tail) ^ 0xFFFFFFFFu;
        // The gzip trailer: the checksum, then the unpacked size modulo 2^32, each with its lowest
        // byte first.
        for (const quint32 word : {crc, quint32(head.size() + run + tail.size())}) {
            for (int shift = 0; shift < 32; shift += 8)
                out.m_bytes += char((word >> shift) & 0xFF);
        }
        return out.m_bytes;
    }

private:
    // Takes and returns the running value, so calls can be chained over head, run and tail. The
    // caller supplies the starting value of all ones and the final inversion.
    static quint32 crc32(quint32 crc, const QByteArray& data)
    {
        // Built by the first call and kept for the later ones.
        static const std::array<quint32, 256> table = [] {
            std::array<quint32, 256> entries{};
            for (quint32 n = 0; n < 256; ++n) {
                quint32 c = n;
                for (int k = 0; k < 8; ++k)
                    c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[n] = c;
            }
            return entries;
        }();
        for (const char byte : data)
            crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
        return crc;
    }

    // Values go in from their lowest bit; codes from their highest.
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_pending |= ((value >> i) & 1) << m_used;
            if (++m_used == 8) {
                m_bytes += char(m_pending);
                m_pending = 0;
                m_used = 0;
            }
        }
    }
    // Feeds one bit at a time, so that 0xC5 goes in as 1, 1, 0, 0, 0, 1, 0, 1, the order in which
    // deflate reads its Huffman codes.
    void code(quint32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bits((value >> i) & 1, 1);
    }
    // The fixed code of deflate: bytes up to 143 take 8 bits, 0x30 to 0xBF, and the rest take 9
    // bits, 0x190 to 0x1FF. The letter A, 65, becomes 0x71.
    void literals(const QByteArray& data)
    {
        for (const char c : data) {
            const quint32 byte = quint8(c);
            if (byte < 144)
                code(0x30 + byte, 8);
            else
                code(0x190 + byte - 144, 9);
        }
    }

    QByteArray m_bytes;
    quint32 m_pending = 0;
    // Between calls this is 0 to 7, the number of low bits of m_pending in use.
    int m_used = 0;
};

// The most memory the process has held so far, in bytes.
qint64 peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// The compact form ends in its closing brace with nothing after it, so a test can chop one
// character and put padding before the brace.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The user's settings of version 5.0.
std::unique_ptr<QSettings> userSettings()
{
    return UserSettings::open(QCoreApplication::instance());
}

// Waits until every network manager below `parent` has finished one reply,
// including those created while waiting; returns each reply's error.
QList<QNetworkReply::NetworkError> settle(QObject* parent)
{
    QList<QNetworkReply::NetworkError> errors;
    QList<QNetworkAccessManager*> managers;
    // The children are listed again each round, because the manager for the image appears only
    // after the notice has been read. The number of errors so far is the index of the next
    // manager.
    while ((managers = parent->findChildren<QNetworkAccessManager*>()).size() > errors.size()) {
        QNetworkAccessManager* manager = managers.at(errors.size());
        // Stands until a reply arrives, so it also marks a wait of 20 seconds that ended with
        // none.
        QNetworkReply::NetworkError error = QNetworkReply::TimeoutError;
        // The error is read inside the signal, while the reply certainly exists. After the wait it
        // may already be deleted.
        const QMetaObject::Connection connection = QObject::connect(
            manager, &QNetworkAccessManager::finished, [&error](QNetworkReply* reply) { error = reply->error(); });
        QSignalSpy finished(manager, &QNetworkAccessManager::finished);
        finished.wait(20000);
        QObject::disconnect(connection);
        errors << error;
        // Gives up here. The caller then sees the timeout in the list.
        if (error == QNetworkReply::TimeoutError)
            return errors;
    }
    return errors;
}

} // namespace

class TestWebNotifications : public QObject
{
    Q_OBJECT

private:
    HttpStub* m_server = nullptr;
    // A member of the whole class, since it is registered once as URL handler and has to outlive
    // every test.
    UrlRecorder m_opens;
    std::unique_ptr<AppPropertyScope> m_properties;
    // Answers the warnings of failed manual checks.
    std::unique_ptr<TestSupport::PromptRecorder> m_prompts;

    // The notice served at "/n.json" with its image at "/image.png".
    void serveNotice(const QJsonObject& notification, const QByteArray& image = png(40, 30))
    {
        m_server->route("/n.json", {json({{"notification", notification}})});
        m_server->route("/image.png", {image});
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QNetworkReply*>();
        QCoreApplication::setOrganizationName("TRELMO");
        QCoreApplication::setApplicationName("Korvane Pro");
        qApp->setProperty("vendor", "TRELMO");
        qApp->setProperty("name", "Korvane Pro");
        // Covers the schemes that must not be opened as well: a wrong call is then recorded
        // instead of starting a program on the desktop.
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(scheme, &m_opens, "open");
    }
    // The handlers have to be unset while the recorder they point to still exists.
    void cleanupTestCase()
    {
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    void init()
    {
        // A new server for each row starts with no routes and no recorded requests.
        m_server = new HttpStub;
        QVERIFY(m_server->isListening());
        m_prompts = std::make_unique<TestSupport::PromptRecorder>();
        m_opens.opened.clear();
        // Comes after the server, whose port is part of the address.
        m_properties.reset(new AppPropertyScope({{"build", "130"},
                                                 {"major", "5"},
                                                 {"minor", "0"},
                                                 {"webnotificationscheck", "true"},
                                                 {"notifyurl", m_server->url("/n.json")}}));
        // The store's name takes the version from the properties just set.
        userSettings()->clear();
    }
    // The server goes last, after the properties that hold its address.
    void cleanup()
    {
        m_properties.reset();
        m_prompts.reset();
        delete m_server;
    }

    // Qt Test runs its slots in the order they are declared here, so this test has to stay at the
    // top of the list.
    void compressedRepliesAreTakenAsSent_data();
    void compressedRepliesAreTakenAsSent();
    void showsWithinItsBuilds_data();
    void showsWithinItsBuilds();
    void startUpCheckSwitchedOffSendsNothing_data();
    void startUpCheckSwitchedOffSendsNothing();
    void clickOpensOnlyWebAddresses_data();
    void clickOpensOnlyWebAddresses();
    void newAddressIsCheckedStoredAndUsed_data();
    void newAddressIsCheckedStoredAndUsed();
    void badRepliesShowAndStoreNothing_data();
    void badRepliesShowAndStoreNothing();
    void badImagesShowNothing_data();
    void badImagesShowNothing();
    void filterRulesAddUp();
    void slowRepliesEndAtTheDeadline_data();
    void slowRepliesEndAtTheDeadline();
    void failedManualCheckSaysSo_data();
    void failedManualCheckSaysSo();
};

void TestWebNotifications::compressedRepliesAreTakenAsSent_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<qint64>("unpackedBytes");
    // Each unpacks to more than the one before, so that its own peak shows.
    QTest::newRow("a notice") << false << qint64(64) * 1024 * 1024;
    QTest::newRow("an image") << true << qint64(128) * 1024 * 1024;
}

// A server may send gzip whatever it was asked: bodies that unpack to
// 64 or 128 MiB from under 1 MiB, a notice that would show and store
// or an image. Both requests ask for the body as it is, so the packed bytes
// arrive as they are, count as they are, and read as neither JSON nor an
// image; nothing is unpacked, so the memory stays low. (First of the tests,
// while the process has held little.)
void TestWebNotifications::compressedRepliesAreTakenAsSent()
{
    QFETCH(bool, image);
    QFETCH(qint64, unpackedBytes);
    // Read as JSON, this would store a new address and lead to an image: 999 is above the build,
    // 130.
    const QByteArray notice = json({{"newurl", "http://127.0.0.1:1/x.json"},
                                    {"notification", QJsonObject{{"untilbuild", 999},
                                                                 {"critical", true},
                                                                 {"image", m_server->url("/image.png")}}}});
    // The blanks go in before the closing brace, where JSON allows them, and the zeros go after
    // the end of the picture, where a decoder ignores them. Unpacked, both bodies would therefore
    // be accepted, and only the refusal to unpack explains the result.
    const QByteArray packed = image ? GzipRun::pack(png(40, 30), '\0', unpackedBytes, QByteArray())
                                    : GzipRun::pack(notice.chopped(1), ' ', unpackedBytes, "}");
    // Small enough to pass the limit on the bytes received, so that limit is not what stops it.
    QVERIFY(packed.size() < WebNotifications::MaxReplyBytes);
    m_server->route("/n.json", {image ? notice : packed});
    m_server->route("/image.png", {packed});
    m_server->sendAsGzip(image ? "/image.png" : "/n.json");

    // Read after the packing, so that its memory does not count.
    const qint64 before = peakMemory();
    QWidget parent;
    DialogWatcher dialogs;
    checkWebNotifications(&parent, true);
    const QList<QNetworkReply::NetworkError> errors = settle(&parent);
    const int requests = image ? 2 : 1;
    // Both downloads succeed as such. It is their content that cannot be read afterwards.
    QCOMPARE(errors, QVector<QNetworkReply::NetworkError>(requests, QNetworkReply::NoError).toList());
    QCOMPARE(m_server->acceptedEncodings(), QVector<QByteArray>(requests, "identity").toList());
    QVERIFY(dialogs.shown.isEmpty());
    // Only the notice served as it is was read.
    QCOMPARE(userSettings()->contains("notifyurl"), image);
    // 32 MiB is half of what the smaller body would unpack to.
    QVERIFY2(peakMemory() - before < 32 << 20, qPrintable(QString::number(peakMemory() - before)));
}

// The data rows are made before init() has started the row's server, so the test itself puts the
// image's address in place of "IMAGE" and "MISSING".
void TestWebNotifications::showsWithinItsBuilds_data()
{
    QTest::addColumn<QJsonObject>("notification");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("shown");

    // The application's build is 130, the last one this notice is meant for. With 129 below it is
    // already out of date.
    const QJsonObject until130{{"untilbuild", 130}, {"image", "IMAGE"}};
    QTest::newRow("untilbuild equal to the build") << until130 << false << "true" << true;
    QTest::newRow("untilbuild one below") << QJsonObject{{"untilbuild", 129}, {"image", "IMAGE"}} << false << "true"
                                          << false;
    // These three rows are manual checks: asking by hand does not lift the need for a whole number
    // in "untilbuild". Both 200.5 and "200" would pass if they were merely converted.
    QTest::newRow("no untilbuild") << QJsonObject{{"image", "IMAGE"}} << true << "true" << false;
    QTest::newRow("a fractional untilbuild counts as none")
        << QJsonObject{{"untilbuild", 200.5}, {"image", "IMAGE"}} << true << "true" << false;
    QTest::newRow("untilbuild as text counts as none")
        << QJsonObject{{"untilbuild", "200"}, {"image", "IMAGE"}} << true << "true" << false;
    QTest::newRow("manual with the setting off") << until130 << true << "false" << true;
    QTest::newRow("no image") << QJsonObject{{"untilbuild", 130}} << false << "true" << false;
    // The notice arrives well and names an image, but the second request gets a 404.
    QTest::newRow("an image that fails to download")
        << QJsonObject{{"untilbuild", 130}, {"image", "MISSING"}} << false << "true" << false;
}

// Serves the row's notice, runs one check and compares the dialog's title, size and window flags.
void TestWebNotifications::showsWithinItsBuilds()
{
    QFETCH(QJsonObject, notification);
    QFETCH(bool, manual);
    QFETCH(QString, setting);
    QFETCH(bool, shown);
    if (notification.value("image") == "IMAGE")
        notification["image"] = m_server->url("/image.png");
    if (notification.value("image") == "MISSING")
        notification["image"] = m_server->url("/missing.png");
    serveNotice(notification);
    m_properties->set("webnotificationscheck", setting);

    QWidget parent;
    DialogWatcher dialogs;
    checkWebNotifications(&parent, manual);
    // Only the notice's reply has to succeed. The second one, for the image, is meant to fail in
    // one of the rows.
    for (QNetworkReply::NetworkError error : settle(&parent).mid(0, 1))
        QCOMPARE(error, QNetworkReply::NoError);

    QCOMPARE(dialogs.shown.size(), shown ? 1 : 0);
    if (shown) {
        QCOMPARE(dialogs.shown[0].title, QStringLiteral("Web Notification"));
        // The dialog is exactly as large as the image, with no margin around it.
        QCOMPARE(dialogs.shown[0].size, QSize(40, 30));
        QVERIFY(dialogs.shown[0].parented);
        QVERIFY(!(dialogs.shown[0].flags & Qt::WindowContextHelpButtonHint));
        QVERIFY(dialogs.shown[0].flags & Qt::WindowCloseButtonHint);
    }
    // The build and the system name, blanks encoded.
    const QString request = m_server->requests().value(0);
    QVERIFY2(request.startsWith("/n.json?build=130&os="), qPrintable(request));
    QVERIFY(!request.contains(' '));
    // Something has to follow the prefix, so the system's name is not empty.
    QVERIFY(request.size() > QString("/n.json?build=130&os=").size());
}

void TestWebNotifications::startUpCheckSwitchedOffSendsNothing_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("address");
    // "served" keeps the address set by init(). An empty address replaces it in the test.
    QTest::newRow("notifications off") << "false" << "served";
    QTest::newRow("an empty address") << "true" << "";
}

void TestWebNotifications::startUpCheckSwitchedOffSendsNothing()
{
    QFETCH(QString, setting);
    QFETCH(QString, address);
    // A notice that would show for this build, and one marked critical: not even that overrides
    // the switch.
    serveNotice({{"untilbuild", 130}, {"critical", true}, {"image", m_server->url("/image.png")}});
    m_properties->set("webnotificationscheck", setting);
    if (address.isEmpty())
        m_properties->set("notifyurl", address);

    QWidget parent;
    DialogWatcher dialogs;
    checkWebNotifications(&parent, false);
    // Nothing was sent: no network manager exists to send it.
    QVERIFY(parent.findChildren<QNetworkAccessManager*>().isEmpty());
    QVERIFY(settle(&parent).isEmpty());
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(dialogs.shown.isEmpty());
}

// The address comes from the service, so only http and https may be handed to the desktop.
void TestWebNotifications::clickOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    // The blank in the path is deliberate: such an address is still opened, with the blank
    // encoded.
    QTest::newRow("http") << "http://127.0.0.1:1/more info.html" << true;
    QTest::newRow("https") << "https://example.org/more" << true;
    QTest::newRow("a local file") << "file:///etc/passwd" << false;
    QTest::newRow("another scheme") << "mailto:someone@example.org" << false;
    QTest::newRow("no url") << "" << false;
}

void TestWebNotifications::clickOpensOnlyWebAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    serveNotice({{"untilbuild", 130}, {"url", url}, {"image", m_server->url("/image.png")}});

    QWidget parent;
    DialogWatcher dialogs;
    // Has to precede the check, since the watcher copies the flag when the dialog appears.
    dialogs.click = true;
    checkWebNotifications(&parent, true);
    settle(&parent);
    // The dialog shows in all rows: an address that is refused affects the click and not the
    // notice.
    QCOMPARE(dialogs.shown.size(), 1);
    if (opened)
        QCOMPARE(m_opens.opened, QList<QUrl>({QUrl(url, QUrl::TolerantMode)}));
    else
        QVERIFY(m_opens.opened.isEmpty());
}

// The column is a JSON value, not a string, so that a number can be served too.
void TestWebNotifications::newAddressIsCheckedStoredAndUsed_data()
{
    QTest::addColumn<QJsonValue>("newurl");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a web address") << QJsonValue("MOVED") << true;
    QTest::newRow("not a string") << QJsonValue(42) << false;
    QTest::newRow("an empty string") << QJsonValue("") << false;
    QTest::newRow("a local file") << QJsonValue("file:///tmp/n.json") << false;
    QTest::newRow("no address") << QJsonValue("just words") << false;
}

// Runs two checks: the first receives the new address, and the second shows which one is used from
// then on.
void TestWebNotifications::newAddressIsCheckedStoredAndUsed()
{
    QFETCH(QJsonValue, newurl);
    QFETCH(bool, taken);
    const QString moved = m_server->url("/moved.json");
    if (newurl == QJsonValue("MOVED"))
        newurl = moved;
    m_server->route("/n.json", {json({{"newurl", newurl}})});
    // An empty notice, so the second check changes and shows nothing.
    m_server->route("/moved.json", {json({})});
    const QString old = m_server->url("/n.json");

    QWidget parent;
    DialogWatcher dialogs;
    checkWebNotifications(&parent, false);
    settle(&parent);
    // A good address goes to the property, for this run, and to the store. A refused one leaves
    // the property alone and the store without the key.
    QCOMPARE(qApp->property("notifyurl").toString(), taken ? moved : old);
    QCOMPARE(userSettings()->value("notifyurl").toString(), taken ? moved : QString());

    // The next check goes to the address in force.
    QWidget next;
    checkWebNotifications(&next, false);
    settle(&next);
    // One request for each check: the new address is not fetched at once.
    QCOMPARE(m_server->requests().size(), 2);
    QVERIFY(m_server->requests().at(1).startsWith(taken ? "/moved.json?build=130" : "/n.json?build=130"));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestWebNotifications::badRepliesShowAndStoreNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("announceLength");
    QTest::addColumn<bool>("aborted");

    // A notice that would show, and a new address that would be stored.
    const QByteArray notice = "{\"newurl\":\"http://127.0.0.1:1/x.json\","
                              "\"notification\":{\"untilbuild\":999,\"critical\":true,\"image\":\"IMAGE\"}";
    // As long as the limit by itself, so the notice in front takes the body over it. It lies
    // inside the object, which leaves size as the only thing wrong.
    const QByteArray padding(int(WebNotifications::MaxReplyBytes), ' ');
    QTest::newRow("a body over the limit") << notice + padding + "}" << 200 << true << true;
    // Without a length in the headers, the excess can only be noticed while the bytes arrive.
    QTest::newRow("a body over the limit, not announced") << notice + padding + "}" << 200 << false << true;
    // Valid JSON, but the outermost value has to be an object.
    QTest::newRow("an array") << "[" + notice + "}]" << 200 << true << false;
    QTest::newRow("not JSON") << notice << 200 << true << false;
    // The body would be accepted. The status alone rules it out.
    QTest::newRow("an error status") << notice + "}" << 500 << true << false;
}

void TestWebNotifications::badRepliesShowAndStoreNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, announceLength);
    QFETCH(bool, aborted);
    body.replace("IMAGE", m_server->url("/image.png").toUtf8());
    m_server->route("/n.json", {body, status, announceLength});
    m_server->route("/image.png", {png(40, 30)});

    QWidget parent;
    DialogWatcher dialogs;
    checkWebNotifications(&parent, true);
    const QList<QNetworkReply::NetworkError> errors = settle(&parent);
    // One reply in all: the image named by the notice was not even asked for.
    QCOMPARE(errors.size(), 1);
    if (aborted)
        QCOMPARE(errors.first(), QNetworkReply::OperationCanceledError);
    QVERIFY(dialogs.shown.isEmpty());
    QCOMPARE(qApp->property("notifyurl").toString(), m_server->url("/n.json"));
    QVERIFY(!userSettings()->contains("notifyurl"));
}

void TestWebNotifications::badImagesShowNothing_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("announceLength");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("aborted");

    // Trailing bytes do not keep an image from decoding.
    const QByteArray padded = png(40, 30) + QByteArray(int(WebNotifications::MaxImageBytes), '\0');
    QTest::newRow("over the size limit") << padded << true << "served" << true;
    QTest::newRow("over the size limit, not announced") << padded << false << "served" << true;
    // Just one pixel over, and only 2 pixels in the other direction, so the number of bytes stays
    // far below its own limit.
    QTest::newRow("wider than the limit") << png(WebNotifications::MaxImageSide + 1, 2) << true << "served" << false;
    QTest::newRow("taller than the limit") << png(2, WebNotifications::MaxImageSide + 1) << true << "served"
                                           << false;
    QTest::newRow("not an image") << QByteArray("GIF89a but not really") << true << "served" << false;
    // A good picture that would show if the address were read, so the scheme is what has to stop
    // it.
    QTest::newRow("a local file") << png(40, 30) << true << "file" << false;
}

// The notice is good in all rows. Only the image or its address is at fault.
void TestWebNotifications::badImagesShowNothing()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, announceLength);
    QFETCH(QString, address);
    QFETCH(bool, aborted);
    QTemporaryDir dir;
    QString imageUrl = m_server->url("/image.png");
    if (address == "file") {
        QFile file(dir.filePath("image.png"));
        // The file is closed, and with it flushed, at the end of this block, before the check
        // could look at it.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
        imageUrl = QUrl::fromLocalFile(file.fileName()).toString();
    }
    m_server->route("/n.json", {json({{"notification", QJsonObject{{"untilbuild", 130}, {"image", imageUrl}}}})});
    m_server->route("/image.png", {image, 200, announceLength});

    QWidget parent;
    DialogWatcher dialogs;
    checkWebNotifications(&parent, true);
    const QList<QNetworkReply::NetworkError> errors = settle(&parent);
    QVERIFY(dialogs.shown.isEmpty());
    if (address == "file") {
        // Never fetched.
        QCOMPARE(errors.size(), 1);
        return;
    }
    QCOMPARE(errors.size(), 2);
    // A body over the size limit is cut off during the download, whereas one with too many pixels
    // or no picture in it arrives whole and is refused afterwards.
    QCOMPARE(errors.at(1), aborted ? QNetworkReply::OperationCanceledError : QNetworkReply::NoError);
}

void TestWebNotifications::filterRulesAddUp()
{
    // Each new rule set replaces the old one: an earlier rule must survive.
    addLogFilterRule("korvane.earlier.debug=false");
    // Adds the rule for the network layer's warnings. The check below passes the same way again,
    // and the count of 1 shows that the rule is not added twice.
    warmUpNotifications();
    m_properties->set("webnotificationscheck", "false");
    // No parent is needed: with the setting off, the check ends before it sends anything.
    checkWebNotifications(nullptr, false);
    QVERIFY(logFilterRules().contains("korvane.earlier.debug=false"));
    QCOMPARE(logFilterRules().count("qt.network.ssl.warning=false"), 1);
    // A category created now takes the rules in force, so this tests their effect and not just
    // their text.
    QVERIFY(!QLoggingCategory("korvane.earlier").isDebugEnabled());
    QVERIFY(!QLoggingCategory("qt.network.ssl").isWarningEnabled());
}

void TestWebNotifications::slowRepliesEndAtTheDeadline_data()
{
    QTest::addColumn<bool>("image");
    QTest::newRow("the notice") << false;
    QTest::newRow("its image") << true;
}

// A server that sends a byte every 20 ms, each in time for the network
// layer's timeout of the time between bytes, would hold the request open
// for minutes: it ends at the deadline in all.
void TestWebNotifications::slowRepliesEndAtTheDeadline()
{
    QFETCH(bool, image);
    // At 20 ms a byte this takes 120 seconds to send.
    const QByteArray slow(6000, ' ');
    if (image) {
        serveNotice({{"untilbuild", 130}, {"image", m_server->url("/image.png")}});
        // Replaces the image just served. The notice stays quick, so the deadline meets the second
        // request only.
        m_server->route("/image.png", {slow, 200, true, true});
    } else {
        m_server->route("/n.json", {slow, 200, true, true});
    }
    // The deadline is shared by the whole process. It is put back before the comparisons, since a
    // failing one returns from the test at once.
    const int before = WebNotifications::transferDeadlineMs();
    WebNotifications::setTransferDeadlineMs(300);
    QWidget parent;
    DialogWatcher dialogs;
    checkWebNotifications(&parent, true);
    const QList<QNetworkReply::NetworkError> errors = settle(&parent);
    WebNotifications::setTransferDeadlineMs(before);
    QCOMPARE(errors.size(), image ? 2 : 1);
    // The last reply is the slow one: the only one for the notice, the second for the image.
    QCOMPARE(errors.last(), QNetworkReply::OperationCanceledError);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestWebNotifications::failedManualCheckSaysSo_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("manual");
    // Each kind of failure is tried both ways, ten rows, since the same failure has to be reported
    // for one and kept quiet for the other.
    for (const bool manual : {true, false}) {
        const char* check = manual ? "manual" : "start-up";
        for (const char* service : {"refused", "closed", "error status", "not JSON", "no address"})
            QTest::addRow("%s, %s", check, service) << QString::fromLatin1(service) << manual;
    }
    QTest::newRow("manual, nothing to show") << "empty" << true;
}

// Without a network the request fails at once: a refused connection, one
// closed before an answer, or an answer that is no notice. A manual check
// says so once, in a warning over the page that asked; the start-up check
// and a check that found nothing to show say nothing.
void TestWebNotifications::failedManualCheckSaysSo()
{
    QFETCH(QString, service);
    QFETCH(bool, manual);
    // A port nothing listens on any more.
    QTcpServer gone;
    // Listens for a moment only, to learn a port number that is free.
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    const quint16 refusingPort = gone.serverPort();
    gone.close();
    // Takes each connection and closes it without a word.
    QTcpServer closer;
    QVERIFY(closer.listen(QHostAddress::LocalHost));
    connect(&closer, &QTcpServer::newConnection, &closer, [&closer] {
        while (QTcpSocket* socket = closer.nextPendingConnection()) {
            socket->close();
            socket->deleteLater();
        }
    });
    // The body is a valid empty notice, so it is the status that makes this a failure. The same
    // body with status 200 is the "empty" case.
    m_server->route("/status.json", {"{}", 500});
    m_server->route("/words.json", {"just words"});
    m_server->route("/empty.json", {"{}"});
    const QHash<QString, QString> addresses{
        {"refused", QStringLiteral("http://127.0.0.1:%1/n.json").arg(refusingPort)},
        {"closed", QStringLiteral("http://127.0.0.1:%1/n.json").arg(closer.serverPort())},
        {"error status", m_server->url("/status.json")},
        {"not JSON", m_server->url("/words.json")},
        {"no address", QString()},
        {"empty", m_server->url("/empty.json")}};
    m_properties->set("notifyurl", addresses.value(service));

    QWidget parent;
    DialogWatcher dialogs;
    checkWebNotifications(&parent, manual);
    // Returns at once when there is no address, as no manager exists to wait for.
    settle(&parent);
    QVERIFY(dialogs.shown.isEmpty());
    const bool says = manual && service != "empty";
    // Exactly one warning, even where more than one step of the check could fail.
    QCOMPARE(m_prompts->requests.size(), says ? 1 : 0);
    if (says) {
        const Prompt::Request& request = m_prompts->requests.first();
        QCOMPARE(request.kind, Prompt::Kind::Warning);
        QCOMPARE(request.title, QStringLiteral("Web Notification"));
        QCOMPARE(request.parent, &parent);
        QVERIFY(!request.text.isEmpty());
    }
}

QTEST_MAIN(TestWebNotifications)
#include "tst_webnotifications.moc"
