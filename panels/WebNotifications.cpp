#include "panels/WebNotifications.h"

#include "core/AppProperties.h"
#include "core/LogFilterRules.h"
#include "widgets/Prompt.h"
#include "widgets/QLabelExt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace WebNotifications;

namespace {

const QString SslWarningsOff = QStringLiteral("qt.network.ssl.warning=false");

int s_transferDeadlineMs = DefaultTransferDeadlineMs;

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

QUrl lenientUrl(const QString& text)
{
    return QUrl(text, QUrl::TolerantMode);
}

// A GET that asks for the body as it is: left to itself the network layer
// asks for gzip and unpacks the reply before anything here could count its
// bytes, so a small reply could unpack to gigabytes.
QNetworkRequest identityRequest(const QUrl& address)
{
    QNetworkRequest request(address);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(s_transferDeadlineMs);
    return request;
}

const QString ReceivedBodyName = QStringLiteral("receivedbody");

// Aborts the download as soon as it announces or delivers more than
// `maxBytes`, so a hostile server cannot fill the memory, or once it has
// taken longer than the transfer deadline. The bytes are
// taken out of the reply as they arrive and counted: a reply whose buffer
// is full waits for its reader before it takes more from the network, so
// leaving them there until the end would stall a body that has no length.
void limitDownload(QNetworkReply* reply, qint64 maxBytes)
{
    // The request's own timeout only counts the time since the last byte:
    // a server that sends one now and then needs a deadline in all.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(s_transferDeadlineMs);

    reply->setReadBufferSize(maxBytes + 1);
    auto* received = new QBuffer(reply);
    received->setObjectName(ReceivedBodyName);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            reply->abort();
    });
    // Not downloadProgress: the network layer throttles it, so a fast
    // server could deliver everything before it is first emitted.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received, maxBytes] {
        QByteArray& data = received->buffer();
        data += reply->readAll();
        if (data.size() > maxBytes) {
            data.clear();
            reply->abort();
        }
    });
}

// The whole body, or nothing when it fails or exceeds `maxBytes`.
bool readBody(QNetworkReply* reply, qint64 maxBytes, QByteArray* body)
{
    if (reply->error() != QNetworkReply::NoError)
        return false;
    const auto* received = reply->findChild<QBuffer*>(ReceivedBodyName, Qt::FindDirectChildrenOnly);
    *body = received ? received->data() : QByteArray();
    const qint64 room = maxBytes + 1 - body->size();
    if (room > 0)
        *body += reply->read(room);
    return body->size() <= maxBytes;
}

// "untilbuild": an integral JSON number; anything else counts as absent (0).
double untilBuild(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0.0;
    const double number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number ? number : 0.0;
}

void storeNewUrl(const QJsonValue& value)
{
    const QString text = value.toString();
    if (text.isEmpty() || !isWebAddress(lenientUrl(text)))
        return;
    setAndStoreAppProperty("notifyurl", text);
}

void fetchImage(QObject* parent, const QString& url, const QString& image)
{
    const QUrl address = lenientUrl(image);
    if (!isWebAddress(address))
        return;
    auto* manager = new QNetworkAccessManager(parent);
    QObject::connect(manager, &QNetworkAccessManager::finished, manager,
                     [parent, url](QNetworkReply* reply) { showWebNotification(parent, url, reply); });
    limitDownload(manager->get(identityRequest(address)), MaxImageBytes);
}

// Decodes `data` only when its header announces a size within the limit.
QImage decodeImage(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize announced = reader.size();
    if (!announced.isValid() || announced.width() > MaxImageSide || announced.height() > MaxImageSide)
        return QImage();
    QImage image = reader.read();
    if (image.width() > MaxImageSide || image.height() > MaxImageSide)
        return QImage();
    return image;
}

// A check the user asked for answers when it fails; the start-up check
// keeps quiet, since a machine without a network hears nothing new in it at
// every start.
void reportFailure(bool manual, QObject* parent, const QString& text)
{
    if (manual)
        Prompt::warning(qobject_cast<QWidget*>(parent), QStringLiteral("Web Notification"), text);
}

QString unreachableText(const QString& reason)
{
    return QCoreApplication::translate("WebNotifications", "Could not reach the notification service.\n\n%1")
        .arg(reason);
}

} // namespace

int WebNotifications::transferDeadlineMs()
{
    return s_transferDeadlineMs;
}

void WebNotifications::setTransferDeadlineMs(int deadlineMs)
{
    s_transferDeadlineMs = deadlineMs;
}

void warmUpNotifications()
{
    addLogFilterRule(SslWarningsOff);
    QSslSocket::supportsSsl();
}

void checkWebNotifications(QObject* parent, bool manual)
{
    addLogFilterRule(SslWarningsOff);
    if (!manual && !appProperty("webnotificationscheck").toBool())
        return;
    const QString notifyUrl = appProperty("notifyurl").toString();
    if (notifyUrl.isEmpty()) {
        reportFailure(manual, parent,
                      unreachableText(QCoreApplication::translate("WebNotifications", "No address is set.")));
        return;
    }

    auto* manager = new QNetworkAccessManager(parent);
    QObject::connect(manager, &QNetworkAccessManager::finished, manager,
                     [manual, parent](QNetworkReply* reply) { readNotificationReply(manual, parent, reply); });
    const QUrl address = lenientUrl(notifyUrl + QStringLiteral("?build=") + appProperty("build").toString()
                                    + QStringLiteral("&os=") + QSysInfo::prettyProductName());
    limitDownload(manager->get(identityRequest(address)), MaxReplyBytes);
}

void readNotificationReply(bool manual, QObject* parent, QNetworkReply* reply)
{
    QByteArray body;
    if (!readBody(reply, MaxReplyBytes, &body)) {
        // An answer over the limit was aborted as it came in.
        reportFailure(manual, parent, unreachableText(reply->errorString()));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        reportFailure(manual, parent,
                      QCoreApplication::translate("WebNotifications",
                                                  "The notification service sent an answer that cannot be read."));
        return;
    }
    const QJsonObject top = document.object();

    if (top.contains(QLatin1String("notification"))) {
        const QJsonObject notification = top.value(QLatin1String("notification")).toObject();
        const bool critical = notification.value(QLatin1String("critical")).toBool(false);
        const double until = untilBuild(notification.value(QLatin1String("untilbuild")));
        const QString url = notification.value(QLatin1String("url")).toString();
        const QString image = notification.value(QLatin1String("image")).toString();
        const int build = appProperty("build").toInt();
        const bool wanted = appProperty("webnotificationscheck").toBool() || critical || manual;
        if (until >= build && wanted)
            fetchImage(parent, url, image);
    }

    if (top.contains(QLatin1String("newurl")))
        storeNewUrl(top.value(QLatin1String("newurl")));
}

void showWebNotification(QObject* parent, const QString& url, QNetworkReply* reply)
{
    QByteArray data;
    if (!readBody(reply, MaxImageBytes, &data))
        return;
    const QImage image = decodeImage(data);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;

    auto* dialog = new QDialog(qobject_cast<QWidget*>(parent),
                               Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                   | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(QStringLiteral("Web Notification"));
    dialog->setFixedSize(image.size());

    auto* label = new QLabelExt(dialog);
    label->setPixmap(QPixmap::fromImage(image));
    label->setCursor(Qt::PointingHandCursor);
    const QUrl address = lenientUrl(url);
    QObject::connect(label, &QLabelExt::clicked, label, [address] {
        // The reply chooses the address: never let it name a local file or
        // another program's scheme.
        if (isWebAddress(address))
            QDesktopServices::openUrl(address);
    });

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    // The parent may go while the dialog runs.
    const QPointer<QDialog> shown(dialog);
    dialog->exec();
    delete shown.data();
}
