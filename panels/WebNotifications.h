#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;
class QObject;

// The check for a notice from the notification service on the web.
//
// The request is an HTTP GET of the setting "notifyurl" + "?build=" + the
// setting "build" + "&os=" + the system's descriptive name, parsed leniently
// (blanks are percent-encoded). An empty "notifyurl" sends nothing. The
// start-up check (manual false) is sent only while "webnotificationscheck"
// is on; a manual check ("Check Notifications...") always is.
//
// The reply is a JSON object that may hold:
// - "notification": {"critical": bool, "untilbuild": integer, "url": string,
//   "image": string}. It shows when "untilbuild" is at least the running
//   build and "webnotificationscheck", "critical" or manual is true; a
//   missing or fractional "untilbuild" never shows. Showing fetches "image"
//   and shows it in the dialog "Web Notification"; a click on it opens
//   "url" with the desktop's handler. Only http and https addresses are
//   fetched or opened.
// - "newurl": the service's new address. A non-empty, valid http or https
//   address becomes the property "notifyurl" and is stored under that key in
//   the user's settings; anything else is ignored, keeping the old address.
//
// Everything from the network is bounded: both requests ask for the body as
// it is (no compression that the network layer would unpack unseen); a body
// over MaxReplyBytes or an image over MaxImageBytes is aborted as its bytes
// arrive; an image whose header announces a side over MaxImageSide, or
// announces no size, is dropped before it is decoded; a request still
// running transferDeadlineMs() after it was sent, or that long without a
// byte, is aborted, so a server that sends its bytes slowly never holds it
// open; and a body that is not a JSON object shows and stores nothing.
// A manual check whose request fails (no network, a refused or closed
// connection, an error status, an aborted or unreadable answer, no address)
// says so in a warning ("Web Notification") through the prompt service, with
// the parent as its window when it is a widget; the start-up check and a
// failed image end silently, and a check that finds nothing to show says
// nothing.
//
// The network managers and replies are Qt children of the caller's parent,
// which also parents the dialog when it is a widget. Each check creates one
// manager, each notification shown one more; tests wait on their finished
// signals. GUI thread only.
namespace WebNotifications {
constexpr qint64 MaxReplyBytes = 1024 * 1024;
constexpr qint64 MaxImageBytes = 16 * 1024 * 1024;
constexpr int MaxImageSide = 4096;
constexpr int DefaultTransferDeadlineMs = 30000;

// The time each request may take in all; tests shorten it.
int transferDeadlineMs();
void setTransferDeadlineMs(int deadlineMs);
} // namespace WebNotifications

// Keeps the network layer's TLS warnings out of the log and loads the TLS
// support now rather than at the first request.
void warmUpNotifications();

// Sends the request (see above) and returns at once.
void checkWebNotifications(QObject* parent, bool manual);

// The handler of the request's finished reply: reads the notice, fetches
// its image, stores "newurl".
void readNotificationReply(bool manual, QObject* parent, QNetworkReply* reply);

// The handler of the image's finished reply: shows the image modally in the
// dialog "Web Notification", sized to it; each click opens `url`.
void showWebNotification(QObject* parent, const QString& url, QNetworkReply* reply);
