#pragma once

#include <QString>

#include <functional>
#include <sys/types.h>

class QByteArray;
class QLocalServer;
class QLocalSocket;

// The session socket that makes the program a single instance per user: a
// start that reaches a running instance hands it its import-queue message
// and ends; otherwise it listens itself.
//
// The socket file lies in a folder only this user may enter: the runtime
// folder "$XDG_RUNTIME_DIR" when that is a real folder (no link) of this
// user that no one else may open, else the session folder's default
// (SessionFolder::defaultPath). Connections of another user are refused by
// their peer credentials, however they got in. GUI thread only.
class SessionServer
{
public:
    static constexpr int ConnectTimeoutMs = 250;
    static constexpr int WriteTimeoutMs = 30000;

    // The folder of the socket file, as described above; empty when neither
    // can be had.
    static QString socketFolder();
    // The socket file of the server `name` in socketFolder().
    static QString socketPath(const QString& name);

    // Connects `socket` to a running instance at `path`, waiting up to
    // ConnectTimeoutMs. False when none accepted; a file left by an instance
    // that ended without closing it (the connection was refused) is then
    // removed, so that this start can listen there.
    static bool connectToInstance(QLocalSocket* socket, const QString& path);
    // Writes the whole message on the connected socket, waiting up to
    // WriteTimeoutMs in all, and disconnects. False, with the reason in
    // `error`, when not everything was written.
    static bool sendMessage(QLocalSocket* socket, const QByteArray& message, QString* error);

    // Listens on `path`, for this user only. A failure (a path too long for
    // a socket address among them) is logged as a warning; the program then
    // runs without receiving hand-overs.
    static bool listen(QLocalServer* server, const QString& path);

    // True when the peer of `socket` runs as this user. A peer whose
    // credentials cannot be read counts as another user.
    static bool isSameUser(const QLocalSocket* socket);

    // Tests replace how a peer's user id is read from its socket
    // descriptor (false when it cannot be); an empty reader restores the
    // real one (SO_PEERCRED).
    using PeerUidReader = std::function<bool(qintptr descriptor, uid_t* uid)>;
    static void setPeerUidReader(PeerUidReader reader);
};
