/*
 * Maps the project's extent onto the bar's width and lets the pointer change the visible range.
 * Each pointer event takes a fresh BarScale, turns m_area into a Span of pixels, works out a new
 * area, bounds it to the project and sends it on. A press stores the area and position that a drag
 * starts from and sets a drag flag; moves read these, and the release clears the flags. Painting
 * uses the same scale, so what is drawn and what can be grabbed agree.
 */
#include "display/OverviewBar.h"

#include "core/LayerGroup.h"
#include "display/ColorSetting.h"
#include "display/DisplayMetrics.h"
#include "display/DisplayProperties.h"
#include "display/WheelInput.h"
#include "pluginapi/ILayer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

OverviewBar::OverviewBar(QWidget* parent) : TimeStrip(QStringLiteral("OverviewBar"), parent)
{
    m_menu = new QMenu(this);
    m_markersAction = makeMarkersAction(tr("Time Markers and Regions"));
    m_zoomOutAction = makeZoomOutAction(tr("Zoom Out"));
    m_menu->addAction(m_markersAction);
    m_menu->addSeparator();
    m_menu->addAction(m_zoomOutAction);
    // Without tracking, moves would arrive only while a button is down, and the cursor could not
    // show beforehand what a press would do.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

OverviewBar::~OverviewBar() = default;

// ---------------------------------------------------------------------------
// Geometry

QSize OverviewBar::sizeHint() const
{
    return minimumSizeHint();
}

QSize OverviewBar::minimumSizeHint() const
{
    return QSize(0, DisplayMetrics::overviewBarHeight(fontMetrics()));
}

OverviewBar::BarScale OverviewBar::barScale() const
{
    return {projectExtent(), width()};
}

bool OverviewBar::acceptsPointer(const BarScale& scale) const
{
    // The pointer code divides by the width to get samples per pixel, so a bar without width is
    // refused along with an empty project.
    return isFormatValid() && !scale.extent.isEmpty() && scale.width > 0;
}

qint64 OverviewBar::BarScale::pixelOf(qint64 samples) const
{
    if (extent.isEmpty())
        return 0;
    // Markers and areas come from files and other views: a position far
    // outside the project is drawn off the bar, never through an overflow.
    const qint64 limited = std::clamp(samples, extent.start - extent.length, extent.end() + extent.length);
    // Multiplying before dividing keeps the fraction. With an extent of 48000 samples from 0 and a
    // width of 800, sample 12000 gives pixel 200, and sample 1000000 is first limited to 96000 and
    // gives 1600, right of the bar.
    return width * (limited - extent.start) / extent.length;
}

qint64 OverviewBar::BarScale::pixelOf(double samples, bool roundUp) const
{
    // NaN would pass through the clamp, and its conversion to an integer is undefined, so it
    // counts as the project's start.
    if (std::isnan(samples))
        return pixelOf(extent.start);
    const double low = double(extent.start - extent.length);
    const double high = double(extent.end() + extent.length);
    const double rounded = roundUp ? std::ceil(samples) : std::floor(samples);
    // The limit is applied while the value is still a double, because converting one beyond the
    // 64-bit range is undefined.
    return pixelOf(qint64(std::clamp(rounded, low, high)));
}

OverviewBar::Span OverviewBar::BarScale::spanOf(const Area& area) const
{
    // The left edge is rounded down and the right edge up, so samples that are partly visible are
    // inside the rectangle.
    return {pixelOf(area.time, false), pixelOf(area.time + area.timeLength, true)};
}

int OverviewBar::grabMargin() const
{
    // The reach of an edge to either side, a quarter of the bar's height: 5 pixels for a height of
    // 20.
    return qRound(float(height()) * 0.25f);
}

void OverviewBar::setArea(const Area& area)
{
    m_area = area.boundedBy(projectAreaFromZero(m_root));
    sendArea();
}

// ---------------------------------------------------------------------------
// Menu and bus

void OverviewBar::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu->popup(event->globalPos());
}

void OverviewBar::onLayerContentChange(int, const LayerRange& range)
{
    // A change that names no layer may concern anything drawn here, so it goes on to the repaint.
    if (range.layer && (range.layer == m_root.layer(LayerRoot::SelectionPreview)
                        || range.layer == m_root.layer(LayerRoot::ActivePreview)))
        return;
    update();
}

// ---------------------------------------------------------------------------
// Pointer

void OverviewBar::mousePressEvent(QMouseEvent* event)
{
    const BarScale scale = barScale();
    // This looks at the buttons held, not the one just pressed, so a left press while the right
    // button is down is ignored too.
    if ((event->buttons() & Qt::RightButton) || !acceptsPointer(scale))
        return;
    const qint64 x = event->x();
    const Span span = scale.spanOf(m_area);
    const int g = grabMargin();
    // The tests run one after the other on the span at the press.
    if (x < span.left - g || x > span.right + g) {
        // The distance from the rectangle's centre to the pointer, in samples. At 60 samples per
        // pixel, a span from 100 to 200 and a press at 400 give 60 × 250 = 15000.
        const double shift = scale.samplesPerPixel() * double(x - span.left - (span.right - span.left) / 2);
        Area area = m_area;
        area.time += float(shift);
        m_area = area.boundedBy(projectAreaFromZero(m_root));
        update();
        m_pressPosition = event->pos();
        // Stored after the jump and its bounding, so a drag that goes on from this press starts at
        // the range now shown.
        m_pressArea = m_area;
        m_moving = true;
        setCursor(Qt::ClosedHandCursor);
        IEvent::send(this, DisplayAreaChange, m_area, this);
    }
    if (span.left - g <= x && x <= span.left + g) {
        m_pressPosition = event->pos();
        m_pressArea = m_area;
        m_leftDrag = true;
    }
    if (span.right - g <= x && x <= span.right + g) {
        m_pressPosition = event->pos();
        m_pressArea = m_area;
        m_rightDrag = true;
    }
    // The middle exists only when the span is wider than two margins. With a margin of 5, a span
    // from 100 to 200 is moved from pixels 106 to 194.
    if (span.left + g < x && x < span.right - g) {
        m_pressPosition = event->pos();
        m_pressArea = m_area;
        m_moving = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void OverviewBar::mouseMoveEvent(QMouseEvent* event)
{
    const BarScale scale = barScale();
    if (!acceptsPointer(scale))
        return;
    const qint64 x = event->x();
    const int g = grabMargin();
    // The cursor follows the position only between drags; during one it keeps the shape it had at
    // the press, even when the pointer leaves the rectangle.
    if (!m_moving && !m_leftDrag && !m_rightDrag) {
        const Span span = scale.spanOf(m_area);
        if (x < span.left - g || x > span.right + g)
            unsetCursor();
        else if (std::abs(x - span.left) <= g || std::abs(x - span.right) <= g)
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::OpenHandCursor);
    }
    const double travel = scale.samplesPerPixel() * double(x - m_pressPosition.x());
    const Area project = projectAreaFromZero(m_root);
    const double minimum = DisplayProperties::minTransformSize();
    // The end at the press stays fixed while the left edge is dragged, and the start stays fixed
    // for the right edge.
    const double pressEnd = m_pressArea.time + m_pressArea.timeLength;
    if (m_leftDrag) {
        // The minimum length stops the edge before it reaches the other one. With a press area
        // from 1000 to 5000 and a minimum of 100, a travel of 4500 gives a start of 4900, not
        // 5500. The project's start is applied afterwards and so has the last word.
        double start = std::min(m_pressArea.time + travel, pressEnd - minimum);
        start = std::max(start, project.time);
        Area area = m_pressArea;
        area.time = start;
        area.timeLength = pressEnd - start;
        setArea(area);
    }
    if (m_rightDrag) {
        double end = std::max(pressEnd + travel, m_pressArea.time + minimum);
        end = std::min(end, project.time + project.timeLength);
        Area area = m_pressArea;
        area.timeLength = end - m_pressArea.time;
        setArea(area);
    }
    if (m_moving) {
        Area area = m_pressArea;
        area.time += float(travel);
        // The length stays that of the press; setArea() then keeps the moved range within the
        // project.
        setArea(area);
    }
}

void OverviewBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_moving = false;
    m_leftDrag = false;
    m_rightDrag = false;
    // With the flags already cleared, this call sends no area and just sets the cursor for where
    // the pointer is now.
    mouseMoveEvent(event);
}

void OverviewBar::wheelEvent(QWheelEvent* event)
{
    const BarScale scale = barScale();
    if (!acceptsPointer(scale))
        return;
    const WheelSteps steps = wheelSteps(event->angleDelta(), event->modifiers(), event->buttons());
    const float factor = wheelZoomFactor(steps.folded ? steps.x + steps.y : steps.y - steps.x);
    const qint64 p = qint64(event->position().x());
    Span span = scale.spanOf(m_area);
    // Where the pointer is within the rectangle, 0 at its left edge and 1 at its right. The lower
    // limit of 1 avoids a division by zero when both edges fall on one pixel.
    const double anchor = double(p - span.left) / double(std::max<qint64>(span.right - span.left, 1));
    const Area project = projectAreaFromZero(m_root);
    Area area = m_area;
    const double newLength = factor * area.timeLength;
    // Keeps the sample under the pointer in place. With a length of 4000, a factor of 0.5 and an
    // anchor of 0.25, the start moves by 500, and the sample 1000 after the old start is still a
    // quarter of the way into the new 2000.
    area.time += (area.timeLength - newLength) * float(anchor);
    area.timeLength = newLength;
    area = area.boundedBy(project);
    if (anchor < 0.0 || anchor > 1.0) {
        // Outside the rectangle the zoomed range is then centred on the pointer.
        span = scale.spanOf(area);
        area.time += float(scale.samplesPerPixel() * double(p - (span.left + (span.right - span.left) / 2)));
        area = area.boundedBy(project);
    }
    m_area = area;
    sendArea();
}

void OverviewBar::enterEvent(QEvent*)
{
    m_hovered = true;
    update();
}

void OverviewBar::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// ---------------------------------------------------------------------------
// Painting

void OverviewBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font());
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const BarScale scale = barScale();
    const Range extent = scale.extent;
    // The background is already filled, so an empty project shows a plain bar.
    if (extent.isEmpty())
        return;
    const int h = height();
    const Span span = scale.spanOf(m_area);
    // pixelOf() gives at least minus one bar width and at most two, so the narrowing to int loses
    // nothing.
    const int left = int(span.left);
    const int right = int(span.right);
    painter.fillRect(left, 0, right - left - 1, h - 1, palette().color(QPalette::Highlight));

    drawLayers(painter, scale);

    const LayerPtr selection = m_root.layer(LayerRoot::Selection);
    if (selection && !selection->isEmpty()) {
        const Range range = selection->range(false);
        const int x1 = int(scale.pixelOf(range.start));
        const int x2 = int(scale.pixelOf(range.end()));
        QColor color = colorSetting("colorselection");
        color.setAlphaF(0.5);
        painter.fillRect(x1, 1, x2 - x1, h - 2, color);
    }

    if (m_markersAction->isChecked()) {
        const QColor markerColor = colorSetting("colormarkers");
        const QColor regionColor = colorSetting("colorregions");
        for (const Marker& marker : qAsConst(m_markers)) {
            const bool region = marker.length > 0;
            painter.setPen(region ? regionColor : markerColor);
            const int x = int(scale.pixelOf(marker.position));
            painter.drawLine(x, 2, x, h - 2);
            if (region) {
                // A position and length from a file may add up past the largest integer.
                const qint64 largest = std::numeric_limits<qint64>::max();
                // The comparison subtracts instead of adding, so it can't overflow itself: the
                // length is above zero here. A position 10 below the largest integer with a length
                // of 50 ends at the largest integer.
                const qint64 end =
                    marker.position > largest - marker.length ? largest : marker.position + marker.length;
                const int x2 = int(scale.pixelOf(end));
                painter.drawLine(x2, 1, x2, h - 2);
            }
        }
    }

    painter.setPen(colorSetting("colortransport"));
    const int transport = int(scale.pixelOf(m_transportPosition));
    painter.drawLine(transport, 1, transport, h - 2);

    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel further than the given width, so its last column is
    // right - 1, just beyond the fill.
    painter.drawRect(left, 0, right - left - 1, h - 1);

    // Two dotted grip lines near each edge. At the least width of 9 they fall 2, 3, 5 and 6 pixels
    // from the left, inside the outline.
    if (m_hovered && right - left >= 9) {
        painter.setPen(QPen(QBrush(palette().color(QPalette::HighlightedText)), 1, Qt::DotLine, Qt::SquareCap,
                            Qt::BevelJoin));
        for (int x : {left + 3, left + 6, right - 4, right - 7})
            painter.drawLine(x, 3, x, h - 3);
    }
}

namespace {

// A row of the bar: a layer shown below "Project", whether it is heard, and
// how many rows follow it inside it (an open group's).
struct BarRow
{
    LayerPtr layer;
    Range range;
    bool audible = true;
    // Includes the rows of nested open groups; stays 0 for a closed group.
    int ownRows = 0;
};

// The rows in display order (a group's children follow it while it is
// open), from one walk of the tree: each layer heard as LayerRoot::isAudible
// says and each group's range as range(false) gives it, but without one
// search or measure of the tree per layer.
std::vector<BarRow> barRows(const LayerPtr& project)
{
    // When the project is no LayerGroup the table stays empty, and rangeOf() asks each layer
    // itself.
    const auto* projectGroup = dynamic_cast<const LayerGroup*>(project.data());
    const QHash<const LayerGroup*, Range> groupRanges =
        projectGroup ? projectGroup->groupRanges(false) : QHash<const LayerGroup*, Range>();
    const auto rangeOf = [&groupRanges](const LayerPtr& layer) {
        const auto* group = dynamic_cast<const LayerGroup*>(layer.data());
        const auto found = group ? groupRanges.constFind(group) : groupRanges.cend();
        return found != groupRanges.cend() ? *found : layer->range(false);
    };
    // One open group on the walk's stack, which takes the place of recursion.
    struct Level
    {
        QList<LayerPtr> children;
        int next;
        bool audible;
        bool soloBelow;
        int row; // the group's row, -1 for "Project"
    };
    std::vector<BarRow> rows;
    std::vector<Level> levels;
    levels.push_back(Level{project->children(0), 0, true, project->hasSoloChild(), -1});
    while (!levels.empty()) {
        // The reference points into the vector, so it must not be used after a push or pop below.
        Level& level = levels.back();
        if (level.next == level.children.size()) {
            // The group's rows are known once its children are used up: a group at row 2 with 6
            // rows listed by then owns 3.
            if (level.row >= 0)
                rows[size_t(level.row)].ownRows = int(rows.size()) - level.row - 1;
            levels.pop_back();
            continue;
        }
        const LayerPtr layer = level.children.at(level.next++);
        // A solo layer among the siblings silences those that aren't solo, whether enabled or not.
        // An unheard group passes its silence on to everything inside it.
        const bool audible = level.audible && (level.soloBelow ? layer->isSolo() : layer->isEnabled());
        rows.push_back(BarRow{layer, rangeOf(layer), audible, 0});
        if (layer->isGroup() && layer->isOpen())
            levels.push_back(Level{layer->children(0), 0, audible, layer->hasSoloChild(), int(rows.size()) - 1});
    }
    return rows;
}

} // namespace

void OverviewBar::drawLayers(QPainter& painter, const BarScale& scale)
{
    const std::vector<BarRow> rows = barRows(m_root.layer(LayerRoot::Project));
    // The extra row leaves space above the first line and below the last, and keeps an empty
    // project from dividing by zero. Three rows in a height of 20 lie at 5, 10 and 15.
    const double step = double(height()) / double(rows.size() + 1);
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    double y = 0.0;
    for (const BarRow& shown : rows) {
        const LayerPtr& layer = shown.layer;
        y += step;
        const int row = int(y);
        const Range range = shown.range;
        const int x1 = int(scale.pixelOf(range.start));
        const int x2 = int(scale.pixelOf(range.end()));
        QColor color = layer->color();
        if (!shown.audible)
            color.setAlphaF(0.33f);
        painter.setPen(QPen(color, layer == active ? 2 : 1));
        painter.drawLine(x1, row, x2, row);
        if (layer->isGroup() && layer->isOpen()) {
            const int ownRows = shown.ownRows;
            QColor band = color;
            band.setAlphaF(color.alphaF() * 0.33f);
            // The band reaches from the group's line to that of its last inner row: two rows at a
            // step of 5 give 11 pixels, from 5 to 15. The inner lines come later in the loop and
            // so lie on top of it.
            painter.fillRect(x1, row, x2 - x1, int(ownRows * step + 1), band);
        }
    }
}
