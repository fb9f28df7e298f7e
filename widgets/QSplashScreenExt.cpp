/*
 * Shows a picture and a message in a fixed-size window. The constructor resamples the picture once
 * for the application's pixel ratio, and showMessage() stores the text that each paintEvent()
 * draws over it.
 */
#include "widgets/QSplashScreenExt.h"
#include "pluginapi/Rounding.h"

#include <QGuiApplication>
#include <QPainter>

#include <cmath>

QSplashScreenExt::QSplashScreenExt(const QPixmap& picture)
    : QFrame(nullptr, Qt::CustomizeWindowHint | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const double pictureRatio = picture.devicePixelRatio();
    // An 800-pixel-wide picture of ratio 2 makes the widget 400 wide; at an application ratio of
    // 1.5 the stored copy has 600 pixels.
    setFixedSize(roundHalfUpToInt(picture.width() / pictureRatio), roundHalfUpToInt(picture.height() / pictureRatio));
    const double appRatio = qApp->devicePixelRatio();
    m_picture = picture.scaled(roundHalfUpToInt(picture.width() * appRatio / pictureRatio),
                               roundHalfUpToInt(picture.height() * appRatio / pictureRatio), Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    m_picture.setDevicePixelRatio(appRatio);
}

void QSplashScreenExt::showMessage(const QString& text, float x, float y, const QColor& colour)
{
    m_message = text;
    m_messageX = x;
    m_messageY = y;
    m_messageColour = colour;
    // Start-up runs without an event loop; paint now.
    repaint();
}

void QSplashScreenExt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.drawPixmap(area, m_picture);
    painter.setPen(m_messageColour);
    painter.setFont(QFont(QStringLiteral("unknown"), 9, QFont::Normal, false));
    // The fractions are of the widget's size: x = 0.5 in a width of 400 starts the text at 200.
    painter.drawText(QPoint(int(area.left() + area.width() * m_messageX), int(area.top() + area.height() * m_messageY)),
                     m_message);
}
