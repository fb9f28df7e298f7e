// Draws the pictures of the host plug-in's effect windows ("edit.png",
// "send.png", "bridge.png") with QPainter into the folder given as the only
// argument. A build tool: the host plug-in itself uses no Qt and only reads
// the files. The drawing is deterministic: the same files on every build.

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 140;

// A band of spectrum-like columns, the same in every window.
void drawSpectrum(QPainter& p, const QColor& accent)
{
    p.setPen(Qt::NoPen);
    for (int column = 0; column < 32; ++column) {
        const double x = 20.0 + column * 8.0;
        const double level = 0.5 + 0.45 * std::sin(column * 0.37) * std::cos(column * 0.11);
        const double height = 18.0 + level * 70.0;
        QColor colour = accent;
        colour.setAlphaF(0.25 + 0.5 * level);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(x, kHeight - 24.0 - height, 5.0, height), 2, 2);
    }
}

QImage picture(const QColor& accent, const std::function<void(QPainter&)>& emblem)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, kHeight);
    background.setColorAt(0, QColor(38, 40, 48));
    background.setColorAt(1, QColor(16, 17, 22));
    p.fillRect(image.rect(), background);
    drawSpectrum(p, accent);
    p.setPen(QPen(accent.lighter(140), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.translate(kWidth - 90, kHeight / 2);
    emblem(p);
    p.end();
    return image;
}

// Edit: a wave with a pen stroke through it.
void drawEdit(QPainter& p)
{
    QPainterPath wave;
    wave.moveTo(-45, 0);
    for (int x = -45; x <= 45; x += 3)
        wave.lineTo(x, 18 * std::sin(x * 0.14));
    p.drawPath(wave);
    p.drawLine(QPointF(-20, 35), QPointF(25, -35));
}

// Send: an arrow into a box.
void drawSend(QPainter& p)
{
    p.drawRoundedRect(QRectF(5, -30, 40, 60), 6, 6);
    p.drawLine(QPointF(-45, 0), QPointF(20, 0));
    p.drawLine(QPointF(20, 0), QPointF(5, -14));
    p.drawLine(QPointF(20, 0), QPointF(5, 14));
}

// Bridge: an arch over two piers.
void drawBridge(QPainter& p)
{
    QPainterPath arch;
    arch.moveTo(-45, 25);
    arch.quadTo(0, -55, 45, 25);
    p.drawPath(arch);
    p.drawLine(QPointF(-50, 25), QPointF(50, 25));
    for (int x : { -25, 0, 25 })
        p.drawLine(QPointF(x, 25), QPointF(x, x == 0 ? -14 : -2));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath("."))
        return 1;
    const struct
    {
        const char* name;
        QColor accent;
        std::function<void(QPainter&)> emblem;
    } pictures[] = {
        { "edit.png", QColor(80, 170, 255), drawEdit },
        { "send.png", QColor(120, 220, 140), drawSend },
        { "bridge.png", QColor(255, 170, 70), drawBridge },
    };
    for (const auto& entry : pictures) {
        if (!picture(entry.accent, entry.emblem).save(folder.filePath(entry.name), "PNG")) {
            fprintf(stderr, "cannot write %s\n", entry.name);
            return 1;
        }
    }
    return 0;
}
