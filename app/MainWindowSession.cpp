#include "app/MainWindow.h"

#include "app/Logging.h"
#include "app/SessionCommandWriter.h"
#include "app/SessionMessageBuffer.h"
#include "app/SessionServer.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <algorithm>

namespace {

const char* const SocketData = "MainWindow::sessionSocketData";

SessionMessageBuffer* bufferOf(QLocalSocket* socket)
{
    return socket->findChild<SessionMessageBuffer*>(QString(), Qt::FindDirectChildrenOnly);
}

// The buffers of the connections taken from `server` and not finished: its
// sockets are its children, each with its buffer.
QList<SessionMessageBuffer*> openBuffers(const QObject* server)
{
    return server ? server->findChildren<SessionMessageBuffer*>() : QList<SessionMessageBuffer*>();
}

// What the other senders of the same server leave of the bytes that records
// begun may hold together.
int pendingLimitFor(const QLocalSocket* socket, const SessionMessageBuffer* own)
{
    qint64 others = 0;
    for (const SessionMessageBuffer* buffer : openBuffers(socket->parent())) {
        if (buffer != own)
            others += buffer->pendingBytes();
    }
    return int(std::max<qint64>(0, SessionMessageBuffer::MaxPendingBytesInTotal - others));
}

} // namespace

void MainWindow::attachSessionServer(QLocalServer* server)
{
    if (!server)
        return;
    connect(server, &QLocalServer::newConnection, this, &MainWindow::sessionNewSocket, Qt::UniqueConnection);
    takeSessionConnections(server);
}

void MainWindow::sessionNewSocket()
{
    takeSessionConnections(qobject_cast<QLocalServer*>(sender()));
}

void MainWindow::takeSessionConnections(QLocalServer* server)
{
    if (!server)
        return;
    // One signal may stand for several connections: a second start that came
    // while the window was being built signalled nobody.
    QList<QPointer<QLocalSocket>> taken;
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        const bool sameUser = SessionServer::isSameUser(socket);
        if (!sameUser || openBuffers(server).size() >= SessionMessageBuffer::MaxConnections) {
            // Once per burst: until a connection ends, further ones are
            // closed without a line each.
            if (sameUser && !m_connectionLimitLogged)
                qWarning().noquote() << QStringLiteral("session socket: %1 connections are open already; "
                                                       "another one was closed unread")
                                            .arg(SessionMessageBuffer::MaxConnections);
            if (sameUser)
                m_connectionLimitLogged = true;
            else
                qWarning().noquote() << "session socket: a connection of another user was closed unread";
            socket->abort();
            socket->deleteLater();
            emit sessionSocketFinished();
            continue;
        }
        new SessionMessageBuffer(socket);
        socket->setReadBufferSize(SessionMessageBuffer::ReadChunkBytes);
        connect(socket, &QLocalSocket::readyRead, this, &MainWindow::sessionSocketData);
        connect(socket, &QLocalSocket::disconnected, this, &MainWindow::sessionSocketDisconnected);
        taken << socket;
    }
    // What came before the socket was taken signals no more.
    for (const QPointer<QLocalSocket>& socket : qAsConst(taken)) {
        collectSessionSocket(socket);
        if (socket && socket->state() == QLocalSocket::UnconnectedState)
            finishSessionSocket(socket);
    }
    // Last: the import may open dialogs, whose event loop may end and delete
    // these sockets.
    sessionImport();
}

void MainWindow::sessionSocketData()
{
    QPointer<QLocalSocket> socket = qobject_cast<QLocalSocket*>(sender());
    // The socket does not signal again for bytes that arrive while a dialog
    // of the import runs; they are collected once it returns.
    while (socket && bufferOf(socket) && socket->bytesAvailable() > 0) {
        collectSessionSocket(socket);
        sessionImport();
    }
}

void MainWindow::sessionSocketDisconnected()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket)
        return;
    collectSessionSocket(socket);
    finishSessionSocket(socket);
    sessionImport();
}

void MainWindow::collectSessionSocket(QLocalSocket* socket)
{
    if (!socket)
        return;
    SessionMessageBuffer* buffer = bufferOf(socket);
    if (!buffer)
        return;
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty())
        return;
    LOG_DEBUG(SocketData) << "socket data size: " << bytes.size();
    const SessionMessageBuffer::State state = buffer->append(bytes, pendingLimitFor(socket, buffer));
    appendToImportQueue(buffer->takeComplete());
    switch (state) {
    case SessionMessageBuffer::State::Open:
        return;
    case SessionMessageBuffer::State::Unusable:
        qWarning().noquote() << QStringLiteral("session socket: unknown or damaged record of code %1; "
                                               "the rest of the message is dropped")
                                    .arg(buffer->unusableCode());
        break;
    case SessionMessageBuffer::State::Overflow:
        qWarning().noquote() << QStringLiteral("session socket: a record longer than %1 bytes; "
                                               "the rest of the message is dropped")
                                    .arg(SessionMessageBuffer::MaxPendingBytes);
        break;
    case SessionMessageBuffer::State::Crowded:
        qWarning().noquote() << QStringLiteral("session socket: the records begun on all connections would hold "
                                               "more than %1 bytes; the rest of this message is dropped")
                                    .arg(SessionMessageBuffer::MaxPendingBytesInTotal);
        break;
    }
    // Nothing more of this sender can be read in step.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    finishSessionSocket(socket);
}

void MainWindow::finishSessionSocket(QLocalSocket* socket)
{
    // The buffer goes with the first finish: a socket finishes once.
    SessionMessageBuffer* buffer = bufferOf(socket);
    if (!buffer)
        return;
    if (buffer->pendingBytes() > 0)
        qWarning().noquote() << QStringLiteral("session socket: the message ends inside a record; "
                                               "its %1 bytes are dropped")
                                    .arg(buffer->pendingBytes());
    delete buffer;
    m_connectionLimitLogged = false;
    disconnect(socket, nullptr, this, nullptr);
    // A deletion asked for inside a box's event loop happens in that loop,
    // under the signal of this socket that may have opened the box.
    if (m_importRunning)
        m_socketsToDelete << socket;
    else
        socket->deleteLater();
    emit sessionSocketFinished();
}
