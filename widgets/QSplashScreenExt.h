#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>

// The start-up splash: a frameless, translucent window showing a picture at
// its logical size (pixels / the picture's device pixel ratio) and one line of
// text. GUI thread only.
class QSplashScreenExt : public QFrame
{
public:
    explicit QSplashScreenExt(const QPixmap& picture);

    // x and y: the text's baseline start as fractions of the width and height. Repaints at once.
    void showMessage(const QString& text, float x, float y, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QString m_message;
    float m_messageX = 0.0f;
    float m_messageY = 0.0f;
    QColor m_messageColour;
};
