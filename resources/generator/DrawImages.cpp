// Draws the program's images (command icons, window buttons, edition
// artwork) with QPainter and writes them as PNG files below the folder given
// as the only argument. The build runs it and compiles the results into the
// program's resources, so every picture is our own and reproducible: the
// drawing is deterministic (no clock, a fixed seed for the textures).

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Command icons are tinted by the program (only their alpha counts), so they
// are drawn in white on a transparent 64 x 64 canvas.
constexpr int kIconSize = 64;
constexpr qreal kStroke = 5.0;

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QPen strokePen(const QColor& color = Qt::white, qreal width = kStroke)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath arrowHead(QPointF tip, qreal angleDegrees, qreal size)
{
    const qreal a = qDegreesToRadians(angleDegrees);
    const qreal spread = qDegreesToRadians(28.0);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - QPointF(std::cos(a - spread), std::sin(a - spread)) * size);
    head.lineTo(tip - QPointF(std::cos(a + spread), std::sin(a + spread)) * size);
    head.closeSubpath();
    return head;
}

using Painting = std::function<void(QPainter&)>;

QImage icon(const Painting& paint)
{
    QImage image = canvas(kIconSize, kIconSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(strokePen());
    painter.setBrush(Qt::NoBrush);
    paint(painter);
    return image;
}

void drawBandage(QPainter& p, qreal angle)
{
    p.save();
    p.translate(32, 32);
    p.rotate(angle);
    p.drawRoundedRect(QRectF(-27, -10, 54, 20), 10, 10);
    p.drawRect(QRectF(-9, -10, 18, 20));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    for (int dx : {-4, 4})
        for (int dy : {-4, 4})
            p.drawEllipse(QPointF(dx, dy), 1.8, 1.8);
    p.restore();
}

void drawCurvedArrow(QPainter& p, bool towardsLeft)
{
    p.save();
    if (!towardsLeft) {
        p.translate(kIconSize, 0);
        p.scale(-1, 1);
    }
    QPainterPath curve;
    curve.moveTo(18, 26);
    curve.cubicTo(30, 14, 54, 18, 54, 38);
    curve.cubicTo(54, 50, 44, 54, 34, 54);
    p.drawPath(curve);
    p.setBrush(Qt::white);
    p.drawPath(arrowHead(QPointF(10, 30), 150, 16));
    p.restore();
}

QImage menuIcon()
{
    return icon([](QPainter& p) {
        for (int y : {18, 32, 46})
            p.drawLine(QPointF(12, y), QPointF(52, y));
    });
}

QImage cutIcon()
{
    return icon([](QPainter& p) {
        p.drawEllipse(QPointF(18, 48), 8, 8);
        p.drawEllipse(QPointF(46, 48), 8, 8);
        p.drawLine(QPointF(24, 42), QPointF(46, 8));
        p.drawLine(QPointF(40, 42), QPointF(18, 8));
    });
}

QImage copyIcon()
{
    return icon([](QPainter& p) {
        p.drawRoundedRect(QRectF(10, 10, 30, 34), 4, 4);
        p.drawRoundedRect(QRectF(24, 22, 30, 34), 4, 4);
    });
}

QImage deleteIcon()
{
    return icon([](QPainter& p) {
        p.drawLine(QPointF(16, 16), QPointF(48, 48));
        p.drawLine(QPointF(48, 16), QPointF(16, 48));
    });
}

QImage pasteIcon()
{
    return icon([](QPainter& p) {
        p.drawRoundedRect(QRectF(12, 12, 40, 44), 4, 4);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(22, 6, 20, 10), 3, 3);
        p.setBrush(Qt::NoBrush);
        for (int y : {28, 38, 48})
            p.drawLine(QPointF(20, y), QPointF(44, y));
    });
}

QImage healIcon(qreal angle)
{
    return icon([angle](QPainter& p) { drawBandage(p, angle); });
}

QImage moveIcon()
{
    return icon([](QPainter& p) {
        p.drawLine(QPointF(32, 10), QPointF(32, 54));
        p.drawLine(QPointF(10, 32), QPointF(54, 32));
        p.setBrush(Qt::white);
        p.drawPath(arrowHead(QPointF(32, 4), -90, 12));
        p.drawPath(arrowHead(QPointF(32, 60), 90, 12));
        p.drawPath(arrowHead(QPointF(4, 32), 180, 12));
        p.drawPath(arrowHead(QPointF(60, 32), 0, 12));
    });
}

QImage scaleIcon()
{
    return icon([](QPainter& p) {
        p.drawRect(QRectF(8, 28, 28, 28));
        p.setPen(strokePen(Qt::white, 3.0));
        p.drawRect(QRectF(8, 8, 48, 48));
        p.setPen(strokePen());
        p.drawLine(QPointF(24, 40), QPointF(50, 14));
        p.setBrush(Qt::white);
        p.drawPath(arrowHead(QPointF(54, 10), -45, 14));
    });
}

QImage recordIcon()
{
    return icon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(32, 32), 20, 20);
    });
}

QImage undoIcon()
{
    return icon([](QPainter& p) { drawCurvedArrow(p, true); });
}

QImage redoIcon()
{
    return icon([](QPainter& p) { drawCurvedArrow(p, false); });
}

QImage trashIcon()
{
    return icon([](QPainter& p) {
        p.drawLine(QPointF(10, 16), QPointF(54, 16));
        p.drawLine(QPointF(26, 16), QPointF(28, 8));
        p.drawLine(QPointF(28, 8), QPointF(36, 8));
        p.drawLine(QPointF(36, 8), QPointF(38, 16));
        QPainterPath bin;
        bin.moveTo(15, 16);
        bin.lineTo(19, 56);
        bin.lineTo(45, 56);
        bin.lineTo(49, 16);
        p.drawPath(bin);
        for (int x : {26, 32, 38})
            p.drawLine(QPointF(x, 26), QPointF(x, 46));
    });
}

QImage itemsIcon()
{
    return icon([](QPainter& p) {
        for (int y : {16, 32, 48}) {
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(10, y - 4, 8, 8));
            p.restore();
            p.drawLine(QPointF(26, y), QPointF(54, y));
        }
    });
}

// Window buttons of the dark style set: light glyphs, shown as they are.
QImage windowButton(const Painting& paint)
{
    QImage image = canvas(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(strokePen(QColor(0xd0, 0xd0, 0xd0), 2.5));
    painter.setBrush(Qt::NoBrush);
    paint(painter);
    return image;
}

QImage minimizeButton()
{
    return windowButton([](QPainter& p) { p.drawLine(QPointF(9, 22), QPointF(23, 22)); });
}

QImage maximizeButton()
{
    return windowButton([](QPainter& p) { p.drawRect(QRectF(9, 9, 14, 14)); });
}

QImage reduceButton()
{
    return windowButton([](QPainter& p) {
        p.drawRect(QRectF(8, 12, 12, 12));
        p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(12, 8), QPointF(24, 8), QPointF(24, 20), QPointF(20, 20)}));
    });
}

QImage closeButton()
{
    return windowButton([](QPainter& p) {
        p.drawLine(QPointF(10, 10), QPointF(22, 22));
        p.drawLine(QPointF(22, 10), QPointF(10, 22));
    });
}

// A small linear congruential generator: the same texture on every build.
class Texture
{
public:
    explicit Texture(quint32 seed) : m_state(seed) {}
    double next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return double(m_state >> 8) / double(1u << 24);
    }

private:
    quint32 m_state;
};

// Harmonic bands with noise over a dark field, in the program's colour map
// from deep blue through teal to warm yellow.
void drawSpectrum(QPainter& p, const QRectF& area, quint32 seed)
{
    Texture noise(seed);
    const int columns = 96;
    const int rows = 48;
    const qreal w = area.width() / columns;
    const qreal h = area.height() / rows;
    for (int c = 0; c < columns; ++c) {
        const double time = double(c) / columns;
        const double pitch = 6.0 + 3.0 * std::sin(time * 6.2832 * 1.5);
        for (int r = 0; r < rows; ++r) {
            const double freq = double(rows - r);
            double level = 0.12 * noise.next();
            for (int harmonic = 1; harmonic <= 6; ++harmonic) {
                const double distance = std::abs(freq - pitch * harmonic);
                level += std::exp(-distance * distance / 1.5) / harmonic;
            }
            level = std::min(1.0, level);
            const QColor colour = QColor::fromHsvF(0.66 - 0.5 * level, 0.8, 0.15 + 0.85 * level);
            p.fillRect(QRectF(area.left() + c * w, area.top() + r * h, w + 0.5, h + 0.5), colour);
        }
    }
}

// The letter K of the edition's mark, as a polygon (no font needed).
QPainterPath letterK(const QRectF& box)
{
    const qreal x = box.left();
    const qreal y = box.top();
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal stem = w * 0.24;
    QPainterPath k;
    k.addRect(QRectF(x, y, stem, h));
    QPolygonF arms;
    arms << QPointF(x + stem, y + h * 0.52) << QPointF(x + w * 0.72, y) << QPointF(x + w, y)
         << QPointF(x + w * 0.5, y + h * 0.5) << QPointF(x + w, y + h) << QPointF(x + w * 0.72, y + h)
         << QPointF(x + stem, y + h * 0.62);
    k.addPolygon(arms);
    k.setFillRule(Qt::WindingFill);
    return k.simplified();
}

QImage appIcon(int size)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, size * 0.18, size * 0.18);
    p.setClipPath(rounded);
    drawSpectrum(p, tile, 7);
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, 200), size * 0.02));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawPath(letterK(QRectF(size * 0.3, size * 0.24, size * 0.42, size * 0.52)));
    return image;
}

QImage fileIcon(int size)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal left = size * 0.18;
    const qreal right = size * 0.82;
    const qreal top = size * 0.06;
    const qreal bottom = size * 0.94;
    const qreal fold = size * 0.2;
    QPainterPath page;
    page.moveTo(left, top);
    page.lineTo(right - fold, top);
    page.lineTo(right, top + fold);
    page.lineTo(right, bottom);
    page.lineTo(left, bottom);
    page.closeSubpath();
    p.fillPath(page, QColor(0xf2, 0xf2, 0xf2));
    p.setClipPath(page);
    drawSpectrum(p, QRectF(left, size * 0.42, right - left, size * 0.46), 11);
    p.setClipping(false);
    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    corner.closeSubpath();
    p.fillPath(corner, QColor(0xc8, 0xc8, 0xc8));
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), size * 0.015));
    p.drawPath(page);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x99, 0xff));
    p.drawPath(letterK(QRectF(left + size * 0.08, size * 0.14, size * 0.2, size * 0.22)));
    return image;
}

QImage artwork(int width, int height, quint32 seed, bool withMark)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x28, 0x28, 0x28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawSpectrum(p, QRectF(0, 0, width, height), seed);
    QLinearGradient shade(0, 0, width, 0);
    shade.setColorAt(0.0, QColor(0x28, 0x28, 0x28, 250));
    shade.setColorAt(0.55, QColor(0x28, 0x28, 0x28, 170));
    shade.setColorAt(1.0, QColor(0x28, 0x28, 0x28, 40));
    p.fillRect(image.rect(), shade);
    if (withMark) {
        const qreal markHeight = height * 0.36;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x99, 0xff));
        p.drawPath(letterK(QRectF(height * 0.14, height * 0.14, markHeight * 0.8, markHeight)));
    }
    return image;
}

struct Image
{
    const char* path;
    std::function<QImage()> draw;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const Image images[] = {
        {"icons/menu.png", menuIcon},
        {"icons/cut.png", cutIcon},
        {"icons/copy.png", copyIcon},
        {"icons/delete.png", deleteIcon},
        {"icons/paste.png", pasteIcon},
        {"icons/heal.png", [] { return healIcon(-45); }},
        {"icons/healhorizontal.png", [] { return healIcon(0); }},
        {"icons/healvertical.png", [] { return healIcon(90); }},
        {"icons/move.png", moveIcon},
        {"icons/scale.png", scaleIcon},
        {"icons/record.png", recordIcon},
        {"icons/undo.png", undoIcon},
        {"icons/redo.png", redoIcon},
        {"icons/trash.png", trashIcon},
        {"icons/items.png", itemsIcon},
        {"stylesheets/black/minimize.png", minimizeButton},
        {"stylesheets/black/maximize.png", maximizeButton},
        {"stylesheets/black/reduce.png", reduceButton},
        {"stylesheets/black/close.png", closeButton},
        {"resources/kvp/splashscreen.png", [] { return artwork(600, 340, 3, true); }},
        {"resources/kvp/appicon.png", [] { return appIcon(256); }},
        {"resources/kvp/fileicon.png", [] { return fileIcon(256); }},
        {"resources/kvp/installerbanner.png", [] { return artwork(493, 58, 5, false); }},
        {"resources/kvp/installerbackground.png", [] { return artwork(493, 312, 9, true); }},
    };
    for (const Image& image : images) {
        const QString path = root + QLatin1Char('/') + QLatin1String(image.path);
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        if (!image.draw().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
