/*
 * Lays out one row per channel, each a vertical splitter with the waveform and its power ruler
 * above the spectrum and its frequency ruler, below a shared overview bar and time line. A format
 * event adds or removes rows at the end; a channels mode event only shows or hides them. One
 * splitter ratio serves all rows: dragging a handle, resizing a ruler or an event from the bus
 * changes it, and it is then applied to each row. The other handlers keep the latest value
 * received.
 */
#include "display/ChannelsDisplay.h"

#include "core/AppProperties.h"
#include "core/CriticalErrorGuard.h"
#include "core/Layer.h"
#include "display/DisplacementPad.h"
#include "display/DisplayProperties.h"
#include "display/FrequencyScale.h"
#include "display/OverviewBar.h"
#include "display/PowerScale.h"
#include "display/SpectralChannel.h"
#include "display/TimeLine.h"
#include "display/WaveformChannel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Handed to the guard in onSamplingFormatChange(); the break tag needs a display that understands
// rich text.
const char* const OpenGlCrashMessage =
    "A critical error happened during OpenGL initialization.<br/>Check your graphic driver and OpenGL "
    "requirements (OpenGL 3.3 required).";

// A row pane: a plain widget with the view and its ruler side by side. The
// ruler keeps the width it asks for (as do all rulers and the pad above
// them, so the views line up with the time line); the view takes the rest.
QWidget* makePane(QWidget* view, QWidget* ruler)
{
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ruler->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* pane = new QWidget;
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    layout->addWidget(ruler);
    return pane;
}

// All three parts are needed: a format with a rate and channels but an empty mask still hides the
// whole display.
bool isValid(const SamplingFormat& format)
{
    return format.sampleRate > 0.0 && format.channels > 0 && format.channelsMask != 0;
}

} // namespace

ChannelsDisplay::ChannelsDisplay(QWidget* parent)
    : QWidget(parent)
    , IEvent(QStringLiteral("ChannelsDisplay"))
    , m_convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear)
    , m_freqUnit(m_convert.freqUnit())
    , m_freqScale(m_convert.freqScale())
    , m_root(m_format)
{
    setFocusPolicy(Qt::ClickFocus);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_rowsWidget = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsWidget);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(3);
    m_overviewBar = new OverviewBar(this);
    m_timeLine = new TimeLine(this);
    m_displacementPad = new DisplacementPad(this);
    // The bar and the time line are stacked in column 0, the pad stands beside both in column 1,
    // and the rows span the two columns below.
    grid->addWidget(m_overviewBar, 0, 0, 1, 1);
    grid->addWidget(m_timeLine, 1, 0, 1, 1);
    grid->addWidget(m_displacementPad, 0, 1, 2, 1);
    grid->addWidget(m_rowsWidget, 2, 0, 1, 2);
    // The strips keep the height their font needs and the pad the rulers'
    // width beside them; every other pixel goes to the rows.
    m_overviewBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_timeLine->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_displacementPad->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
    setTopWidgetsVisible(isValid(m_format));

    // Set before any row exists, because a default format counts only for GL contexts created
    // after it; the channel views are made later, in appendRow().
    QSurfaceFormat::setDefaultFormat(surfaceFormat(QCoreApplication::arguments(), appProperty("renderingapi")));

    setContextMenuPolicy(Qt::CustomContextMenu);
}

ChannelsDisplay::~ChannelsDisplay() = default;

// Adjusts the given format: desktop OpenGL 3.3 core, or OpenGL ES 3.0 when asked for. The argument
// must be exactly "-opengles", while the property is compared without regard to case, so "OpenGL
// ES" matches.
QSurfaceFormat ChannelsDisplay::surfaceFormat(const QStringList& arguments, const QVariant& renderingApi,
                                              QSurfaceFormat base)
{
    // An interval of 0 lets a buffer swap go ahead without waiting for the screen's vertical
    // refresh.
    base.setSwapInterval(0);
    base.setProfile(QSurfaceFormat::CoreProfile);
    base.setVersion(3, 3);
    const bool es = arguments.contains(QStringLiteral("-opengles"))
                    || renderingApi.toString().toLower() == QLatin1String("opengl es");
    if (es) {
        base.setVersion(3, 0);
        // The application attribute only counts before the application
        // object exists; the format's own type asks for ES at any time.
        base.setRenderableType(QSurfaceFormat::OpenGLES);
        if (!QCoreApplication::instance())
            QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    }
    return base;
}

// ---- Rows ----

int ChannelsDisplay::rowCount() const
{
    return m_rowsLayout->count();
}

// Null for a row out of range, which the callers test, so a row number need not be checked
// beforehand.
QSplitter* ChannelsDisplay::rowSplitter(int row) const
{
    if (row < 0 || row >= m_rowsLayout->count())
        return nullptr;
    return qobject_cast<QSplitter*>(m_rowsLayout->itemAt(row)->widget());
}

// Finds a row's view or ruler by its type among the direct children of one pane: 0 is the waveform
// pane, 1 the spectral pane, in the order appendRow() adds them. Null when the row or pane does
// not exist.
template <typename View>
View* ChannelsDisplay::rowView(int row, int pane) const
{
    QSplitter* splitter = rowSplitter(row);
    if (!splitter || splitter->count() <= pane)
        return nullptr;
    return splitter->widget(pane)->findChild<View*>(QString(), Qt::FindDirectChildrenOnly);
}

WaveformChannel* ChannelsDisplay::waveformChannel(int row) const
{
    return rowView<WaveformChannel>(row, 0);
}

PowerScale* ChannelsDisplay::powerScale(int row) const
{
    return rowView<PowerScale>(row, 0);
}

SpectralChannel* ChannelsDisplay::spectralChannel(int row) const
{
    return rowView<SpectralChannel>(row, 1);
}

FrequencyScale* ChannelsDisplay::frequencyScale(int row) const
{
    return rowView<FrequencyScale>(row, 1);
}

void ChannelsDisplay::setTopWidgetsVisible(bool visible)
{
    m_rowsWidget->setVisible(visible);
    m_overviewBar->setVisible(visible);
    m_timeLine->setVisible(visible);
    m_displacementPad->setVisible(visible);
}

// Builds the row for a channel at the end of the layout, so rows must be appended in channel order
// for row and channel numbers to agree. The splitter takes over the panes and each pane its view
// and ruler, so deleting the splitter deletes the whole row.
void ChannelsDisplay::appendRow(int channel)
{
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    splitter->setContentsMargins(0, 0, 0, 0);
    auto* waveform = new WaveformChannel(channel);
    auto* power = new PowerScale(channel);
    splitter->addWidget(makePane(waveform, power));
    auto* spectral = new SpectralChannel(channel);
    auto* frequency = new FrequencyScale(channel);
    splitter->addWidget(makePane(spectral, frequency));
    connect(splitter, &QSplitter::splitterMoved, this, &ChannelsDisplay::moveSplitter);
    // Lets eventFilter() see the splitter's resizes and restore the ratio.
    splitter->installEventFilter(this);
    connect(power, &PowerScale::scaleResized, this, &ChannelsDisplay::scaleResize);
    connect(frequency, &FrequencyScale::scaleResized, this, &ChannelsDisplay::scaleResize);
    m_rowsLayout->addWidget(splitter);
}

void ChannelsDisplay::onSamplingFormatChange(int, const SamplingFormat& format)
{
    // The views' GL contexts are made here: a driver that crashes on them
    // restarts the program with a message instead of vanishing.
    const CriticalErrorGuard guard(QString::fromLatin1(OpenGlCrashMessage));
    // m_format is still the previous format here, and its channel count tells how many rows exist;
    // it must not be replaced before the rows are adjusted.
    const int oldCount = m_format.channels;
    const int newCount = format.channels;
    // Counts down so that taking a row leaves the lower indices valid: going from 6 channels to 2
    // removes rows 5, 4, 3 and 2 and keeps 0 and 1 with their widgets.
    for (int row = oldCount - 1; row >= newCount; --row) {
        QLayoutItem* item = m_rowsLayout->takeAt(row);
        if (!item)
            continue;
        // takeAt() only detaches the item from the layout, so the widget and the item are each
        // deleted here.
        delete item->widget();
        delete item;
    }
    setTopWidgetsVisible(isValid(format));
    // Adds only the missing rows: from 2 channels to 6 it makes rows 2 to 5. The lower bound keeps
    // a negative old count from becoming a channel number.
    for (int channel = qMax(oldCount, 0); channel < newCount; ++channel)
        appendRow(channel);
    m_format = format;
    // Every format change takes the ratio from the display properties again, replacing the one in
    // use, and applies it to kept and new rows alike.
    m_splitterRatio = DisplayProperties::waveformDisplay();
    refreshSplitter();
}

void ChannelsDisplay::onChannelsModeChange(int, const ChannelsMode& mode)
{
    m_channelsMode = mode;
    // A single solo bit makes the solo set decide alone; otherwise the enabled set does. With
    // three channels all enabled and only channel 1 solo, only row 1 is shown.
    const QBitArray& shown = mode.solo.count(true) > 0 ? mode.solo : mode.enabled;
    // Bits for another number of channels cannot be matched to rows, so all rows are hidden until
    // a mode of the right size arrives.
    const bool matches = shown.size() == m_format.channels;
    for (int row = 0; row < rowCount(); ++row) {
        if (QSplitter* splitter = rowSplitter(row))
            splitter->setVisible(matches && row < shown.size() && shown.testBit(row));
    }
    refreshSplitter();
}

void ChannelsDisplay::refreshSplitter()
{
    for (int row = 0; row < rowCount(); ++row) {
        if (QSplitter* splitter = rowSplitter(row))
            applySplitterRatio(splitter);
    }
}

// Splits the height by the ratio: 0.25 of 400 pixels asks for 100 and 300. QSplitter fits these to
// the room its handle leaves. setSizes() does not emit splitterMoved, so this does not lead back
// into moveSplitter().
void ChannelsDisplay::applySplitterRatio(QSplitter* splitter) const
{
    const double ratio = double(m_splitterRatio);
    const double height = double(splitter->height());
    splitter->setSizes({qRound(ratio * height), qRound((1.0 - ratio) * height)});
}

bool ChannelsDisplay::eventFilter(QObject* watched, QEvent* event)
{
    // A row keeps the ratio when its height changes: rows are made before
    // the layout gives them their height, and the window may be resized;
    // the splitter alone would share the new height by the old sizes.
    if (event->type() == QEvent::Resize) {
        // The splitter already has its new height when the event arrives. The event is then passed
        // on, so the splitter still does its own layout.
        if (auto* splitter = qobject_cast<QSplitter*>(watched))
            applySplitterRatio(splitter);
    }
    return QWidget::eventFilter(watched, event);
}

// For changes made in this widget: the rows follow at once, then the bus is told. A ratio that
// came from the bus must not pass through here, or it would be sent out again.
void ChannelsDisplay::sendSplitterRatio()
{
    refreshSplitter();
    IEvent::send(this, DisplaySplitterRatioChange, m_splitterRatio, this);
}

// Turns a ruler's change in pixels into a change of the shared ratio: 20 pixels in a row 400 high
// add 0.05. It finds the row through sender(), so it works only as a slot and does nothing when
// called directly.
void ChannelsDisplay::scaleResize(int dy)
{
    // The ruler sits in a pane, the pane in its row's splitter.
    auto* ruler = qobject_cast<QWidget*>(sender());
    QWidget* pane = ruler ? ruler->parentWidget() : nullptr;
    auto* splitter = pane ? qobject_cast<QSplitter*>(pane->parentWidget()) : nullptr;
    // Besides an unknown sender, this stops a division by zero for a row that has no height yet.
    if (!splitter || splitter->height() <= 0)
        return;
    m_splitterRatio = float(double(m_splitterRatio) + double(dy) / double(splitter->height()));
    sendSplitterRatio();
}

// pos is the handle's distance from the top of its row, so it sets the ratio outright instead of
// adding to it: 100 in a row 400 high gives 0.25 for every row.
void ChannelsDisplay::moveSplitter(int pos, int)
{
    auto* splitter = qobject_cast<QSplitter*>(sender());
    if (!splitter || splitter->height() <= 0)
        return;
    m_splitterRatio = float(double(pos) / double(splitter->height()));
    sendSplitterRatio();
}

// ---- Layer flags ----

void ChannelsDisplay::mute()
{
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    // The cast gives null when there is no active layer or it is of another class, and then no
    // flag is changed.
    if (auto* layer = dynamic_cast<Layer*>(active.data()))
        layer->m_enabled = !active->isEnabled();
    IEvent::send(this, LayerInternalSettingChange, active, this);
}

void ChannelsDisplay::solo()
{
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    if (auto* layer = dynamic_cast<Layer*>(active.data()))
        layer->m_solo = !active->isSolo();
    // Announced as an external setting change, whereas mute() sends the internal one; listeners
    // can tell the two by the id.
    IEvent::send(this, LayerExternalSettingChange, active, this);
}

// ---- Bus ----

void ChannelsDisplay::onTransformChange(int, const Transform& transform)
{
    // Assigned in place, since m_convert was given this member's address.
    m_transform = transform;
}

// The unit is held both here and in m_convert, so the two must change together; the scale below
// follows the same rule.
void ChannelsDisplay::onFreqUnitChange(int, const int& unit)
{
    m_freqUnit = unit;
    m_convert.setFreqUnit(unit);
}

void ChannelsDisplay::onFreqScaleChange(int, const int& scale)
{
    m_freqScale = scale;
    m_convert.setFreqScale(scale);
}

void ChannelsDisplay::onLayerRootChange(int, const LayerRoot& root)
{
    m_root = root;
}

void ChannelsDisplay::onMarkerListChange(int, const MarkerList& markers)
{
    m_markers = markers;
}

void ChannelsDisplay::onDisplayEnable(int id, const bool& enabled)
{
    // The handler receives a switch together with its id; only this one is kept here.
    if (id == DisplayLockBottomTo0Enable)
        m_lockBottomTo0 = enabled;
}

void ChannelsDisplay::onDisplayValueChange(int id, const float& value)
{
    if (id != DisplaySplitterRatioChange)
        return;
    m_splitterRatio = value;
    // Applies the ratio without sending it, because it came from the bus.
    refreshSplitter();
}

void ChannelsDisplay::onDisplayAreaChange(int, const Area& area)
{
    m_area = area;
}

void ChannelsDisplay::onMousePositionChange(int, const MouseEvent& event)
{
    m_mouse = event;
}

void ChannelsDisplay::onTransportPositionChange(int id, const qint64& position)
{
    // Positions that arrive under another id leave the stored one as it was.
    if (id == TransportPositionChange)
        m_transportPosition = position;
}

// ---- Widget ----

void ChannelsDisplay::enterEvent(QEvent* event)
{
    // The display takes the keyboard as soon as the pointer enters it, without a click.
    setFocus(Qt::OtherFocusReason);
    QWidget::enterEvent(event);
}

void ChannelsDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    // Fills the gaps between the rows, and the whole area while an unusable format hides the child
    // widgets.
    painter.fillRect(rect(), palette().window());
}
