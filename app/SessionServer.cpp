/*
 * Finds a private place for the session socket and lets a start either hand a message to an
 * instance that listens there or take the place itself. connectToInstance has to come before
 * listen, because it clears a stale socket file and listen gives up when anything lies at the
 * path. The listening side can then compare the user id of a connection's peer with its own. The
 * replaceable reader of that id is the one state kept between calls.
 */
#include "app/SessionServer.h"

#include "core/SessionFolder.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool readPeerUid(qintptr descriptor, uid_t* uid)
{
    struct ucred credentials = {};
    socklen_t size = sizeof(credentials);
    // The kernel writes back the length it filled in; with any other length the structure is not
    // wholly set, so no user id is taken from it.
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof(credentials))
        return false;
    *uid = credentials.uid;
    return true;
}

SessionServer::PeerUidReader& peerUidReader()
{
    static SessionServer::PeerUidReader s_reader;
    return s_reader;
}

// A real folder of this user that nobody else may read, write or enter.
bool isPrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    // lstat does not follow a link, so even a link to a private folder is refused. The mask covers
    // the group and other bits: 0700 & 0077 is 0 and passes, 0750 & 0077 is 0050 and fails.
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

} // namespace

QString SessionServer::socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    return QDir::fromNativeSeparators(SessionFolder::defaultPath());
}

QString SessionServer::socketPath(const QString& name)
{
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

bool SessionServer::connectToInstance(QLocalSocket* socket, const QString& path)
{
    if (path.isEmpty())
        return false;
    socket->connectToServer(path, QIODevice::ReadWrite);
    if (socket->waitForConnected(ConnectTimeoutMs))
        return true;
    // Nobody listens behind an existing socket file: an instance that
    // crashed left it behind.
    if (socket->error() == QLocalSocket::ConnectionRefusedError)
        QLocalServer::removeServer(path);
    socket->abort();
    return false;
}

bool SessionServer::sendMessage(QLocalSocket* socket, const QByteArray& message, QString* error)
{
    // One deadline covers the whole message: after 10 s of waiting, the next wait gets at most 20
    // s, not 30 s anew.
    const QDeadlineTimer deadline(WriteTimeoutMs);
    if (!message.isEmpty() && socket->write(message) != message.size()) {
        *error = socket->errorString();
        socket->abort();
        return false;
    }
    while (socket->bytesToWrite() > 0) {
        // A negative time would mean waiting without limit, hence the floor of 0.
        if (!socket->waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0)))) {
            *error = deadline.hasExpired() ? QStringLiteral("the running instance did not read within %1 ms")
                                                 .arg(WriteTimeoutMs)
                                           : socket->errorString();
            socket->abort();
            return false;
        }
    }
    socket->disconnectFromServer();
    return true;
}

bool SessionServer::listen(QLocalServer* server, const QString& path)
{
    // Has to be set before listen, which creates the socket file with these rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (path.isEmpty()) {
        qWarning().noquote() << "session socket: no private folder for it; second starts will not reach this one";
        return false;
    }
    // The toolkit puts a socket made for one user in place by renaming it,
    // which would take the name from an instance that is merely slow to
    // answer; a stale file was removed when its connection was refused.
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        qWarning().noquote() << "session socket: cannot listen on" << path
                             << "- another instance holds it; second starts will not reach this one";
        return false;
    }
    if (server->listen(path))
        return true;
    qWarning().noquote() << "session socket: cannot listen on" << path << "-" << server->errorString()
                         << "; second starts will not reach this one";
    return false;
}

bool SessionServer::isSameUser(const QLocalSocket* socket)
{
    uid_t uid = 0;
    const qintptr descriptor = socket->socketDescriptor();
    const bool known = peerUidReader() ? peerUidReader()(descriptor, &uid) : readPeerUid(descriptor, &uid);
    // The id counts only when it was read; otherwise the initial 0 would pass for a match when
    // running as root.
    return known && uid == ::getuid();
}

void SessionServer::setPeerUidReader(PeerUidReader reader)
{
    peerUidReader() = std::move(reader);
}
