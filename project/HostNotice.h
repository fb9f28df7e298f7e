#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The notices the program sends to the local server of the workstation that
// handed it a file: one message per connection, a code and a path, and no
// answer read.
//
// Message: a QDataStream of version 17 (big-endian) holding the code as a
// qint16, then the path as a QString (a quint32 byte count, then UTF-16
// characters; 0xFFFFFFFF for a null string). The version is fixed, never the
// build's default, since the peer reads that layout.
class HostNotice
{
public:
    enum Code : qint16 {
        OpeningStarted = 0,    // before a file given to the program is read
        Opened = 1,            // after it was opened
        ExportBackStarted = 2, // before the host file is written again
        ExportBackDone = 3,    // after it was written
        Closed = 4,            // the host file's project was closed
    };

    static constexpr int ConnectTimeoutMs = 250;
    static constexpr int WriteTimeoutMs = 30000;

    static QByteArray message(qint16 code, const QString& path);

    // Connects to the local server `serverName`, waiting up to
    // ConnectTimeoutMs; only when connected, writes the message, waits up to
    // WriteTimeoutMs for it to leave and disconnects. A server that is
    // absent or slow only costs the waiting. An empty name sends nothing,
    // and so does a name holding "/": it would name a socket anywhere in the
    // file system rather than a server. The notice goes only to a socket
    // file of this user: a name whose file (see socketPathOf) is missing, no
    // socket (a link included) or another user's is refused with a warning,
    // whoever gave the name. Blocks the calling thread meanwhile.
    static void send(const QString& serverName, qint16 code, const QString& path);

    // The file a local socket connects to for the plain name `serverName`:
    // the temporary folder + "/" + the name.
    static QString socketPathOf(const QString& serverName);
    // True when `socketPath` itself (not a link's target) is a socket owned
    // by this user; else false with the reason in `refusal`.
    static bool isOwnSocket(const QString& socketPath, QString* refusal);

private:
    HostNotice() = delete;
};
