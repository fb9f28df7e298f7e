#pragma once

#include "panels/SettingsPage.h"

#include <QVariant>

#include <functional>

class QCheckBox;
class QComboBox;
class QComboBoxExt;
class QLineEditExt;
class QToolButton;

// The "Display" page: the display and analysis state that new projects
// start with (units, scales, switches, colour map, amplitude range,
// brightness curve, window, sampling size, resolution, sharpness), which the
// Display panel also resets to, and two program-wide choices: inverted wheel
// axes and the rendering API (read at the next start).
//
// OK writes 22 keys, each to the property and then the store, in this order
// and with these types: "defaulttimeunit", "defaultfrequnit",
// "defaultpowerunit" (names), "defaultlockspectrogram",
// "defaultlockwaveform" (bools), "defaultfreqscale", "defaultfiltering"
// (names), "defaultgridenable", "defaultsnapenable", "defaultmarkerenable",
// "defaultspectralmarkerenable", "defaultcomposite" (bools),
// "defaultcolormap" (the entry's text; "" when none is selected),
// "defaultlowdb", "defaulthighdb" (doubles, not clamped), "defaultgamma"
// (float, 2^(shown - 1): the field shows log2(gamma) + 1),
// "defaultwindow" (the entry's text), "defaulttransformsize",
// "defaultoverlap" (ints), "defaultsharpness" (double, the percentage / 100),
// "invertwheelaxes" (bool) and "renderingapi" (the entry in lower case);
// then displayUpdated().
//
// Built from the properties, the numeric fields take the values as their
// double-click defaults too; Reset shows the values of "defaultsettings"
// without changing those defaults, and puts the default sampling size's
// text into its field as it is. A colour map, a rendering API or (through
// the conversions) a unit that matches no entry leaves the box without a
// selection or on the conversion's fallback. The sampling sizes and
// resolutions come from "mintransformsize", "maxtransformsize",
// "minoverlap" and "maxoverlap", corrected as TransformValueLimits says.
// GUI thread only.
class DisplaySettings : public SettingsPage
{
    Q_OBJECT

public:
    explicit DisplaySettings(QWidget* parent = nullptr);
    ~DisplaySettings() override;

    QComboBox* timeUnitBox() const;
    QComboBox* freqUnitBox() const;
    QComboBox* powerUnitBox() const;
    QComboBox* freqScaleBox() const;
    QComboBox* filteringBox() const;
    QCheckBox* lockSpectrogramBox() const { return m_lockSpectrogram; }
    QCheckBox* lockWaveformBox() const { return m_lockWaveform; }
    QCheckBox* gridBox() const { return m_grid; }
    QCheckBox* snapBox() const { return m_snap; }
    QCheckBox* markersBox() const { return m_markers; }
    QCheckBox* spectralMarkersBox() const { return m_spectralMarkers; }
    QToolButton* compositeButton() const { return m_composite; }
    QComboBox* colormapBox() const;
    QLineEditExt* lowestAmplitudeField() const { return m_lowDb; }
    QLineEditExt* highestAmplitudeField() const { return m_highDb; }
    QLineEditExt* brightnessField() const { return m_brightness; }
    QComboBox* windowBox() const;
    QLineEditExt* samplingField() const { return m_sampling; }
    QLineEditExt* resolutionField() const { return m_resolution; }
    QLineEditExt* sharpnessField() const { return m_sharpness; }
    QCheckBox* invertWheelBox() const { return m_invertWheel; }
    QComboBox* renderingApiBox() const;

signals:
    void displayUpdated();

public slots:
    void reset() override;
    void accept() override;

private:
    enum class Fill { Build, Reset };

    void buildFields(QWidget* parent);
    // Sets every widget from the values that `value` gives for the keys.
    void load(const std::function<QVariant(const char*)>& value, Fill fill);
    void showComposite(bool on);

    QComboBoxExt* m_timeUnit = nullptr;
    QComboBoxExt* m_freqUnit = nullptr;
    QCheckBox* m_lockSpectrogram = nullptr;
    QComboBoxExt* m_powerUnit = nullptr;
    QCheckBox* m_lockWaveform = nullptr;
    QComboBoxExt* m_freqScale = nullptr;
    QComboBoxExt* m_filtering = nullptr;
    QCheckBox* m_grid = nullptr;
    QCheckBox* m_snap = nullptr;
    QCheckBox* m_markers = nullptr;
    QCheckBox* m_spectralMarkers = nullptr;
    QToolButton* m_composite = nullptr;
    QComboBoxExt* m_colormap = nullptr;
    QLineEditExt* m_brightness = nullptr;
    QLineEditExt* m_lowDb = nullptr;
    QLineEditExt* m_highDb = nullptr;
    QComboBoxExt* m_window = nullptr;
    QLineEditExt* m_sampling = nullptr;
    QLineEditExt* m_resolution = nullptr;
    QLineEditExt* m_sharpness = nullptr;
    QCheckBox* m_invertWheel = nullptr;
    QComboBoxExt* m_renderingApi = nullptr;
};
