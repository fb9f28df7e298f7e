#pragma once

// A host's local server for the tests of the host notices: it listens under
// a name of this process and hands over what each connection sent.

#include <QCoreApplication>
#include <QLocalServer>
#include <QList>
#include <QLocalSocket>

#include <memory>

namespace TestSupport {

class NoticeServer
{
public:
    NoticeServer()
    {
        const QString name = QStringLiteral("korvane-notices-%1").arg(QCoreApplication::applicationPid());
        QLocalServer::removeServer(name);
        m_server.listen(name);
    }
    QString name() const { return m_server.serverName(); }
    QString fullName() const { return m_server.fullServerName(); }
    bool isListening() const { return m_server.isListening(); }

    // The bytes of the next connection, read to its end; empty when none
    // came within 5 s.
    QByteArray take()
    {
        if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(5000))
            return QByteArray();
        std::unique_ptr<QLocalSocket> socket(m_server.nextPendingConnection());
        QByteArray bytes;
        do {
            bytes += socket->readAll();
        } while (socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(5000));
        return bytes + socket->readAll();
    }
    bool hasPending() const { return m_server.hasPendingConnections(); }

    // Every message already sent, in order. Notices are written before the
    // sender returns, so nothing is waited for.
    QList<QByteArray> takeSent()
    {
        QList<QByteArray> sent;
        while (m_server.hasPendingConnections() || m_server.waitForNewConnection(0))
            sent << take();
        return sent;
    }

private:
    QLocalServer m_server;
};

} // namespace TestSupport
