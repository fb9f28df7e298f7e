// The Display panel following the bus: every handler keeps its copy of the
// published state and shows it. Texts set here report no edit; a combo box
// or the composite button that changes reports its change as the user's
// would, so the panel's own event follows the delivery.

#include "panels/DisplayPanel.h"

#include "core/SettingWords.h"
#include "display/Colormap.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVector2D>

#include <cmath>

void DisplayPanel::onSamplingFormatChange(int, const SamplingFormat& format)
{
    // The rate is used in the sampling field's unit text, in the time steps and in
    // isFormatUsable().
    m_format = format;
    refresh();
}

void DisplayPanel::onTransformChange(int, const Transform& transform)
{
    // Stored before the widgets are touched: a changed window box runs windowChosen(), which
    // compares with m_transform and, finding the new window there, does not set the transform up
    // again.
    m_transform = transform;
    m_fields[SamplingSize]->setValue(transform.size);
    m_fields[Resolution]->setValue(transform.zeroPadding);
    // Found by name; a window that the box does not list gives -1 and shows no entry.
    m_windowBox->setCurrentIndex(m_windowBox->findText(windowTypeName(WindowType(transform.window))));
    showArea();
    refresh();
}

void DisplayPanel::onTimeUnitChange(int, const int& unit)
{
    m_convert.setTimeUnit(unit);
    showArea();
}

void DisplayPanel::onFreqUnitChange(int, const int& unit)
{
    m_convert.setFreqUnit(unit);
    showArea();
}

void DisplayPanel::onLayerRootChange(int, const LayerRoot& root)
{
    m_layerRoot = root;
    const LayerPtr project = m_layerRoot.layer(LayerRoot::Project);
    // A project with content leaves the texts alone; the area, power and displacement handlers
    // fill them.
    if (project && !project->isEmpty())
        return;
    // Only fields that describe the project's extent and placement are emptied. Amplitudes, curve
    // and transform values do not depend on it.
    for (Field which : {LowestPower, PowerRange, HighestPower, StartTime, TimeLength, EndTime, BottomFrequency,
                        FrequencyRange, TopFrequency, DisplacementX, DisplacementY})
        m_fields[which]->clear();
}

void DisplayPanel::onDisplayEnable(int id, const bool& enabled)
{
    // The two locks are only remembered: they take effect at the next applyRanges(). Setting the
    // button to the state it already has emits nothing, which ends the exchange with
    // compositeToggled().
    switch (id) {
    case DisplayLockBottomTo0Enable:
        m_lockBottom = enabled;
        break;
    case DisplayLockCenterTo0Enable:
        m_lockCentre = enabled;
        break;
    case DisplayCompositeEnable:
        m_compositeButton->setChecked(enabled);
        break;
    default:
        break;
    }
}

void DisplayPanel::onDisplayValueChange(int id, const float& value)
{
    switch (id) {
    case DisplayLowdBChange:
        m_fields[MinAmplitude]->setValue(value);
        break;
    case DisplayHighdBChange:
        m_fields[MaxAmplitude]->setValue(value);
        break;
    case DisplayGammaChange:
        // The inverse of sendGamma(): a gamma of 1 shows 1, and 0.25 shows -1.
        m_fields[BrightnessCurve]->setValue(std::log2(double(value)) + 1.0);
        break;
    // Both sharpenings share one field, so the event that arrives last decides what it shows; 0.5
    // reads as 50.
    case DisplayTimeSharpenChange:
    case DisplayFreqSharpenChange:
        m_fields[Sharpness]->setValue(double(value) * 100.0);
        break;
    default:
        break;
    }
}

void DisplayPanel::onDisplayColormapChange(int, const int& colormap)
{
    // An offered map is selected with signals on, so a change is reported through
    // colormapChosen(). Any other id goes to showColormap(), which blocks them.
    if (colormap >= 0 && colormap < m_colormapBox->count())
        m_colormapBox->setCurrentIndex(colormap);
    else
        showColormap(colormap);
}

void DisplayPanel::showColormap(int id)
{
    // A map the box does not offer shows no entry, and nothing is sent back.
    const QSignalBlocker blocker(m_colormapBox);
    m_colormapBox->setCurrentIndex(id >= 0 && id < m_colormapBox->count() ? id : -1);
}

void DisplayPanel::onDisplayAreaChange(int, const Area& area)
{
    m_area = area;
    showArea();
}

void DisplayPanel::onDisplayPowerChange(int, const FRange& power)
{
    // Kept even while the format is unusable, so that later edits start from the published range;
    // only the texts wait.
    m_power = power;
    if (!isFormatUsable())
        return;
    m_fields[LowestPower]->setText(m_convert.powerText(power.low()));
    m_fields[HighestPower]->setText(m_convert.powerText(power.high()));
    // The range is worked out from the two ends: -1 and 1 show 2.
    m_fields[PowerRange]->setText(m_convert.powerText(power.high() - power.low()));
}

void DisplayPanel::onDisplayDisplacementChange(int, const QVector2D& displacement)
{
    if (!isFormatUsable())
        return;
    // The fields themselves hold the displacement that displacementEdited() reads back.
    m_fields[DisplacementX]->setValue(displacement.x());
    m_fields[DisplacementY]->setValue(displacement.y());
}

// All three conditions must hold. A rate of 0 or NaN fails the first, which keeps it out of the
// divisions in refresh().
bool DisplayPanel::isFormatUsable() const
{
    return m_format.sampleRate > 0.0 && m_format.channels > 0 && m_format.channelsMask != 0;
}

void DisplayPanel::showArea()
{
    const Field times[] = {StartTime, TimeLength, EndTime};
    const Field frequencies[] = {BottomFrequency, FrequencyRange, TopFrequency};
    // Without a usable format the units go, but the texts stay as they are.
    if (!isFormatUsable()) {
        for (Field which : times)
            m_fields[which]->setUnit(QString());
        for (Field which : frequencies)
            m_fields[which]->setUnit(QString());
        return;
    }
    m_fields[StartTime]->setText(m_convert.timeText(m_area.time));
    // The end is not stored but added up: a start of 100 and a length of 50 show 150. timeEdited()
    // turns an edited end back into a length.
    m_fields[EndTime]->setText(m_convert.timeText(m_area.time + m_area.timeLength));
    m_fields[TimeLength]->setText(m_convert.timeText(m_area.timeLength));
    const QString timeUnit = QLatin1Char(' ') + Convert::timeUnitSuffix(m_convert.timeUnit());
    for (Field which : times)
        m_fields[which]->setUnit(timeUnit);

    m_fields[BottomFrequency]->setText(m_convert.freqText(m_area.frequency));
    m_fields[TopFrequency]->setText(m_convert.freqText(m_area.frequency + m_area.frequencyLength));
    m_fields[FrequencyRange]->setText(m_convert.freqText(m_area.frequencyLength));
    const QString freqUnit = QLatin1Char(' ') + m_convert.freqUnitSuffix(m_convert.freqUnit());
    for (Field which : frequencies)
        m_fields[which]->setUnit(freqUnit);
}

void DisplayPanel::refresh()
{
    QLineEditExt* sampling = m_fields[SamplingSize];
    const double size = sampling->value();
    // The negated test also catches NaN, and it keeps a size of 0 from becoming a divisor.
    if (!isFormatUsable() || !(size > 0.0)) {
        sampling->setUnit(QStringLiteral("samples"));
        return;
    }
    const double rate = m_format.sampleRate;
    // The size as a duration and as the spacing of the frequencies: 2048 samples at 48000 Hz show
    // 43ms and 23Hz.
    sampling->setUnit(QStringLiteral("samples (%1ms/%2Hz)")
                          .arg(QString::number(size * 1000.0 / rate, 'f', 0), QString::number(rate / size, 'f', 0)));
}
