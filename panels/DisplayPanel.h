#pragma once

#include "core/Convert.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "widgets/QDockWidgetExt.h"

#include "pluginapi/Area.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"

#include <array>
#include <memory>

class QAction;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEditExt;
class QMenu;
class QToolButton;

// The dock panel "Display": how the active project is analysed and shown.
// Row 0 holds the colour map (enabled only while the composite view is on)
// and the composite-view button; nine sections below it, each with a reset
// button and a switch in the panel menu that shows or hides it and stores
// its "show...settings" setting, hold the amplitude range, the brightness
// curve, the spectral window, the transform size, the zero padding and
// sharpness, the waveform's amplitude range, the visible time and frequency
// ranges and the 3-D displacement.
//
// The panel keeps no project data of its own: it shows what the bus
// publishes (format, transform, units, layer tree, display values, area,
// amplitude range, displacement) and sends every edit back on the bus, as
// "DisplayPanel". Display values and transforms leave the panel out; the
// visible area and the amplitude range go to every listener, the panel too,
// which then shows them. A combo box or the composite button that a bus
// event changes sends the panel's own event again, after that delivery.
//
// Time and frequency fields step by a second of samples (a tenth with Ctrl)
// and 100 Hz (10 Hz), whatever unit they show; Ctrl is read from the window
// system when the edit is handled. Without a usable format (rate, channels
// and mask all non-zero) range edits are kept but neither applied nor sent.
// A typed time or frequency that reads as no finite value changes nothing.
//
// GUI thread only.
class DisplayPanel : public QDockWidgetExt, public IEvent
{
    Q_OBJECT

public:
    enum Section {
        AmplitudeSection,
        BrightnessCurveSection,
        WindowSection,
        SamplingSection,
        ResolutionSection,
        WaveRangeSection,
        TimeRangeSection,
        FrequencyRangeSection,
        DisplacementSection,
        SectionCount
    };
    enum Field {
        MinAmplitude,
        MaxAmplitude,
        BrightnessCurve,
        SamplingSize,
        Resolution,
        Sharpness,
        LowestPower,
        PowerRange,
        HighestPower,
        StartTime,
        TimeLength,
        EndTime,
        BottomFrequency,
        FrequencyRange,
        TopFrequency,
        DisplacementX,
        DisplacementY,
        FieldCount
    };
    Q_ENUM(Section)
    Q_ENUM(Field)

    // How the sections stand. Side by side, for a dock of the usual width:
    // the reset buttons in a column of their own, each section's fields in
    // one row. In a column, for a narrow dock: each section under a heading
    // of its reset button and its name, its fields one below the other at
    // the whole width; a section of a single field leaves that field's label
    // to the heading, the composite button heads the colour map, whose
    // previews are shorter.
    enum class Arrangement { SideBySide, Column };

    explicit DisplayPanel(QWidget* parent = nullptr);
    ~DisplayPanel() override;

    Arrangement arrangement() const { return m_arrangement; }
    void setArrangement(Arrangement arrangement);
    // The narrowest width that shows the shown sections' controls whole in
    // `arrangement`, with the texts they hold now.
    int widthNeeded(Arrangement arrangement) const;
    // Side by side when that fits `width` pixels, else in a column.
    void fitToWidth(int width);

    QLineEditExt* field(Field which) const { return m_fields[which]; }
    QComboBox* colormapBox() const { return m_colormapBox; }
    QComboBox* windowBox() const { return m_windowBox; }
    QToolButton* compositeButton() const { return m_compositeButton; }
    QToolButton* resetButton(Section section) const { return m_sections[section].reset; }
    // The section's switch in the panel menu.
    QAction* sectionAction(Section section) const { return m_sections[section].action; }
    // "Reset All" of the panel menu: the sections shown as the defaults say,
    // then every section reset.
    QAction* resetAllAction() const { return m_resetAllAction; }
    // "Reset All Settings" of a reset button's context menu: every section reset.
    QAction* resetAllSettingsAction() const { return m_resetAllSettingsAction; }

public slots:
    void toggleCompositeView();
    // "Increase" moves to the previous entry, "decrease" to the next one.
    void increaseColormap();
    void decreaseColormap();
    // One step of the field (the fine step while Ctrl is held).
    void increaseGamma();
    void decreaseGamma();
    void increaseLowestAmplitude();
    void decreaseLowestAmplitude();
    void increaseHighestAmplitude();
    void decreaseHighestAmplitude();
    void increaseSampling();
    void decreaseSampling();
    void increaseWindow();
    void decreaseWindow();
    void increaseResolution();
    void decreaseResolution();
    void increaseSharpness();
    void decreaseSharpness();

public:
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onTransformChange(int id, const Transform& transform) override;
    void onTimeUnitChange(int id, const int& unit) override;
    void onFreqUnitChange(int id, const int& unit) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayValueChange(int id, const float& value) override;
    void onDisplayColormapChange(int id, const int& colormap) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onDisplayPowerChange(int id, const FRange& power) override;
    void onDisplayDisplacementChange(int id, const QVector2D& displacement) override;

private:
    struct SectionParts
    {
        QAction* action = nullptr;
        QToolButton* reset = nullptr;
        // The section's name, shown as its heading in a column.
        QLabel* title = nullptr;
        QList<QWidget*> widgets;
    };

    // Construction.
    void buildColormapRow(QWidget* container);
    void buildSections(QWidget* container);
    QToolButton* makeResetButton(Section section, const QString& image, const QString& tooltip,
                                 QWidget* container);
    void addSectionAction(Section section, const QString& text, const QString& image, const char* setting,
                          const QList<QWidget*>& widgets);
    QLineEditExt* makeField(Field which, const QString& tooltip, QWidget* container);
    // Arrangement (DisplayPanelArrangement.cpp).
    void placeSideBySide();
    void placeInColumn();
    void clearGrid();
    void showColormapPreviews(int width);
    void showSectionTitle(Section section);
    void showMovedWidgets();

    // Edits.
    void colormapChosen(int index);
    void compositeToggled(bool checked);
    void amplitudeEdited(Field edited);
    void gammaEdited();
    void windowChosen();
    void samplingEdited();
    void resolutionEdited();
    void sharpnessEdited();
    void powerEdited(Field edited);
    void timeEdited(Field edited);
    void frequencyEdited(Field edited);
    void displacementEdited();
    void applyRanges();
    void setUpTransform(int window, int size, int overlap, int zeroPadding);
    void applyZeroPadding(int zeroPadding);
    void sendTransform();
    void sendAmplitudes();
    void sendGamma();
    void sendSharpness();

    // Resets.
    void reset(Section section);
    void resetAll();

    // Showing the kept state.
    void showArea();
    void refresh();
    void showColormap(int id);
    bool isFormatUsable() const;
    // The Project group's area from time 0 on (all 0 when it ends before).
    Area projectBounds() const;
    // 0.1 and 10 Hz while Ctrl is held, else 1 and 100 Hz.
    static bool ctrlHeld();

    // Kept state, from the bus and the panel's own edits.
    SamplingFormat m_format;
    Transform m_transform;
    Convert m_convert;
    LayerRoot m_layerRoot;
    Area m_area;
    FRange m_power;
    bool m_lockBottom = false;
    bool m_lockCentre = false;

    std::array<QLineEditExt*, FieldCount> m_fields{};
    std::array<SectionParts, SectionCount> m_sections{};
    Arrangement m_arrangement = Arrangement::SideBySide;
    QGridLayout* m_grid = nullptr;
    // Holds the colour map and the composite button side by side.
    QWidget* m_colormapRow = nullptr;
    QLabel* m_compositeTitle = nullptr;
    QWidget* m_filler = nullptr;
    QComboBox* m_colormapBox = nullptr;
    QComboBox* m_windowBox = nullptr;
    QToolButton* m_compositeButton = nullptr;
    QAction* m_resetAllAction = nullptr;
    QAction* m_resetAllSettingsAction = nullptr;
    // The reset buttons' context menu: a top-level popup, no parent.
    std::unique_ptr<QMenu> m_resetMenu;
};
