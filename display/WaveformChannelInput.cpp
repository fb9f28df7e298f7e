// Mouse, wheel and touch input of WaveformChannel: pan, zoom and sample edits.
#include "display/WaveformChannel.h"

#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "display/DisplayProperties.h"
#include "display/InputState.h"
#include "display/VisibleSpan.h"
#include "display/WheelInput.h"
#include "pluginapi/ILayer.h"
#include "widgets/IconBuilder.h"
#include "widgets/Prompt.h"

#include <QInputDialog>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <QVector2D>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A dot within this many pixels of the pointer is under it.
constexpr double HoverDistance = 6.0;
// Sample dots can be grabbed above this many pixels per sample.
constexpr double HoverPixelsPerSample = 15.0;
// Touch updates older than this are applied but not published.
constexpr qint64 TouchLagMs = 100;

// Limits the visible area to the project. An empty project leaves it as it
// is: bounding by nothing would shrink the span to no samples, from which no
// zoom could ever come back.
Area boundToProject(const Area& area, const Area& bounds)
{
    if (bounds.timeLength <= 0.0)
        return area;
    return area.boundedBy(bounds);
}

} // namespace

bool WaveformChannel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    // Returning true for the touch begin is what makes Qt deliver the rest of the gesture here.
    case QEvent::TouchCancel: handleTouch(static_cast<QTouchEvent*>(event)); return true;
    default: return QOpenGLWidget::event(event);
    }
}

// Sends the members as they stand, so callers finish bounding and centring before they call it.
void WaveformChannel::publishView(bool withPower)
{
    IEvent::send(this, DisplayAreaChange, m_visibleArea, this);
    if (withPower)
        IEvent::send(this, DisplayPowerChange, m_amplitudeRange, this);
}

// Both fields of the amplitude range are used as its ends, despite the name length, so the middle
// is half their sum and both move by the same shift. With ends -0.2 and 1.0 the shift is -0.4,
// giving -0.6 and 0.6: the extent stays 1.2.
void WaveformChannel::centreOnZero()
{
    if (!m_lockCentreTo0)
        return;
    const double shift = -(m_amplitudeRange.start + m_amplitudeRange.length) / 2.0;
    m_amplitudeRange.start += shift;
    m_amplitudeRange.length += shift;
}

// Looks for a sample dot near the pointer by placing each visible sample of the active layer's
// top-level layer as drawControls does. It only writes the hover members on a hit, so the caller
// has to clear m_hoveredLayer first.
void WaveformChannel::findHoveredSample(QPoint position)
{
    const double w = width();
    const double h = height();
    const double t = m_visibleArea.time;
    const double l = m_visibleArea.timeLength;
    const double lo = m_amplitudeRange.low();
    const double hi = m_amplitudeRange.high();
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    // 800 pixels over 50 samples give 16 per sample, enough to grab; over 100 samples they give 8,
    // where dots may be drawn but not grabbed. The negated comparison also turns away a ratio that
    // is not a number.
    if (!(w / l > HoverPixelsPerSample) || !active || !m_layerRoot.isAudible(active))
        return;
    const LayerPtr searched = m_layerRoot.topLevelLayer(active, m_composite);
    if (!searched)
        return;
    const Range span = visibleSpan();
    const Range samples = Layer::intersect(span, searched->range(false));
    // Leaving on an empty intersection keeps a zero or negative length out of the buffer size
    // below.
    if (samples.length <= 0)
        return;
    const bool complex = m_format.sampleType != SamplingFormat::Real;
    const int parts = complex ? 2 : 1;
    // A complex sample takes two neighbouring floats, real part first, so part p of sample k lies
    // at 2k + p.
    std::vector<float> values(size_t(samples.length) * size_t(parts));
    searched->readSamples(values.data(), samples, m_channel, true, false, 1.0f);
    for (qint64 k = 0; k < samples.length; ++k) {
        const qint64 i = samples.start + k;
        // With the view starting at 100, 50 samples long and 800 pixels wide, sample 110 lands at
        // x = 160.
        const double x = (double(i) - t) * w / l;
        for (int part = 0; part < parts; ++part) {
            // Pixel y grows downwards, hence the subtraction from h. For a range of -1 to 1 and a
            // height of 200, the value 0.5 lands at y = 50.
            const double y = h - (double(values[size_t(k * parts + part)]) - lo) * h / (hi - lo);
            // Later dots override earlier ones: the last one within reach wins.
            if (std::hypot(x - position.x(), y - position.y()) <= HoverDistance) {
                m_hoveredLayer = searched;
                m_hoveredSample = i;
                // Stored from one: 1 is the real part and 2 the imaginary part, which
                // writeEditedSample uses to pick the float to replace.
                m_hoveredPart = part + 1;
            }
        }
    }
}

void WaveformChannel::panBy(QPoint position)
{
    const double w = width();
    const double h = height();
    const double l = m_visibleArea.timeLength;
    // One pixel is worth l / w samples. With 1000 samples over 500 pixels, a drag of 10 pixels to
    // the right lowers the start by 20, so the waveform follows the pointer.
    m_visibleArea.time += float((l / w) * (m_lastPosition.x() - position.x()));
    m_visibleArea = boundToProject(m_visibleArea, projectAreaFromZero(m_layerRoot));
    // Dragging down raises both ends, which moves the drawing down: 10 pixels of 200 over a range
    // of 2 shift it by 0.1.
    const double shift = (m_amplitudeRange.high() - m_amplitudeRange.low()) / h * (position.y() - m_lastPosition.y());
    m_amplitudeRange.start += shift;
    m_amplitudeRange.length += shift;
    centreOnZero();
    // Each move is measured from the previous one, so the position must be stored only after both
    // shifts have used it.
    m_lastPosition = position;
    update();
    publishView(true);
}

// An edit in progress takes the move for itself and returns before the hover search, so the sample
// chosen at the press stays the target for the whole drag. Otherwise the hover is refreshed, and a
// held left button pans.
void WaveformChannel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_touchActive)
        return;
    if (m_editing) {
        writeEditedSample(event->pos().y());
        return;
    }
    // The search leaves the layer untouched when it finds nothing, so without this an old dot
    // would stay hovered.
    m_hoveredLayer.clear();
    findHoveredSample(event->pos());
    setCursor(m_hoveredLayer ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    update();
    if ((event->buttons() & Qt::LeftButton) && isFormatValid())
        panBy(event->pos());
}

void WaveformChannel::mousePressEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::RightButton) || m_touchActive)
        return;
    const LayerPtr hovered = m_hoveredLayer.toStrongRef();
    // With no dot under the pointer the press starts a pan, and panBy needs this position as its
    // first reference point. The hover itself comes from the last move; the press does not search
    // again.
    if (!hovered) {
        m_lastPosition = event->pos();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (m_composite) {
        Prompt::warning(parentWidget(), tr("Cannot edit samples in composite view"),
                        tr("You can only edit samples when you're not in composite view."));
        return;
    }
    if (hovered->isGroup()) {
        Prompt::warning(parentWidget(), tr("Cannot edit samples from a group"),
                        tr("You can only edit samples from a top-level layer, not from a group or a layer "
                           "within a group."));
        return;
    }
    // From here until the release, moves write the sample instead of panning.
    m_editing = true;
}

void WaveformChannel::mouseReleaseEvent(QMouseEvent*)
{
    // The whole drag becomes one history entry, recorded here and not at each move. If the layer
    // vanished during the drag, writeEditedSample has already cleared the flag and nothing is
    // recorded.
    if (m_editing) {
        recordSampleEdit();
        m_editing = false;
    }
    setCursor(Qt::OpenHandCursor);
}

void WaveformChannel::writeEditedSample(double y)
{
    // Held for this move only: an undo during the drag may delete the layer,
    // and the edit then ends without writing or recording anything.
    const LayerPtr layer = m_hoveredLayer.toStrongRef();
    if (!layer) {
        m_editing = false;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    const double h = height();
    const double lo = m_amplitudeRange.low();
    const double hi = m_amplitudeRange.high();
    // The inverse of the mapping in findHoveredSample: y = 50 of 200 in a range of -1 to 1 gives
    // 0.5. Nothing clamps it, so dragging above the widget yields values beyond the upper end.
    const float value = float((h - y) * (hi - lo) / h + lo);
    const Range sample{m_hoveredSample, 1};
    if (m_format.sampleType == SamplingFormat::Real) {
        layer->writeSamples(&value, sample, m_channel, true);
    } else {
        // A write covers both parts of a complex sample, so the pair is read first and only the
        // hovered part replaced; otherwise the other part would be overwritten with zero.
        float pair[2] = {0.0f, 0.0f};
        layer->readSamples(pair, sample, m_channel, true, false, 1.0f);
        pair[m_hoveredPart == 2 ? 1 : 0] = value;
        layer->writeSamples(pair, sample, m_channel, true);
    }
    // The change is announced at each move, so listeners can follow the drag before it is
    // recorded.
    IEvent::send(this, LayerContentChange, layer->takeModifiedRange(), nullptr);
}

void WaveformChannel::recordSampleEdit()
{
    QIcon icon;
    makeIcon(icon, QStringLiteral(":/icons/sample.png"));
    IEvent::send(this, HistoryRecord, HistoryEntry(tr("Sample Edit"), icon), this);
}

void WaveformChannel::editSample()
{
    // The strong pointer keeps the layer alive while the dialog below runs its own event loop.
    const LayerPtr layer = m_hoveredLayer.toStrongRef();
    if (!layer)
        return;
    // The index is copied before the dialog opens, so a hover change in the meantime cannot
    // redirect the write.
    const Range sample{m_hoveredSample, 1};
    // The dialog shows and sets the real part; the imaginary part stays.
    float pair[2] = {0.0f, 0.0f};
    // The pair has room for either format; in a real project only the first float matters.
    layer->readSamples(pair, sample, m_channel, true, false, 1.0f);
    bool accepted = false;
    const double value = QInputDialog::getDouble(parentWidget(), tr("Edit Sample"), tr("Sample Value:"), pair[0],
                                                 -65538.0, 65538.0, 3, &accepted);
    // Cancelling leaves before the write, so nothing is announced or recorded.
    if (!accepted)
        return;
    pair[0] = float(value);
    layer->writeSamples(pair, sample, m_channel, true);
    IEvent::send(this, LayerContentChange, layer->takeModifiedRange(), nullptr);
    recordSampleEdit();
}

void WaveformChannel::wheelEvent(QWheelEvent* event)
{
    if (m_touchActive || !isFormatValid())
        return;
    const Qt::KeyboardModifiers modifiers = InputState::current().keyboardModifiers();
    const Qt::MouseButtons buttons = event->buttons();
    const WheelSteps steps = wheelSteps(event->angleDelta(), modifiers, buttons);
    const bool horizontalRule = modifiers == Qt::ShiftModifier || buttons == Qt::MiddleButton;
    const float a = horizontalRule ? steps.x : -steps.x;
    const bool invert = DisplayProperties::invertWheelAxes();
    // The inverted setting swaps the axes: the vertical steps then zoom the time and the
    // horizontal ones the amplitude.
    float timeDelta = invert ? steps.y : a;
    float amplitudeDelta = invert ? a : steps.y;
    // Control alone zooms both axes by the summed steps, so steps of 0 and 1 become 1 and 1. The
    // test is for equality: Control together with Shift does not match.
    if (event->modifiers() == Qt::ControlModifier)
        timeDelta = amplitudeDelta = timeDelta + amplitudeDelta;
    // Zooming in stops at a sample and the amplitude fields' smallest step.
    const double timeFactor = VisibleSpan::zoomFactor(wheelZoomFactor(timeDelta), m_visibleArea.timeLength,
                                                      VisibleSpan::MinimumTimeLength);
    const double amplitudeFactor =
        VisibleSpan::zoomFactor(wheelZoomFactor(amplitudeDelta),
                                m_amplitudeRange.high() - m_amplitudeRange.low(), VisibleSpan::MinimumPowerLength);

    const QPoint position = event->position().toPoint();
    const double l = m_visibleArea.timeLength;
    const double newLength = timeFactor * l;
    // Moves the start so that the time under the pointer stays put. With start 100, length 1000,
    // the pointer at a quarter of the width and factor 0.5, the start becomes 225, and the pointer
    // is on 350 before and after.
    m_visibleArea.time += (l - newLength) * float(double(position.x()) / width());
    m_visibleArea.timeLength = newLength;
    // Bounding comes last and may move the time away from the pointer at the edges of the project.
    m_visibleArea = boundToProject(m_visibleArea, projectAreaFromZero(m_layerRoot));

    const double f = double(position.y()) / height();
    const double lo = m_amplitudeRange.low();
    const double hi = m_amplitudeRange.high();
    // The amplitude under the pointer, with f counted from the top. For -1 to 1 and f = 0.25 the
    // anchor is 0.5; a factor of 0.5 then gives -0.25 to 0.75, where 0.5 is still a quarter of the
    // way down.
    const double anchor = f * lo + (1.0 - f) * hi;
    m_amplitudeRange = {(lo - anchor) * amplitudeFactor + anchor, (hi - anchor) * amplitudeFactor + anchor};
    // With the lock on, this gives up the anchor: the zoomed extent is kept but its middle returns
    // to zero.
    centreOnZero();
    update();
    publishView(true);
    event->accept();
}

void WaveformChannel::handleTouch(QTouchEvent* event)
{
    event->accept();
    // Cleared at every touch event and set again only for a live two-finger gesture, so each early
    // return below gives control back to the mouse and wheel handlers.
    m_touchActive = false;
    const QList<QTouchEvent::TouchPoint> points = event->touchPoints();
    if (points.isEmpty() || event->type() == QEvent::TouchCancel || points.size() != 2 || !isFormatValid())
        return;
    const QTouchEvent::TouchPoint& first = points.first();
    const QTouchEvent::TouchPoint& second = points.last();
    // A lifted finger ends the gesture. The area is sent without the lag test, so a time change
    // held back as late still reaches the listeners.
    if (first.state() == Qt::TouchPointReleased || second.state() == Qt::TouchPointReleased) {
        update();
        IEvent::send(this, DisplayAreaChange, m_visibleArea, this);
        return;
    }
    m_touchActive = true;
    const double w = width();
    const double h = height();
    // The midpoint of the two fingers takes the pointer's role: its movement pans, and the zoom
    // below is anchored on it.
    const QPointF centre = (first.pos() + second.pos()) / 2.0;
    const QPointF lastCentre = (first.lastPos() + second.lastPos()) / 2.0;
    const Area bounds = projectAreaFromZero(m_layerRoot);
    m_visibleArea.time += float((m_visibleArea.timeLength / w) * (lastCentre.x() - centre.x()));
    m_visibleArea = boundToProject(m_visibleArea, bounds);
    const double shift = (m_amplitudeRange.high() - m_amplitudeRange.low()) / h * (centre.y() - lastCentre.y());
    m_amplitudeRange.start += shift;
    m_amplitudeRange.length += shift;

    // A product of zero or less means the fingers moved in opposite ways on this axis, or at least
    // one stood still on it. Movements of 3 and -2 allow a zoom; 3 and 2 on both axes only pan.
    const bool againstX = (first.pos().x() - first.lastPos().x()) * (second.pos().x() - second.lastPos().x()) <= 0.0;
    const bool againstY = (first.pos().y() - first.lastPos().y()) * (second.pos().y() - second.lastPos().y()) <= 0.0;
    const QVector2D spread(second.pos() - first.pos());
    const QVector2D lastSpread(second.lastPos() - first.lastPos());
    // Points that coincide (now or before) give no distance to scale by:
    // the gesture then only pans.
    if ((againstX || againstY) && spread.length() > 0.0f && lastSpread.length() > 0.0f) {
        // The larger component is above zero here because the spread has a length, so the
        // divisions below are defined.
        const float m = std::max(std::fabs(spread.x()), std::fabs(spread.y()));
        const float wx = std::fabs(spread.x()) / m;
        const float wy = std::fabs(spread.y()) / m;
        // Fingers moving apart give a ratio below 1, which shortens the visible span and so zooms
        // in.
        const float q = lastSpread.length() / spread.length();
        // The weight blends the ratio with 1 according to the direction of the spread. For a
        // spread of 200 by 50 and q = 0.8, the time factor is 0.8 and the amplitude factor 0.8 *
        // 0.25 + 0.75 = 0.95, before zoomFactor limits them.
        const double timeFactor = VisibleSpan::zoomFactor(q * wx + (1.0f - wx), m_visibleArea.timeLength,
                                                          VisibleSpan::MinimumTimeLength);
        const double amplitudeFactor =
            VisibleSpan::zoomFactor(q * wy + (1.0f - wy), m_amplitudeRange.high() - m_amplitudeRange.low(),
                                    VisibleSpan::MinimumPowerLength);
        const double l = m_visibleArea.timeLength;
        const double newLength = timeFactor * l;
        m_visibleArea.time += (l - newLength) * (centre.x() / w);
        m_visibleArea.timeLength = newLength;
        m_visibleArea = boundToProject(m_visibleArea, bounds);
        // Counted from the bottom here, unlike in wheelEvent, so the weights of lo and hi are
        // swapped below and the anchor is again the value under the point.
        const double f = (h - centre.y()) / h;
        const double lo = m_amplitudeRange.low();
        const double hi = m_amplitudeRange.high();
        const double anchor = (1.0 - f) * lo + f * hi;
        m_amplitudeRange = {(lo - anchor) * amplitudeFactor + anchor, (hi - anchor) * amplitudeFactor + anchor};
    }
    centreOnZero();

    // Lag filter: the first touch of the process pairs the clock with the
    // event timestamps; updates that arrive late change the state silently.
    static bool s_clockPaired = false;
    static qint64 s_clockOffset = 0;
    const qint64 now = InputState::current().wallClockMs();
    if (!s_clockPaired) {
        // Only differences from this first pairing count. If the clock reads 5000 for an event
        // stamped 1000, the offset is 4000; an event stamped 1200 and handled at 5350 is then 150
        // ms late and not published, while at 5250 it is 50 ms late and is.
        s_clockOffset = now - qint64(event->timestamp());
        s_clockPaired = true;
    }
    if (now - qint64(event->timestamp()) - s_clockOffset < TouchLagMs) {
        update();
        publishView(true);
    }
}
