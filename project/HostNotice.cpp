#include "project/HostNotice.h"

#include <QDataStream>
#include <QDebug>
#include <QLocalSocket>

QByteArray HostNotice::message(qint16 code, const QString& path)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_9);
    stream << code << path;
    return bytes;
}

void HostNotice::send(const QString& serverName, qint16 code, const QString& path)
{
    if (serverName.isEmpty())
        return;
    if (serverName.contains(QLatin1Char('/'))) {
        qWarning().noquote() << "host notice not sent: the server name" << serverName << "holds a \"/\"";
        return;
    }
    const QByteArray bytes = message(code, path);
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(ConnectTimeoutMs)) {
        qInfo().noquote() << "host notice" << code << "not sent:" << socket.errorString();
        return;
    }
    socket.write(bytes);
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(WriteTimeoutMs))
        qInfo().noquote() << "host notice" << code << "not written:" << socket.errorString();
    socket.disconnectFromServer();
}
