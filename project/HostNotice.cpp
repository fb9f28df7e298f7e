/*
 * Delivers a short notice to another program's local socket and gives the caller no result, only
 * log lines. send() first checks the name, then the socket file, and connects only after both have
 * passed. The path that was checked is also the one connected to, so both steps must go on using
 * the same string.
 */
#include "project/HostNotice.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QByteArray HostNotice::message(qint16 code, const QString& path)
{
    QByteArray bytes;
    // Code 1 with path "/a" takes 10 bytes: 2 for the code, 4 for the byte count 4, and 4 for the
    // two characters.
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
    const QString socketPath = socketPathOf(serverName);
    QString refusal;
    if (!isOwnSocket(socketPath, &refusal)) {
        qWarning().noquote() << "host notice" << code << "not sent:" << refusal;
        return;
    }
    const QByteArray bytes = message(code, path);
    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::ReadWrite);
    if (!socket.waitForConnected(ConnectTimeoutMs)) {
        qInfo().noquote() << "host notice" << code << "not sent:" << socket.errorString();
        return;
    }
    socket.write(bytes);
    // Waiting with nothing left to write returns false, which would be logged as a failure, hence
    // the look at bytesToWrite() first.
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(WriteTimeoutMs))
        qInfo().noquote() << "host notice" << code << "not written:" << socket.errorString();
    socket.disconnectFromServer();
}

QString HostNotice::socketPathOf(const QString& serverName)
{
    // Where the local socket looks for a plain name.
    return QDir::tempPath() + QLatin1Char('/') + serverName;
}

bool HostNotice::isOwnSocket(const QString& socketPath, QString* refusal)
{
    struct stat info = {};
    // lstat judges a link itself, where stat would follow it to its target. `refusal` is written
    // without a null check.
    if (::lstat(QFile::encodeName(socketPath).constData(), &info) != 0) {
        *refusal = QStringLiteral("%1: %2").arg(socketPath, qt_error_string(errno));
        return false;
    }
    if (!S_ISSOCK(info.st_mode)) {
        *refusal = QStringLiteral("%1 is no socket").arg(socketPath);
        return false;
    }
    if (info.st_uid != ::getuid()) {
        *refusal = QStringLiteral("%1 belongs to another user").arg(socketPath);
        return false;
    }
    return true;
}
