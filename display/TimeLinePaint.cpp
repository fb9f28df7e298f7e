// The time line's cached background and the live overlay over it.

#include "display/TimeLine.h"

#include "display/ColorSetting.h"
#include "display/DisplayMetrics.h"
#include "display/TimeLineLabels.h"
#include "pluginapi/ILayer.h"

#include <QAction>
#include <QPainter>
#include <QPolygonF>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

QSize TimeLine::sizeHint() const
{
    return minimumSizeHint();
}

QSize TimeLine::minimumSizeHint() const
{
    return QSize(0, DisplayMetrics::timeLineHeight(fontMetrics()));
}

// The pixmap is sized in device pixels, while its device pixel ratio lets the drawing code keep
// using widget coordinates. At ratio 1.5 a width of 801 becomes 1202 pixels. A new pixmap has
// undefined content, so it has to be marked dirty.
void TimeLine::resizeEvent(QResizeEvent*)
{
    const qreal ratio = devicePixelRatioF();
    m_background = QPixmap(qRound(width() * ratio), qRound(height() * ratio));
    m_background.setDevicePixelRatio(ratio);
    setDirty();
}

// Brings the cached pixmap up to date before the painter on the widget opens, then layers the live
// parts over it: pointer tick, selection, and the transport on top. Moving one of these needs only
// a repaint, not a new background.
void TimeLine::paintEvent(QPaintEvent*)
{
    if (m_dirty)
        drawBackground();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font());
    painter.drawPixmap(0, 0, m_background);

    // A negative pressure means there is no pointer to show.
    if (m_pointer.pressure >= 0.0f) {
        const int x = truncatedPixelOf(m_pointer.time);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawLine(x, h, x, h - 5);
    }
    const LayerPtr selection = selectionLayer();
    if (isFormatValid() && selection && !selection->isEmpty()) {
        const Range range = selection->range(false);
        const int x1 = truncatedPixelOf(double(range.start));
        const int x2 = truncatedPixelOf(double(range.end()));
        QColor color = colorSetting("colorselection");
        color.setAlphaF(0.5);
        painter.fillRect(x1, h - 3, x2 - x1, 3, color);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int x = truncatedPixelOf(double(m_transportPosition));
    // The tip points down at the middle of the transport's pixel column, hence the half pixels;
    // the base is 12 pixels wide, 8 above the lower edge.
    const QPolygonF triangle({QPointF(x + 0.5, h), QPointF(x + 6.5, h - 8), QPointF(x - 5.5, h - 8)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorSetting("colortransport"));
    painter.drawPolygon(triangle);
}

// Draws from back to front: bands, ticks, labels, unit, markers, so a flag covers a label it
// meets. The unit's place is settled before the labels and descriptions, because both end there.
void TimeLine::drawBackground()
{
    // A null pixmap, as for an empty widget, leaves m_dirty set, so a later paint tries again.
    if (m_background.isNull())
        return;
    const int w = width();
    const int h = height();
    const int boundary = bandBoundary();
    QPainter painter(&m_background);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font());
    painter.fillRect(0, 0, w, h, palette().color(QPalette::Window));
    painter.fillRect(0, boundary, w, h - boundary, palette().color(QPalette::Highlight));

    painter.setPen(palette().color(QPalette::WindowText));
    for (double tick : m_convert.timeTicks(m_area, w, 7)) {
        const int x = truncatedPixelOf(tick);
        painter.drawLine(x, h, x, h - 3);
    }
    // Labels wider than the usual spacing of the major ticks (a clock time
    // is) space the ticks out so that labels never run into each other.
    const QFontMetrics metrics = painter.fontMetrics();
    // One width serves all labels, measured at the two ends of the visible range, with 2 pixels to
    // spare.
    const int labelWidth = std::max(metrics.horizontalAdvance(m_convert.timeText(m_area.time)),
                                    metrics.horizontalAdvance(m_convert.timeText(m_area.time + m_area.timeLength)))
                           + 2;
    const QString suffix = Convert::timeUnitSuffix(m_timeUnit);
    const int suffixBox = std::max(20, metrics.horizontalAdvance(suffix) + 1);
    // A label width of 60 asks for 60 + 30 + 8 + 1 = 99 pixels between ticks; a width of 40 gives
    // 69 and is raised to 70.
    const QList<double> majorTicks = m_convert.timeTicks(m_area, w, TimeLineLabels::tickDistance(labelWidth));
    QList<int> majorColumns;
    for (double tick : majorTicks) {
        const int x = truncatedPixelOf(tick);
        painter.drawLine(x, h, x, h - 7);
        // Columns are appended in the order of majorTicks, one for each, so that a label's index
        // finds its time again below.
        majorColumns.append(x);
    }
    // The unit stands at the right end, left of a flag standing there; no
    // label runs into it.
    const int unitLeft = TimeLineLabels::unitLeft(flagColumns(), w, suffixBox);
    const QList<TimeLineLabels::Label> labels = TimeLineLabels::place(majorColumns, labelWidth, unitLeft);
    for (const TimeLineLabels::Label& label : labels) {
        painter.drawText(QRect(label.left, boundary - 10, labelWidth, 10), Qt::AlignCenter,
                         m_convert.timeText(majorTicks[label.index]));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawText(QRect(unitLeft, 0, suffixBox, 12), Qt::AlignRight | Qt::AlignTop, suffix);

    if (m_markersAction->isChecked())
        drawMarkers(painter, unitLeft);
    m_dirty = false;
}

// Has to agree with the flag shape in drawMarkers, or the unit would be drawn under a flag. A
// region from column 100 to 300 gives 100 to 110 and 290 to 300. Hidden markers give no columns,
// and the unit keeps the right end.
QList<QPair<int, int>> TimeLine::flagColumns() const
{
    QList<QPair<int, int>> columns;
    if (!m_markersAction->isChecked())
        return columns;
    // As drawMarkers draws them: a flag 10 pixels wide to the right of a
    // marker or a region's start, to the left of a region's end.
    for (const Marker& marker : qAsConst(m_markers)) {
        const int x = truncatedPixelOf(double(marker.position));
        columns.append({x, x + 10});
        if (marker.length > 0) {
            // Added as doubles, since the sum of two large sample counts could overflow qint64.
            const int x2 = truncatedPixelOf(double(marker.position) + double(marker.length));
            columns.append({x2 - 10, x2});
        }
    }
    return columns;
}

// Works in two passes: the first draws every flag and collects its column, the second writes the
// descriptions, which need the complete sorted list to know where the next flag stands.
void TimeLine::drawMarkers(QPainter& painter, int textEnd)
{
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const int h = height();
    const QColor textColor = palette().color(QPalette::HighlightedText);
    const QColor markerColor = colorSetting("colormarkers");
    const QColor regionColor = colorSetting("colorregions");
    // `direction` is 1 for a flag to the right of its line and -1 for one to the left. The sloped
    // flag is smoothed, while the line over the full height is drawn without antialiasing to stay
    // one sharp pixel wide.
    const auto drawFlag = [&](int x, int direction, const QColor& color) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({QPointF(x, 14), QPointF(x + 10 * direction, 7), QPointF(x + 10 * direction, 0),
                                       QPointF(x, 0)}));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(color);
        painter.drawLine(x, h - 1, x, 0);
    };
    const auto drawId = [&](int left, int id, const QColor& flag) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(textColorOn(flag));
        painter.drawText(QRect(left, -2, 10, 14), Qt::AlignHCenter | Qt::AlignTop, QString::number(id));
    };

    QVector<int> edges;
    edges.reserve(m_markers.size() * 2);
    for (const Marker& marker : qAsConst(m_markers)) {
        const bool region = marker.length > 0;
        const QColor& color = region ? regionColor : markerColor;
        const int x = truncatedPixelOf(double(marker.position));
        drawFlag(x, 1, color);
        edges.append(x);
        // A region shows its id on both flags. Its end also counts as an edge, so its description
        // stops before its own end flag.
        if (region) {
            const int x2 = truncatedPixelOf(double(marker.position) + double(marker.length));
            drawFlag(x2, -1, color);
            edges.append(x2);
            drawId(x2 - 10, marker.id, color);
        }
        drawId(x, marker.id, color);
    }

    // A description runs to the next flag, clipped there; drawText shows it
    // as plain text, whatever a file put into it.
    std::sort(edges.begin(), edges.end());
    painter.setPen(textColor);
    for (const Marker& marker : qAsConst(m_markers)) {
        if (marker.description.isEmpty())
            continue;
        const int x = truncatedPixelOf(double(marker.position));
        // The search always finds x, because the first pass stored the same column; the entry
        // after it is the next flag, or a second one on the same column.
        const auto first = std::lower_bound(edges.cbegin(), edges.cend(), x);
        // The 10 added to textEnd cancel the 10 pixels the box keeps free before `next`, so the
        // text may reach exactly to the unit.
        const int next = std::min(first + 1 < edges.cend() ? *(first + 1) : width(), textEnd + 10);
        // Leaves 10 pixels for the marker's own flag and 10 for one pointing left from `next`.
        // Flags at 100 and 200 give a box from 110 to 190; flags 20 pixels apart or less leave no
        // room, and the description is skipped.
        const QRect box(x + 10, -2, next - x - 20, 14);
        if (box.width() > 0)
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, marker.description);
    }
}
