// The Display panel's edits, resets and command slots: what each sends on
// the bus.

#include "panels/DisplayPanel.h"

#include "core/AppProperties.h"
#include "core/SettingWords.h"
#include "display/VisibleSpan.h"
#include "panels/VisibleRanges.h"
#include "widgets/IconBuilder.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QToolButton>
#include <QVector2D>

#include <cmath>

namespace {

// A transform's overlap is its zero padding times this ratio.
int timeOverlapRatio()
{
    // A missing or non-numeric property converts to 0, so it takes the fallback too. With 4,
    // applyZeroPadding() turns a zero padding of 2 into an overlap of 8.
    const int ratio = appProperty("timeoverlapratio").toInt();
    return ratio > 0 ? ratio : 4;
}

} // namespace

// Asks for the keyboard's state at this moment, not the state at the last event delivered.
// timeEdited() and frequencyEdited() use it to take steps of a tenth.
bool DisplayPanel::ctrlHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

void DisplayPanel::colormapChosen(int index)
{
    // A combo box reports -1 when no entry is current; that is not a colour map to send.
    if (index >= 0)
        IEvent::send(this, DisplayColormapChange, index, this);
}

void DisplayPanel::compositeToggled(bool checked)
{
    QIcon icon;
    makeIcon(icon, checked ? QStringLiteral(":/icons/mixon.png") : QStringLiteral(":/icons/mixoff.png"));
    m_compositeButton->setIcon(icon);
    // The colour map can be chosen only while the composite view is on.
    m_colormapBox->setEnabled(checked);
    IEvent::send(this, DisplayCompositeEnable, checked, this);
}

void DisplayPanel::amplitudeEdited(Field edited)
{
    // Both comparisons are negated, so a gap of exactly 1 dB counts as too small and just sets the
    // same number again. With the high end at -30, editing the low end to -20 asks for a high end
    // of -19.
    QLineEditExt* low = m_fields[MinAmplitude];
    QLineEditExt* high = m_fields[MaxAmplitude];
    // The edited end pushes the other so that at least 1 dB stays between them.
    if (edited == MinAmplitude && !(high->value() > low->value() + 1.0))
        high->setValue(low->value() + 1.0);
    else if (edited == MaxAmplitude && !(high->value() - 1.0 > low->value()))
        low->setValue(high->value() - 1.0);
    sendAmplitudes();
}

// Both ends go out whichever was edited, because amplitudeEdited() may have moved the other one as
// well.
void DisplayPanel::sendAmplitudes()
{
    IEvent::send(this, DisplayLowdBChange, float(m_fields[MinAmplitude]->value()), this);
    IEvent::send(this, DisplayHighdBChange, float(m_fields[MaxAmplitude]->value()), this);
}

void DisplayPanel::gammaEdited()
{
    sendGamma();
}

void DisplayPanel::sendGamma()
{
    // The field shows log2(gamma) + 1, so a shown 1 sends 1, 0 sends 0.5 and -1 sends 0.25.
    // onDisplayValueChange() does the inverse, and the two must be changed together.
    const float gamma = float(std::pow(2.0, m_fields[BrightnessCurve]->value() - 1.0));
    IEvent::send(this, DisplayGammaChange, gamma, this);
}

// Callers pass the current values for the parts they do not change; the transform's type is kept.
// When setup() refuses, that is only logged: the callers go on and send m_transform as it then
// stands.
void DisplayPanel::setUpTransform(int window, int size, int overlap, int zeroPadding)
{
    if (!m_transform.setup(m_transform.type, window, size, overlap, zeroPadding))
        qWarning().noquote() << QStringLiteral("a transform of %1 x %2 points is too long: the transform stays")
                                    .arg(size)
                                    .arg(zeroPadding);
}

void DisplayPanel::sendTransform()
{
    IEvent::send(this, TransformChange, m_transform, this);
}

// The type is found from the entry's name, not its index. The transform is sent even when the
// window is the one already in use.
void DisplayPanel::windowChosen()
{
    const int window = int(windowTypeFromName(m_windowBox->currentText()));
    if (window != m_transform.window)
        setUpTransform(window, m_transform.size, m_transform.overlap, m_transform.zeroPadding);
    sendTransform();
}

void DisplayPanel::samplingEdited()
{
    const int size = m_fields[SamplingSize]->intValue();
    if (size != m_transform.size)
        setUpTransform(m_transform.window, size, m_transform.overlap, m_transform.zeroPadding);
    sendTransform();
    // The field's unit text gives the size in ms and Hz, so a new size needs it rebuilt.
    refresh();
    showArea();
}

// Sets the padding first and then the overlap that follows from it, each only where it differs.
// The overlap is checked even when the padding is unchanged, so a new value of the ratio property
// is picked up by the next edit or reset of the resolution.
void DisplayPanel::applyZeroPadding(int zeroPadding)
{
    if (zeroPadding != m_transform.zeroPadding)
        setUpTransform(m_transform.window, m_transform.size, m_transform.overlap, zeroPadding);
    const int overlap = timeOverlapRatio() * zeroPadding;
    if (overlap != m_transform.overlap)
        setUpTransform(m_transform.window, m_transform.size, overlap, m_transform.zeroPadding);
}

void DisplayPanel::resolutionEdited()
{
    applyZeroPadding(m_fields[Resolution]->intValue());
    sendTransform();
    showArea();
}

void DisplayPanel::sharpnessEdited()
{
    sendSharpness();
}

void DisplayPanel::sendSharpness()
{
    const float sharpness = float(m_fields[Sharpness]->value() / 100.0);
    IEvent::send(this, DisplayTimeSharpenChange, sharpness, this);
    IEvent::send(this, DisplayFreqSharpenChange, sharpness, this);
}

// m_power.length holds the upper end here, not a distance. With a start of -1, a range of 2 stores
// 1, while an edited highest power is stored as it is.
void DisplayPanel::powerEdited(Field edited)
{
    const double value = m_fields[edited]->value();
    if (edited == LowestPower)
        m_power.start = value;
    else if (edited == PowerRange)
        m_power.length = m_power.start + value;
    else
        m_power.length = value;
    applyRanges();
}

void DisplayPanel::timeEdited(Field edited)
{
    QLineEditExt* field = m_fields[edited];
    // A text that is no time changes nothing; showArea() puts the current values back over it.
    const std::optional<qint64> typed = m_convert.timeFromText(field->text());
    if (!typed) {
        showArea();
        return;
    }
    // Times are counted in samples, so one step is a second, or a tenth of it with Ctrl: 48000 or
    // 4800 samples at 48 kHz. A direction of 0 leaves the typed time as it is.
    const double step = field->stepDirection() * m_format.sampleRate * (ctrlHeld() ? 0.1 : 1.0);
    const double time = double(*typed) + step;
    if (edited == StartTime) {
        // The end stays where it was.
        m_area.timeLength -= time - m_area.time;
        // Assigned only after the length, which is worked out from the old start. With start 100
        // and length 50, a start of 120 gives length 30 and the end stays at 150.
        m_area.time = time;
    } else if (edited == TimeLength) {
        m_area.timeLength = time;
    } else {
        // Here the start stays and the length follows: start 120 and a typed end of 200 give 80.
        m_area.timeLength = time - m_area.time;
    }
    applyRanges();
}

void DisplayPanel::frequencyEdited(Field edited)
{
    QLineEditExt* field = m_fields[edited];
    // The parser's result is tested for being finite, so NaN or infinity never reaches m_area and
    // the old texts come back.
    const double typed = m_convert.freqFromText(field->text());
    if (!std::isfinite(typed)) {
        showArea();
        return;
    }
    const double frequency = typed + field->stepDirection() * (ctrlHeld() ? 10.0 : 100.0);
    if (edited == BottomFrequency) {
        // The top stays where it was.
        m_area.frequencyLength -= frequency - m_area.frequency;
        // As with the time, the length has to be corrected before the old bottom is overwritten.
        m_area.frequency = frequency;
    } else if (edited == FrequencyRange) {
        m_area.frequencyLength = frequency;
    } else {
        m_area.frequencyLength = frequency - m_area.frequency;
    }
    applyRanges();
}

void DisplayPanel::displacementEdited()
{
    const QVector2D displacement(float(m_fields[DisplacementX]->value()), float(m_fields[DisplacementY]->value()));
    IEvent::send(this, DisplayDisplacementChange, displacement, this);
}

// Without a project layer this is a default-made Area, which applyRanges() and reset() use like
// any other.
Area DisplayPanel::projectBounds() const
{
    const LayerPtr project = m_layerRoot.layer(LayerRoot::Project);
    return project ? project->area(false).clippedFrom(0.0) : Area();
}

// Fits the edited ranges and sends them. It writes no field itself: the fitted values reach the
// texts through onDisplayAreaChange() and onDisplayPowerChange().
void DisplayPanel::applyRanges()
{
    if (!isFormatUsable())
        return;
    m_area = VisibleRanges::fitted(m_area, projectBounds(), m_lockBottom,
                                   m_format.sampleType == SamplingFormat::Complex,
                                   VisibleSpan::minimumFrequencyLength(m_format.sampleRate, m_transform));
    // A local copy, so that the value handed to the bus is separate from m_area, which this
    // panel's own handler overwrites.
    const Area area = m_area;
    IEvent::send(this, DisplayAreaChange, area, nullptr);
    m_power = VisibleRanges::fittedPower(m_power, m_lockCentre);
    const FRange power = m_power;
    IEvent::send(this, DisplayPowerChange, power, nullptr);
}

void DisplayPanel::reset(Section section)
{
    // A field's reset reports the edit, so its own handling sends first.
    switch (section) {
    case AmplitudeSection:
        // Resetting the minimum can push the maximum through amplitudeEdited(); the maximum's own
        // reset comes second and puts its default back.
        m_fields[MinAmplitude]->resetToDefault();
        IEvent::send(this, DisplayLowdBChange, float(m_fields[MinAmplitude]->value()), this);
        m_fields[MaxAmplitude]->resetToDefault();
        IEvent::send(this, DisplayHighdBChange, float(m_fields[MaxAmplitude]->value()), this);
        break;
    case BrightnessCurveSection:
        m_fields[BrightnessCurve]->resetToDefault();
        sendGamma();
        break;
    case WindowSection: {
        const int window = int(windowTypeFromName(appProperty("defaultwindow").toString()));
        // The type's number serves as the index, so the box must list the windows in the order of
        // WindowType. If the index changes, windowChosen() may already have set the window, and
        // the test below then finds nothing to do.
        m_windowBox->setCurrentIndex(window);
        if (window != m_transform.window)
            setUpTransform(window, m_transform.size, m_transform.overlap, m_transform.zeroPadding);
        sendTransform();
        break;
    }
    case SamplingSection: {
        m_fields[SamplingSize]->resetToDefault();
        const int size = m_fields[SamplingSize]->intValue();
        if (size != m_transform.size)
            setUpTransform(m_transform.window, size, m_transform.overlap, m_transform.zeroPadding);
        sendTransform();
        break;
    }
    case ResolutionSection:
        m_fields[Resolution]->resetToDefault();
        applyZeroPadding(m_fields[Resolution]->intValue());
        sendTransform();
        m_fields[Sharpness]->resetToDefault();
        sendSharpness();
        break;
    case WaveRangeSection:
        // m_power is not set here; it takes the full range when onDisplayPowerChange() receives
        // it.
        IEvent::send(this, DisplayPowerChange, FRange{-1.0, 1.0}, nullptr);
        break;
    case TimeRangeSection: {
        const Area bounds = projectBounds();
        // Only the time half of the area is replaced, so the visible frequencies are kept apart
        // from what the fitting changes.
        m_area.time = bounds.time;
        m_area.timeLength = bounds.timeLength;
        applyRanges();
        break;
    }
    case FrequencyRangeSection: {
        // An empty project clips to all 0, its frequencies too.
        const Area bounds = projectBounds();
        m_area.frequency = bounds.frequency;
        m_area.frequencyLength = bounds.frequencyLength;
        applyRanges();
        break;
    }
    case DisplacementSection:
        // Setting a value reports no edit, unlike resetToDefault(), so the event has to be sent
        // explicitly.
        m_fields[DisplacementX]->setValue(0);
        m_fields[DisplacementY]->setValue(0);
        IEvent::send(this, DisplayDisplacementChange, QVector2D(0.0f, 0.0f), this);
        break;
    case SectionCount:
        break;
    }
}

void DisplayPanel::resetAll()
{
    // A section missing from the defaults counts as hidden.
    const QVariantHash defaults = appProperty("defaultsettings").toHash();
    // The visibility of the sections is settled before the reset action is triggered. Each action
    // carries its key in the defaults as its "setting" property.
    for (int section = 0; section < SectionCount; ++section) {
        QAction* action = m_sections[section].action;
        action->setChecked(defaults.value(action->property("setting").toString()).toBool());
    }
    m_resetAllSettingsAction->trigger();
}

void DisplayPanel::toggleCompositeView()
{
    // The button's own change report does the sending, so icon, colour map box and event stay in
    // step.
    m_compositeButton->toggle();
}

void DisplayPanel::increaseColormap()
{
    // Increasing moves towards the top of the list and stops at entry 0. With no entry current
    // (-1) it selects the first.
    m_colormapBox->setCurrentIndex(qMax(0, m_colormapBox->currentIndex() - 1));
}

void DisplayPanel::decreaseColormap()
{
    // Stops at the last entry; in an empty box the result is -1, which is no entry.
    m_colormapBox->setCurrentIndex(qMin(m_colormapBox->count() - 1, m_colormapBox->currentIndex() + 1));
}

void DisplayPanel::increaseGamma()
{
    m_fields[BrightnessCurve]->stepUp();
}

void DisplayPanel::decreaseGamma()
{
    m_fields[BrightnessCurve]->stepDown();
}

void DisplayPanel::increaseLowestAmplitude()
{
    m_fields[MinAmplitude]->stepUp();
}

void DisplayPanel::decreaseLowestAmplitude()
{
    m_fields[MinAmplitude]->stepDown();
}

void DisplayPanel::increaseHighestAmplitude()
{
    m_fields[MaxAmplitude]->stepUp();
}

void DisplayPanel::decreaseHighestAmplitude()
{
    m_fields[MaxAmplitude]->stepDown();
}

void DisplayPanel::increaseSampling()
{
    m_fields[SamplingSize]->stepUp();
}

void DisplayPanel::decreaseSampling()
{
    m_fields[SamplingSize]->stepDown();
}

void DisplayPanel::increaseWindow()
{
    // As with the colour maps, increasing goes up the list, and the box's change report leads to
    // the sending.
    m_windowBox->setCurrentIndex(qMax(0, m_windowBox->currentIndex() - 1));
}

void DisplayPanel::decreaseWindow()
{
    m_windowBox->setCurrentIndex(qMin(m_windowBox->count() - 1, m_windowBox->currentIndex() + 1));
}

void DisplayPanel::increaseResolution()
{
    m_fields[Resolution]->stepUp();
}

void DisplayPanel::decreaseResolution()
{
    m_fields[Resolution]->stepDown();
}

void DisplayPanel::increaseSharpness()
{
    m_fields[Sharpness]->stepUp();
}

void DisplayPanel::decreaseSharpness()
{
    m_fields[Sharpness]->stepDown();
}
