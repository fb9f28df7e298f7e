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
// Default pen width in pixels; cursorImage derives the width of its black outline from it.
constexpr qreal kStroke = 5.0;

// The fill is needed because a new QImage holds uninitialised pixels, and whatever a drawing
// leaves untouched has to be transparent.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The round caps carry a line half the pen's width past its end points: with the default 5 pixels,
// a line ending at x = 52 reaches 54.5. Coordinates near the canvas edge have to leave room for
// that.
QPen strokePen(const QColor& color = Qt::white, qreal width = kStroke)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A triangle that points along angleDegrees, measured with y growing downwards: 0 is right, 90
// down, 180 left, -90 up. Both sides are `size` long and open 28 degrees from the axis, so the
// base lies about 0.88 * size behind the tip and is about 0.94 * size wide. A size of 40 gives a
// head some 35 long and 38 wide.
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

// Sets up the state the paint functions start from: the default white pen, no fill and
// antialiasing. A function that wants filled shapes or another width changes the painter itself,
// and the change ends with its icon.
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

// The shape is laid out around the origin, so the rotation turns it about the canvas centre (32,
// 32). Its half length of 27 plus 2.5 of stroke stays below 32, which keeps the ends on the canvas
// at 0 and 90 degrees too.
void drawBandage(QPainter& p, qreal angle)
{
    p.save();
    p.translate(32, 32);
    p.rotate(angle);
    p.drawRoundedRect(QRectF(-27, -10, 54, 20), 10, 10);
    p.drawRect(QRectF(-9, -10, 18, 20));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // Four dots at (-4, -4) to (4, 4), inside the 18 x 20 pad.
    for (int dx : {-4, 4})
        for (int dy : {-4, 4})
            p.drawEllipse(QPointF(dx, dy), 1.8, 1.8);
    p.restore();
}

void drawCurvedArrow(QPainter& p, bool towardsLeft)
{
    p.save();
    // The arrow is laid out pointing left. For the other direction a point is first mirrored and
    // then moved, since the painter applies the later call first: x becomes 64 - x, so the tip at
    // 10 lands at 54.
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
    // At 150 degrees the head points left and slightly down, following the start of the curve. It
    // is stroked as well as filled, so it comes out larger than the same head drawn with fillPath.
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

// The two blades cross near (32, 30) and end at the rims of the handle rings.
QImage cutIcon()
{
    return icon([](QPainter& p) {
        p.drawEllipse(QPointF(18, 48), 8, 8);
        p.drawEllipse(QPointF(46, 48), 8, 8);
        p.drawLine(QPointF(24, 42), QPointF(46, 8));
        p.drawLine(QPointF(40, 42), QPointF(18, 8));
    });
}

// Neither sheet is filled, so both outlines stay visible where they overlap, from (24, 22) to (40,
// 44).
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
        // The clip is filled so that it hides the board's top edge, which runs behind it at y =
        // 12.
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(22, 6, 20, 10), 3, 3);
        p.setBrush(Qt::NoBrush);
        for (int y : {28, 38, 48})
            p.drawLine(QPointF(20, y), QPointF(44, y));
    });
}

// The angle is in degrees, clockwise on screen; main asks for -45, 0 and 90.
QImage healIcon(qreal angle)
{
    return icon([angle](QPainter& p) { drawBandage(p, angle); });
}

QImage moveIcon()
{
    return icon([](QPainter& p) {
        // The bars stop at 10 and 54, six pixels short of the tips at 4 and 60, so that their
        // round ends do not blunt the heads.
        p.drawLine(QPointF(32, 10), QPointF(32, 54));
        p.drawLine(QPointF(10, 32), QPointF(54, 32));
        p.setBrush(Qt::white);
        p.drawPath(arrowHead(QPointF(32, 4), -90, 12));
        p.drawPath(arrowHead(QPointF(32, 60), 90, 12));
        p.drawPath(arrowHead(QPointF(4, 32), 180, 12));
        p.drawPath(arrowHead(QPointF(60, 32), 0, 12));
    });
}

// The small and the large square share the bottom left corner (8, 56); the arrow runs from inside
// the small one towards the large one's top right corner. The large square gets a thinner pen to
// stand behind the small one, and the default pen is put back for the arrow.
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
        // Without a pen the disc is exactly 40 pixels across; a stroke would add 5.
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
        // The bin's path stays open at the top, where the lid line at y = 16 closes it.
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
            // The restore brings back the pen that the square switched off; without it the line
            // beside the square would not be drawn.
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(10, y - 4, 8, 8));
            p.restore();
            p.drawLine(QPointF(26, y), QPointF(54, y));
        }
    });
}

// Fills without a stroke, so the shape keeps its exact size, and puts the caller's pen and brush
// back. The icons can therefore mix it freely with stroked lines.
void fillPath(QPainter& p, const QPainterPath& path)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.restore();
}

// `half` is measured to the line's end point, without the round cap: 10 around (46, 46) with the
// default pen reaches 58.5.
void drawPlus(QPainter& p, QPointF centre, qreal half)
{
    p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
    p.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
}

// A sheet whose top right corner is cut off at 45 degrees; fold has to stay below both width and
// height. With (12, 6, 36, 52, 12) the cut runs from (36, 6) to (48, 18).
QPainterPath page(qreal left, qreal top, qreal width, qreal height, qreal fold)
{
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(left + width - fold, top);
    path.lineTo(left + width, top + fold);
    path.lineTo(left + width, top + height);
    path.lineTo(left, top + height);
    path.closeSubpath();
    return path;
}

// Only the upper edge moves with top; the sides at 8 and 56 and the bottom at 54 are fixed. The
// body starts 6 below the tab, so top has to stay under 48.
QPainterPath folder(qreal top)
{
    QPainterPath path;
    path.moveTo(8, top);
    path.lineTo(24, top);
    path.lineTo(30, top + 6);
    path.lineTo(56, top + 6);
    path.lineTo(56, 54);
    path.lineTo(8, 54);
    path.closeSubpath();
    return path;
}

// A straight arrow with a filled head at `to`.
void drawArrow(QPainter& p, QPointF from, QPointF to, qreal head = 14)
{
    // The two points must differ, because the length is a divisor below.
    const QPointF d = to - from;
    // atan2 on screen coordinates gives the angle as arrowHead expects it: an arrow straight down
    // yields 90.
    const qreal angle = qRadiansToDegrees(std::atan2(d.y(), d.x()));
    const qreal length = std::hypot(d.x(), d.y());
    // The shaft ends 0.6 of the head's size before the tip, inside the head, so its round cap does
    // not show beyond the point. From (32, 6) to (32, 44) with a head of 14 it stops at y = 35.6.
    // The arrow has to be longer than that cut, or the shaft would run backwards.
    p.drawLine(from, from + d * ((length - head * 0.6) / length));
    fillPath(p, arrowHead(to, angle, head));
}

QImage newIcon()
{
    return icon([](QPainter& p) {
        p.drawPath(page(12, 6, 36, 52, 12));
        drawPlus(p, QPointF(46, 46), 10);
    });
}

QImage openIcon()
{
    return icon([](QPainter& p) {
        p.drawPath(folder(12));
        // The flap is left open at the bottom, where the folder's own edge at y = 54 closes it.
        QPainterPath flap;
        flap.moveTo(8, 54);
        flap.lineTo(18, 30);
        flap.lineTo(60, 30);
        flap.lineTo(56, 54);
        p.drawPath(flap);
    });
}

QImage saveIcon()
{
    return icon([](QPainter& p) {
        // A tray open at the top: the arrow's tip stops at y = 44, ten pixels above its floor.
        p.drawPolyline(QPolygonF({QPointF(10, 36), QPointF(10, 54), QPointF(54, 54), QPointF(54, 36)}));
        drawArrow(p, QPointF(32, 6), QPointF(32, 44));
    });
}

QImage importIcon()
{
    return icon([](QPainter& p) {
        // The frame is open on the left, so the arrow enters it; exportIcon mirrors the frame and
        // lets the arrow leave on the right.
        p.drawPolyline(QPolygonF({QPointF(30, 10), QPointF(54, 10), QPointF(54, 54), QPointF(30, 54)}));
        drawArrow(p, QPointF(6, 32), QPointF(44, 32));
    });
}

QImage exportIcon()
{
    return icon([](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(34, 10), QPointF(10, 10), QPointF(10, 54), QPointF(34, 54)}));
        drawArrow(p, QPointF(22, 32), QPointF(60, 32));
    });
}

QImage reportIcon()
{
    return icon([](QPainter& p) {
        p.drawPath(page(10, 6, 44, 52, 12));
        p.setPen(strokePen(Qt::white, 3.0));
        for (int y : {18, 26})
            p.drawLine(QPointF(18, y), QPointF(38, y));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The three bars stand on a common base line: 40 + 10, 34 + 16 and 44 + 6 all give 50.
        p.drawRect(QRectF(18, 40, 6, 10));
        p.drawRect(QRectF(28, 34, 6, 16));
        p.drawRect(QRectF(38, 44, 6, 6));
    });
}

QImage deselectIcon()
{
    return icon([](QPainter& p) {
        QPen dashed = strokePen(Qt::white, 3.5);
        // Dash lengths count in pen widths: 2.0 at a width of 3.5 means 7 pixels of dash and 7 of
        // gap. The round caps lengthen a dash by 3.5 in all and shorten the gap by as much.
        dashed.setDashPattern({2.0, 2.0});
        p.setPen(dashed);
        p.drawRect(QRectF(8, 8, 40, 40));
        p.setPen(strokePen());
        p.drawLine(QPointF(36, 36), QPointF(56, 56));
        p.drawLine(QPointF(56, 36), QPointF(36, 56));
    });
}

// A flat diamond 44 wide and 20 high, seen as a sheet lying down; y is its middle. Two of them 14
// apart, as newLayerIcon draws them, overlap by 6.
QPainterPath sheet(qreal y)
{
    QPainterPath path;
    path.moveTo(6, y);
    path.lineTo(28, y - 10);
    path.lineTo(50, y);
    path.lineTo(28, y + 10);
    path.closeSubpath();
    return path;
}

QImage newLayerIcon()
{
    return icon([](QPainter& p) {
        p.drawPath(sheet(40));
        p.drawPath(sheet(26));
        drawPlus(p, QPointF(50, 50), 9);
    });
}

QImage newGroupIcon()
{
    return icon([](QPainter& p) {
        p.drawPath(folder(10));
        // Thinner lines, ending at x = 36, leave room for the plus, which starts at 40; it needs
        // the default pen again.
        p.setPen(strokePen(Qt::white, 3.0));
        for (int y : {30, 38, 46})
            p.drawLine(QPointF(16, y), QPointF(36, y));
        p.setPen(strokePen());
        drawPlus(p, QPointF(47, 38), 7);
    });
}

QImage stopIcon()
{
    return icon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(14, 14, 36, 36), 3, 3);
    });
}

QImage playIcon()
{
    // arrowHead alone makes the triangle: with the tip at 52 and a size of 40 its base lies near x
    // = 17, which roughly centres it.
    return icon([](QPainter& p) {
        fillPath(p, arrowHead(QPointF(52, 32), 0, 40));
    });
}

QImage previousIcon()
{
    return icon([](QPainter& p) {
        // The bar's stroke ends at 16.5 and the tip starts at 18, so a gap of 1.5 keeps them
        // apart; nextIcon has the same gap mirrored.
        p.drawLine(QPointF(14, 14), QPointF(14, 50));
        fillPath(p, arrowHead(QPointF(18, 32), 180, 36));
    });
}

QImage nextIcon()
{
    return icon([](QPainter& p) {
        p.drawLine(QPointF(50, 14), QPointF(50, 50));
        fillPath(p, arrowHead(QPointF(46, 32), 0, 36));
    });
}

QImage loopIcon()
{
    return icon([](QPainter& p) {
        // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. The arcs
        // cover 30 to 180 and 210 to 360 degrees; the two gaps of 30 degrees hold the arrow heads,
        // which both point clockwise.
        p.drawArc(QRectF(10, 14, 44, 36), 30 * 16, 150 * 16);
        p.drawArc(QRectF(10, 14, 44, 36), 210 * 16, 150 * 16);
        fillPath(p, arrowHead(QPointF(52, 26), 70, 13));
        fillPath(p, arrowHead(QPointF(12, 38), 250, 13));
    });
}

QImage snapIcon()
{
    return icon([](QPainter& p) {
        QPainterPath magnet;
        magnet.moveTo(14, 8);
        magnet.lineTo(14, 34);
        // From the left arm's end the half circle goes counterclockwise, through the bottom, to
        // (50, 34), where the right arm begins.
        magnet.arcTo(QRectF(14, 16, 36, 36), 180, 180);
        magnet.lineTo(50, 8);
        p.setPen(strokePen(Qt::white, 9.0));
        p.drawPath(magnet);
        p.setPen(strokePen(Qt::black, 9.5));
        // Clear mode erases to transparent whatever the pen's colour, cutting a band from about y
        // = 13 to 23 through both arms to set off the poles. It has to come last: anything drawn
        // after it in this mode would be erased too.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawLine(QPointF(8, 18), QPointF(56, 18));
    });
}

// A flag on a pole over a time line: the time marker.
QImage markersIcon()
{
    return icon([](QPainter& p) {
        p.drawLine(QPointF(6, 54), QPointF(58, 54));
        p.drawLine(QPointF(22, 54), QPointF(22, 10));
        QPainterPath flag;
        flag.moveTo(22, 10);
        flag.lineTo(48, 19);
        flag.lineTo(22, 28);
        flag.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(flag);
    });
}

QImage helpIcon()
{
    return icon([](QPainter& p) {
        p.drawEllipse(QPointF(32, 32), 26, 26);
        QPainterPath hook;
        hook.moveTo(23, 25);
        // A negative sweep runs clockwise: from the left over the top to the lower right, at about
        // (36.5, 32). The path then bends back to the middle, above the dot.
        hook.arcTo(QRectF(23, 15, 18, 18), 180, -240);
        hook.lineTo(32, 38);
        p.drawPath(hook);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(32, 47), 2.5, 2.5);
    });
}

QImage aboutIcon()
{
    return icon([](QPainter& p) {
        p.drawEllipse(QPointF(32, 32), 26, 26);
        p.drawLine(QPointF(32, 28), QPointF(32, 46));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(32, 18), 2.5, 2.5);
    });
}

// The head points down with its tip on the vertical line; the thinner line at y = 58 is the base
// it stands on.
QImage cursorIcon()
{
    return icon([](QPainter& p) {
        p.drawLine(QPointF(32, 18), QPointF(32, 58));
        fillPath(p, arrowHead(QPointF(32, 22), 90, 18));
        p.setPen(strokePen(Qt::white, 3.0));
        p.drawLine(QPointF(8, 58), QPointF(56, 58));
    });
}

QImage displaceIcon()
{
    return icon([](QPainter& p) {
        p.setPen(strokePen(Qt::white, 4.0));
        p.drawRect(QRectF(8, 22, 34, 34));
        // The back edges are the front square's corners moved by (14, -14), which makes a box seen
        // from the front; hidden edges are left out.
        p.drawPolyline(QPolygonF({QPointF(8, 22), QPointF(22, 8), QPointF(56, 8), QPointF(56, 42), QPointF(42, 56)}));
        p.drawLine(QPointF(42, 22), QPointF(56, 8));
    });
}

QImage handIcon()
{
    return icon([](QPainter& p) {
        p.setPen(strokePen(Qt::white, 6.0));
        for (int i = 0; i < 4; ++i) {
            const qreal x = 20 + i * 8;
            // The finger tips form an arch: for i = 0 to 3 they lie at y = 16, 12, 12 and 16.
            p.drawLine(QPointF(x, 34), QPointF(x, 10 + std::abs(i - 1.5) * 4));
        }
        p.drawLine(QPointF(14, 44), QPointF(8, 30));
        p.setPen(strokePen());
        QPainterPath palm;
        palm.moveTo(14, 44);
        palm.cubicTo(18, 58, 30, 60, 38, 58);
        palm.cubicTo(46, 56, 46, 44, 46, 34);
        p.drawPath(palm);
    });
}

// The lens is centred on (26, 26), where zoomInIcon and zoomOutIcon place their signs. The wide
// pen is for the handle alone; the default pen is set again before returning so that those signs
// get the usual width.
void drawMagnifier(QPainter& p)
{
    p.drawEllipse(QPointF(26, 26), 17, 17);
    p.setPen(strokePen(Qt::white, 8.0));
    p.drawLine(QPointF(40, 40), QPointF(56, 56));
    p.setPen(strokePen());
}

QImage zoomIcon()
{
    return icon([](QPainter& p) { drawMagnifier(p); });
}

QImage zoomInIcon()
{
    return icon([](QPainter& p) {
        drawMagnifier(p);
        drawPlus(p, QPointF(26, 26), 8);
    });
}

QImage zoomOutIcon()
{
    return icon([](QPainter& p) {
        drawMagnifier(p);
        p.drawLine(QPointF(18, 26), QPointF(34, 26));
    });
}

// Mouse cursors are shown as drawn, not tinted: white strokes on a black
// outline, so they stay visible over any spectrogram.
QImage cursorImage(const Painting& paint)
{
    QImage image = canvas(kIconSize, kIconSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The same painting runs twice, first 9 pixels wide in black, then 5 wide in white, which
    // leaves 2 pixels of black on either side. A painting passed in must not set a pen of its own,
    // or both passes would come out alike; that rules out drawMagnifier here.
    painter.setPen(strokePen(Qt::black, kStroke + 4.0));
    paint(painter);
    painter.setPen(strokePen());
    paint(painter);
    return image;
}

QImage zoomCursor()
{
    return cursorImage([](QPainter& p) {
        p.drawEllipse(QPointF(26, 26), 17, 17);
        p.drawLine(QPointF(39, 39), QPointF(56, 56));
        p.drawLine(QPointF(18, 26), QPointF(34, 26));
        p.drawLine(QPointF(26, 18), QPointF(26, 34));
    });
}

// The box of displaceIcon pulled in from the edges: the outline adds 4.5 pixels around the lines,
// so the right side at 54 reaches 58.5.
QImage displaceCursor()
{
    return cursorImage([](QPainter& p) {
        p.drawRect(QRectF(10, 22, 32, 32));
        p.drawPolyline(QPolygonF({QPointF(10, 22), QPointF(22, 10), QPointF(54, 10), QPointF(54, 42), QPointF(42, 54)}));
        p.drawLine(QPointF(42, 22), QPointF(54, 10));
    });
}

// A few samples as stems, the middle one grabbed: the waveform's sample edit.
QImage sampleIcon()
{
    return icon([](QPainter& p) {
        const qreal heights[] = {12, 26, 40, 22, 8};
        for (int i = 0; i < 5; ++i) {
            // The heights count upwards from the base line at y = 48, so the stems end at y = 36,
            // 22, 8, 26 and 40.
            const QPointF top(8 + i * 12, 48 - heights[i]);
            p.drawLine(QPointF(top.x(), 48), top);
            p.drawEllipse(top, i == 2 ? 6.0 : 3.0, i == 2 ? 6.0 : 3.0);
        }
        p.drawLine(QPointF(2, 48), QPointF(62, 48));
    });
}

QImage moveTimeIcon()
{
    return icon([](QPainter& p) {
        drawArrow(p, QPointF(32, 32), QPointF(4, 32));
        drawArrow(p, QPointF(32, 32), QPointF(60, 32));
        // The centre line is drawn last, over the point where both arrows start.
        p.setPen(strokePen(Qt::white, 3.0));
        p.drawLine(QPointF(32, 14), QPointF(32, 50));
    });
}

QImage scaleTimeIcon()
{
    return icon([](QPainter& p) {
        p.drawLine(QPointF(6, 14), QPointF(6, 50));
        p.drawLine(QPointF(58, 14), QPointF(58, 50));
        // Smaller heads than the default suit the short shafts, and the tips stop 6 pixels before
        // the bars' centre lines.
        drawArrow(p, QPointF(32, 32), QPointF(12, 32), 12);
        drawArrow(p, QPointF(32, 32), QPointF(52, 32), 12);
    });
}

QImage scaleFreqIcon()
{
    return icon([](QPainter& p) {
        p.drawLine(QPointF(14, 6), QPointF(50, 6));
        p.drawLine(QPointF(14, 58), QPointF(50, 58));
        drawArrow(p, QPointF(32, 32), QPointF(32, 12), 12);
        drawArrow(p, QPointF(32, 32), QPointF(32, 52), 12);
    });
}

// Longer in time, narrower in frequency.
QImage scalePitchIcon()
{
    return icon([](QPainter& p) {
        drawArrow(p, QPointF(20, 32), QPointF(4, 32), 11);
        drawArrow(p, QPointF(44, 32), QPointF(60, 32), 11);
        drawArrow(p, QPointF(32, 4), QPointF(32, 22), 11);
        drawArrow(p, QPointF(32, 60), QPointF(32, 42), 11);
    });
}

// Window buttons of the dark style set: light glyphs, shown as they are.
QImage windowButton(const Painting& paint)
{
    QImage image = canvas(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grey is part of the picture here, unlike the white of the command icons. The thinner pen
    // suits a canvas half as wide.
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
        // Just the part of the rear window that the front one leaves visible is drawn, so no lines
        // cross inside the front square.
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
    // The seed fixes the whole sequence; drawSpectrum makes a new generator for a picture, so
    // pictures do not depend on the order in which they are drawn.
    explicit Texture(quint32 seed) : m_state(seed) {}
    double next()
    {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform.
        m_state = m_state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest 8 are
        // dropped. The remaining 24 give a value from 0 up to, but not including, 1.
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
    // The grid has a fixed number of cells, whatever the area: at 600 x 340 a cell measures 6.25
    // by about 7.1 pixels.
    const int columns = 96;
    const int rows = 48;
    const qreal w = area.width() / columns;
    const qreal h = area.height() / rows;
    for (int c = 0; c < columns; ++c) {
        const double time = double(c) / columns;
        // The base pitch, in rows, swings between 3 and 9 and goes through one and a half periods
        // over the width.
        const double pitch = 6.0 + 3.0 * std::sin(time * 6.2832 * 1.5);
        for (int r = 0; r < rows; ++r) {
            // Row 0 is the top of the picture, so the frequency counts down from 48 there to 1 at
            // the bottom.
            const double freq = double(rows - r);
            // One random value is taken per cell, column by column; swapping the loops or skipping
            // cells would change every picture made from the same seed.
            double level = 0.12 * noise.next();
            for (int harmonic = 1; harmonic <= 6; ++harmonic) {
                const double distance = std::abs(freq - pitch * harmonic);
                // A bell curve around the harmonic's row, weaker for higher harmonics. With a
                // pitch of 6, the cell at row 6 gets 1 from the first harmonic, and the one at 12
                // gets 1/2 from the second.
                level += std::exp(-distance * distance / 1.5) / harmonic;
            }
            // The sum can pass 1 where bands meet or noise adds up; the cap keeps hue and
            // brightness within the range from 0 to 1 that fromHsvF accepts. Level 0 gives hue
            // 0.66 at brightness 0.15, level 1 gives hue 0.16 at full brightness.
            level = std::min(1.0, level);
            const QColor colour = QColor::fromHsvF(0.66 - 0.5 * level, 0.8, 0.15 + 0.85 * level);
            // The extra half pixel makes neighbours overlap; without it the antialiased edges
            // would leave faint seams between the cells.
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
    // One outline for both arms: up along the upper arm, back to the elbow at half the width and
    // height, down the leg and back to the stem. It starts and ends on the stem's right edge, at
    // 0.52 and 0.62 of the height.
    arms << QPointF(x + stem, y + h * 0.52) << QPointF(x + w * 0.72, y) << QPointF(x + w, y)
         << QPointF(x + w * 0.5, y + h * 0.5) << QPointF(x + w, y + h) << QPointF(x + w * 0.72, y + h)
         << QPointF(x + stem, y + h * 0.62);
    k.addPolygon(arms);
    k.setFillRule(Qt::WindingFill);
    // Merging stem and arms into a single outline keeps a pen, such as the one appIcon uses, from
    // tracing the edge between them.
    return k.simplified();
}

// Every measure is a fraction of size, so the picture scales as a whole: at 256 the tile is inset
// by about 10 pixels and its corners have a radius of about 46.
QImage appIcon(int size)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, size * 0.18, size * 0.18);
    // The spectrum is painted in rectangles, so the clip is what gives the tile its round corners.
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
    // This local path hides the function page() within fileIcon.
    QPainterPath page;
    page.moveTo(left, top);
    page.lineTo(right - fold, top);
    page.lineTo(right, top + fold);
    page.lineTo(right, bottom);
    page.lineTo(left, bottom);
    page.closeSubpath();
    p.fillPath(page, QColor(0xf2, 0xf2, 0xf2));
    // The clip keeps the spectrum within the sheet's outline; it is lifted again so that the
    // outline's stroke is not cut in half.
    p.setClipPath(page);
    drawSpectrum(p, QRectF(left, size * 0.42, right - left, size * 0.46), 11);
    p.setClipping(false);
    // The turned-down corner is filled after the sheet and before the outline, so the outline's
    // stroke lies over its slanted edge.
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
    // Unlike canvas(), this starts from an opaque dark grey, so the finished picture has no
    // transparent parts.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x28, 0x28, 0x28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawSpectrum(p, QRectF(0, 0, width, height), seed);
    // The gradient runs from left to right only. Its cover falls from 250 of 255, which nearly
    // hides the spectrum, to 40 at the right edge, so the mark on the left stands on a calm
    // ground.
    QLinearGradient shade(0, 0, width, 0);
    shade.setColorAt(0.0, QColor(0x28, 0x28, 0x28, 250));
    shade.setColorAt(0.55, QColor(0x28, 0x28, 0x28, 170));
    shade.setColorAt(1.0, QColor(0x28, 0x28, 0x28, 40));
    p.fillRect(image.rect(), shade);
    if (withMark) {
        // The mark and both its margins follow the height, so it sits equally far from the left
        // and top edges: at a height of 340 it is about 98 x 122 pixels, 48 from either edge.
        const qreal markHeight = height * 0.36;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x99, 0xff));
        p.drawPath(letterK(QRectF(height * 0.14, height * 0.14, markHeight * 0.8, markHeight)));
    }
    return image;
}

// One output file: the path below the output folder and the function that draws it. std::function
// takes the plain drawing functions as well as the lambdas that fix an angle, size or seed.
struct Image
{
    const char* path;
    std::function<QImage()> draw;
};

} // namespace

// Two overlapping discs, the layers of the composite view; switched on,
// their common part is filled, as the layers are shown mixed.
QImage mixIcon(bool on)
{
    return icon([on](QPainter& p) {
        const QRectF left(6, 14, 36, 36);
        const QRectF right(22, 14, 36, 36);
        if (on) {
            QPainterPath a;
            a.addEllipse(left);
            QPainterPath b;
            b.addEllipse(right);
            // The overlap, between x = 22 and 42, is filled first, so both outlines are then drawn
            // over it.
            fillPath(p, a.intersected(b));
        }
        p.drawEllipse(left);
        p.drawEllipse(right);
    });
}

// The selection's 4 x 4 pattern textures: opaque grey levels, rows from the
// top. The views repeat them over the window, one texel per one or more
// pixels.
QImage pattern(const int (&levels)[4][4])
{
    // The table is indexed by row, then column, so a pattern reads in the source as it looks in
    // the image. Levels have to lie within 0 to 255, since qRgba keeps just the low 8 bits of a
    // value.
    QImage image(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgba(levels[y][x], levels[y][x], levels[y][x], 255));
    }
    return image;
}

QImage patternNone()
{
    static const int levels[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    return pattern(levels);
}

// 2 x 2 blocks.
QImage patternChecker()
{
    // Opposite edges of the tile differ, so the blocks go on without a break when it is repeated.
    static const int levels[4][4] = {{0, 0, 255, 255}, {0, 0, 255, 255}, {255, 255, 0, 0}, {255, 255, 0, 0}};
    return pattern(levels);
}

// Diagonal stripes.
QImage patternZebra()
{
    // The level depends mainly on x + y: 255 where the sum divides by 4, near 0 two steps further
    // and middle greys between. The stripes therefore rise to the right and continue across the
    // tile's edges when it is repeated.
    static const int levels[4][4] = {
        {255, 134, 5, 133}, {127, 0, 124, 255}, {5, 125, 255, 137}, {134, 255, 137, 0}};
    return pattern(levels);
}

// Returns 0 when all images are written, 1 at the first that cannot be saved and 2 on wrong
// arguments. Files written before a failure stay. No application object is made: painting on a
// QImage needs none as long as no text is drawn.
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
        {"icons/new.png", newIcon},
        {"icons/open.png", openIcon},
        {"icons/save.png", saveIcon},
        {"icons/import.png", importIcon},
        {"icons/export.png", exportIcon},
        {"icons/report.png", reportIcon},
        {"icons/deselect.png", deselectIcon},
        {"icons/newlayer.png", newLayerIcon},
        {"icons/newgroup.png", newGroupIcon},
        {"icons/stop.png", stopIcon},
        {"icons/play.png", playIcon},
        {"icons/previous.png", previousIcon},
        {"icons/next.png", nextIcon},
        {"icons/loop.png", loopIcon},
        {"icons/snap.png", snapIcon},
        {"icons/markers.png", markersIcon},
        {"icons/help.png", helpIcon},
        {"icons/about.png", aboutIcon},
        {"icons/cursor.png", cursorIcon},
        {"icons/displace.png", displaceIcon},
        {"icons/hand.png", handIcon},
        {"icons/zoom.png", zoomIcon},
        {"icons/zoomin.png", zoomInIcon},
        {"icons/zoomout.png", zoomOutIcon},
        {"icons/sample.png", sampleIcon},
        {"icons/movetime.png", moveTimeIcon},
        {"icons/scaletime.png", scaleTimeIcon},
        {"icons/scalefreq.png", scaleFreqIcon},
        {"icons/scalepitch.png", scalePitchIcon},
        {"icons/mixoff.png", [] { return mixIcon(false); }},
        {"icons/mixon.png", [] { return mixIcon(true); }},
        {"shaders/patternnone.png", patternNone},
        {"shaders/patternchecker.png", patternChecker},
        {"shaders/patternzebra.png", patternZebra},
        {"stylesheets/zoomcursor.png", zoomCursor},
        {"stylesheets/displacecursor.png", displaceCursor},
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
        // Cutting the last section leaves the folder: "out/icons/cut.png" gives "out/icons".
        // Saving does not create folders, so this has to come first; if it fails, the save below
        // fails and reports it.
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        // An image is drawn when its turn comes and released after saving, so the pictures are
        // never all in memory together.
        if (!image.draw().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
