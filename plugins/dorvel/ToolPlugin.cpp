/*
 * Paints a spectral selection from the active layer, one pointer record per execute call. Each
 * call clears the preview buffers, checks that painting is possible, sets the mode buttons from
 * the keys, and then empties the selection or, as the pressure says, previews one footprint or
 * paints those along the movement. The checked button, not m_selectionMode, decides what a record
 * does, so followModifiers must run before the buttons are read. m_painting carries a stroke's
 * start over to a later record that can no longer paint.
 */
#include "plugins/dorvel/ToolPlugin.h"

#include "plugins/common/PluginIcon.h"
#include "plugins/common/ToolAction.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/ISpectralBuffer.h"

#include <QAction>
#include <QCursor>
#include <QPainterPath>


namespace {

QIcon pluginIcon(const char* path)
{
    QIcon icon;
    makePluginIcon(icon, QString::fromLatin1(path), 0, 0, true, QIcon::Off);
    return icon;
}

// Comparing squares orders the cells as their magnitudes would, without a square root.
float squaredMagnitude(Complex value)
{
    return value.re * value.re + value.im * value.im;
}

} // namespace

ToolPlugin::ToolPlugin() = default;

ToolPlugin::~ToolPlugin() = default;

QString ToolPlugin::name() const
{
    return QStringLiteral("Selection Brush");
}

QString ToolPlugin::group() const
{
    return tr("Select");
}

// ---------------------------------------------------------------------------
// Set-up

bool ToolPlugin::initialize(QString, QWidget*)
{
    createToolAction();
    m_selectionMode = 0;
    createModeButtons();
    m_options.build(*this, nullptr);

    // Checked from the menu; the next pointer record carries it out.
    m_deselectAction = new QAction(tr("Deselect"), this);
    m_deselectAction->setCheckable(true);
    menu()->addAction(m_deselectAction);
    return true;
}

void ToolPlugin::createToolAction()
{
    addToolAction(*this, ":/resources/dorvel.png", tr("Selection Brush"));
}

void ToolPlugin::createModeButtons()
{
    struct ModeButton
    {
        QPushButton* button;
        const char* image;
        const char* toolTip;
        const char* keys;
        int mode;
    };
    // mode is also the button's index in followModifiers, so both orders must agree. The keys stay
    // out of the translated text and fill its %1.
    const ModeButton buttons[] = {
        {&m_replaceButton, ":/toolicons/replace.png", QT_TR_NOOP("Replace Selection %1"), "(Ctrl+Alt)", 0},
        {&m_addButton, ":/toolicons/add.png", QT_TR_NOOP("Add To Selection %1"), "(Shift)", 1},
        {&m_subtractButton, ":/toolicons/sub.png", QT_TR_NOOP("Subtract From Selection %1"), "(Alt)", 2},
    };
    for (const ModeButton& entry : buttons) {
        entry.button->setCheckable(true);
        entry.button->setAutoExclusive(true);
        entry.button->setIcon(pluginIcon(entry.image));
        entry.button->setToolTip(tr(entry.toolTip).arg(QLatin1String(entry.keys)));
        // Only a click chooses the mode; the keys of a pointer record check a
        // button for that record alone.
        const int mode = entry.mode;
        // clicked is not emitted by setChecked, so followModifiers can change the checked button
        // without altering m_selectionMode.
        connect(entry.button, &QPushButton::clicked, this, [this, mode] { m_selectionMode = mode; });
        toolBar()->addWidget(entry.button);
    }
    m_replaceButton.setChecked(true);
    toolBar()->addSeparator();
}

void ToolPlugin::resetSettings()
{
    m_options.resetSettings();
    m_replaceButton.setChecked(true);
    m_selectionMode = 0;
}

// ---------------------------------------------------------------------------
// One pointer record

bool ToolPlugin::canPaint()
{
    const bool buffers = activeBuffer && selectionBuffer && selectionPreviewBuffer && activePreviewBuffer;
    return activeLayer && layerRoot.isAudible(activeLayer) && channelsMode.audibleChannels().count(true) > 0
           && format.channels > 0 && BrushGeometry::placesCells(*this) && buffers;
}

void ToolPlugin::followModifiers(int modifiers)
{
    QPushButton* clicked[] = {&m_replaceButton, &m_addButton, &m_subtractButton};
    // With add clicked, a record with Alt checks subtract, and the next one without keys checks
    // add again. A combination not listed, such as Ctrl alone, leaves the buttons as they are.
    if (modifiers == 0 && m_selectionMode >= 0 && m_selectionMode <= 2)
        clicked[m_selectionMode]->setChecked(true);
    else if (modifiers == int(Qt::ControlModifier | Qt::AltModifier))
        m_replaceButton.setChecked(true);
    else if (modifiers == int(Qt::ShiftModifier))
        m_addButton.setChecked(true);
    else if (modifiers == int(Qt::AltModifier))
        m_subtractButton.setChecked(true);
}

void ToolPlugin::paintFootprint(const BrushGeometry::Footprint& footprint, IData::Cell centre, float s0, bool preview)
{
    const bool subtract = m_subtractButton.isChecked();
    ISpectralBuffer& target = preview ? *selectionPreviewBuffer : *selectionBuffer;
    const std::vector<int> channels = BrushGeometry::editedChannels(*this);
    const BrushGeometry::CellBounds bounds = BrushGeometry::cellBounds(*this, centre);
    BrushGeometry::prefetchFootprint(*activeBuffer, footprint, centre, channels, bounds);
    BrushGeometry::prefetchFootprint(*selectionBuffer, footprint, centre, channels, bounds);

    // Replace and add keep per cell the stronger of the selection and the
    // weighted copy; subtract keeps the weaker of the selection and what a
    // removal at that weight leaves.
    const auto paintCell = [&](int frame, int channel, int bin, float weight) {
        // At weight 0.5 and s0 0.5 the factor is 0.25 when adding and 0.75 when subtracting; a
        // cell of weight 0 gives 0 and 1.
        const float s = subtract ? 1.0f - weight * s0 : weight * s0;
        const Complex sel = selectionBuffer->bin(frame, channel, bin);
        const Complex act = activeBuffer->bin(frame, channel, bin);
        const Complex candidate{s * act.re, s * act.im};
        const float held = squaredMagnitude(sel);
        const float offered = squaredMagnitude(candidate);
        // The comparison is strict, so a tie keeps the selection. Picking the stronger or weaker
        // value instead of summing keeps overlapping footprints from piling up, and subtracting
        // leaves an empty cell empty, since nothing is below 0.
        const Complex result = (subtract ? offered < held : offered > held) ? candidate : sel;
        // The preview holds only the difference: a selected 0.25 that would become 0.5 writes
        // 0.25, an unchanged cell 0.
        if (preview)
            target.setBin(frame, channel, bin, Complex{result.re - sel.re, result.im - sel.im});
        else
            target.setBin(frame, channel, bin, result);
    };
    BrushGeometry::forEachCell(footprint, centre, channels, bounds, paintCell);
}

bool ToolPlugin::execute(MouseEvent* event, QCursor* cursor, QPainterPath* drawing, ControlPointList*, int)
{
    // Cleared before any return, so that the last hover's preview does not outlive its record.
    if (activePreviewBuffer)
        activePreviewBuffer->clear();
    if (selectionPreviewBuffer)
        selectionPreviewBuffer->clear();

    const int phase = event->strokePhase();
    if (!canPaint()) {
        *cursor = QCursor(Qt::ForbiddenCursor);
        // A stroke that selected before it lost its layer still ends its
        // step, so that what it selected is undone with it.
        const bool endsPainting = phase == MouseEvent::StrokeEnds && m_painting;
        if (event->pressure <= 0.0f)
            m_painting = false;
        return endsPainting;
    }
    *cursor = QCursor(Qt::BlankCursor);

    followModifiers(event->modifiers);

    const BrushGeometry::Shape shape = m_options.shape();
    const BrushGeometry::Extent extent =
        BrushGeometry::extent(shape, event->timeStep, event->freqStep, format.sampleRate);

    if (m_deselectAction->isChecked()) {
        // Unchecked at once, so that one choice from the menu empties the selection a single time.
        m_deselectAction->setChecked(false);
        selectionBuffer->clear();
        return true;
    }

    if (phase == MouseEvent::StrokeBegins) {
        m_painting = true;
        // Only the first record clears; the later ones of the stroke add to what it has painted.
        if (m_replaceButton.isChecked())
            selectionBuffer->clear();
    }

    const BrushGeometry::Footprint footprint = BrushGeometry::footprint(*this, extent, shape);
    // While hovering the pressure is 0, so the preview shows the footprint at full strength.
    const float s0 = m_options.penPressure() && event->pressure > 0.0f ? event->pressure : 1.0f;

    if (event->pressure == 0.0f && BrushGeometry::previewAffordable(*this, extent))
        paintFootprint(footprint, pointToCell(event->time, event->freq), s0, true);

    if (event->pressure > 0.0f) {
        // Footprints are set along the way from the last position to this one, not just at the
        // pointer, so the stroke covers the path between records.
        const BrushGeometry::Segment segment =
            BrushGeometry::segment(*this, event->lastTime, event->lastFreq, event->time, event->freq, footprint);
        for (const IData::Cell& centre : segment.centres())
            paintFootprint(footprint, centre, s0, false);
    }

    *drawing = QPainterPath();
    if (event->pressure >= 0.0f)
        BrushGeometry::addOutline(*drawing, event->time, event->freq, extent, shape.square);

    if (event->pressure <= 0.0f)
        m_painting = false;
    // Past the early returns, true comes only with the stroke's last record, which makes the whole
    // stroke one step.
    return phase == MouseEvent::StrokeEnds;
}
