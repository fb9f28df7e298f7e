#pragma once

#include "core/Convert.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MouseEvent.h"
#include "pluginapi/SamplingFormat.h"

#include <QPoint>
#include <QStringList>
#include <QSurfaceFormat>
#include <QWidget>

class DisplacementPad;
class FrequencyScale;
class OverviewBar;
class PowerScale;
class QSplitter;
class QVBoxLayout;
class SpectralChannel;
class TimeLine;
class WaveformChannel;

// The central view of the main window: the overview bar and the time line
// (with the displacement pad beside them) above one row per channel of the
// open project. A row is a vertical splitter: the channel's waveform view
// and power ruler above its spectrogram view and frequency ruler.
//
// A bus listener named "ChannelsDisplay" that keeps its own copies of the
// project state it needs. Rows are made and deleted only on a format change,
// and only at the end of the list: the rows of channels present in both
// formats keep their views and texture threads. Views made during the format
// change register during its delivery and receive it too. While they are
// made, the crash guard restarts the program on a fatal signal with a
// message about the graphics driver.
//
// The waveform pane's share of every row (splitterRatio) is reset from
// "waveformdisplay" on each format change and follows the splitter handles,
// the rulers' resize strips and DisplaySplitterRatioChange; it is never
// clamped, and a row that changes height keeps it.
//
// The display sizes its parts from their fonts (DisplayMetrics): the
// overview bar and the time line keep their heights, the rulers and the pad
// beside the two strips one width, so the strips' time axes span exactly the
// views' columns; the views take every other pixel. Row visibility follows the channel modes: the solo mask when a
// bit of it is set, else the enabled mask; a mask of another size than the
// channel count hides every row.
//
// The constructor installs the default OpenGL surface format (desktop 3.3
// core, or ES 3.0 on request), so the display is built before any OpenGL
// view. Its slots are the keyboard commands of the display: transport moves,
// selections, layer activation and zoom. They send what they change on the
// bus and never ask the user anything. The display takes the keyboard focus
// when the pointer enters it, so keys bound to it with the context
// Qt::WidgetWithChildrenShortcut work under the pointer.
//
// GUI thread only.
class ChannelsDisplay : public QWidget, public IEvent
{
    Q_OBJECT

public:
    explicit ChannelsDisplay(QWidget* parent = nullptr);
    ~ChannelsDisplay() override;

    // The surface format for OpenGL ES when `arguments` hold "-opengles"
    // (exactly) or `renderingApi` reads "opengl es" in any case, else for
    // desktop OpenGL: `base` with swap interval 0, the core profile and
    // version 3.3, or 3.0 with the OpenGL ES renderable type.
    static QSurfaceFormat surfaceFormat(const QStringList& arguments, const QVariant& renderingApi,
                                        QSurfaceFormat base = QSurfaceFormat::defaultFormat());

    // The children, for the main window and tests.
    OverviewBar* overviewBar() const { return m_overviewBar; }
    TimeLine* timeLine() const { return m_timeLine; }
    DisplacementPad* displacementPad() const { return m_displacementPad; }
    QWidget* rowsWidget() const { return m_rowsWidget; }
    int rowCount() const;
    // Row `row`'s splitter and views; null outside the rows.
    QSplitter* rowSplitter(int row) const;
    WaveformChannel* waveformChannel(int row) const;
    PowerScale* powerScale(int row) const;
    SpectralChannel* spectralChannel(int row) const;
    FrequencyScale* frequencyScale(int row) const;

    // The state copies.
    float splitterRatio() const { return m_splitterRatio; }
    const SamplingFormat& format() const { return m_format; }
    const Area& area() const { return m_area; }
    qint64 transportPosition() const { return m_transportPosition; }
    const MouseEvent& mouse() const { return m_mouse; }

    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;
    void onTransformChange(int id, const Transform& transform) override;
    void onFreqUnitChange(int id, const int& unit) override;
    void onFreqScaleChange(int id, const int& scale) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onMarkerListChange(int id, const MarkerList& markers) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayValueChange(int id, const float& value) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onMousePositionChange(int id, const MouseEvent& event) override;
    void onTransportPositionChange(int id, const qint64& position) override;

public slots:
    // A ruler's resize strip moved by dy pixels: the ratio grows by dy over
    // the height of the sender's row. Sends DisplaySplitterRatioChange.
    void scaleResize(int dy);
    // A row's handle moved to `pos`: the ratio becomes pos over the height
    // of the sending splitter. Sends DisplaySplitterRatioChange.
    void moveSplitter(int pos, int index);
    // Gives every row's waveform pane the ratio's share of its height.
    void refreshSplitter();

    // Transport moves (ChannelsDisplayNavigation.cpp). A step is 1 % of the
    // visible time, at least a sample; the event moves walk the markers'
    // ends, the layers' ends and the selection's ends; every move keeps the
    // transport position in view.
    void moveLeft();
    void moveRight();
    void moveToPreviousEvent();
    void moveToNextEvent();
    void moveToPreviousMarker();
    void moveToNextMarker();
    void moveToStartOfLayer();
    void moveToEndOfLayer();
    void moveToStartOfProject();
    void moveToEndOfProject();
    // The same targets (steps of 2 %) as time selections from the
    // selection's far end, or from the transport position when it is at
    // neither end, each recorded as a history step.
    void selectLeft();
    void selectRight();
    void selectPreviousEvent();
    void selectNextEvent();
    void selectPreviousMarker();
    void selectNextMarker();
    void selectStartOfLayer();
    void selectEndOfLayer();
    void selectStartOfProject();
    void selectEndOfProject();
    // The entry before (above) or after (below) the active layer in the
    // layer list, open groups unfolded; the first entry without one.
    void activateAbove();
    void activateBelow();
    // Toggles the active layer's enabled or solo flag and announces the
    // active layer (an empty pointer when there is none).
    void mute();
    void solo();
    // Zooms about the centre by wheel units (120 a notch): x time, y
    // frequency, within the project's area.
    void zoom(QPoint steps);
    void zoomIn();
    void zoomOut();
    void zoomFullyOut();
    void zoomTimeIn();
    void zoomTimeOut();
    void zoomFreqIn();
    void zoomFreqOut();

protected:
    void enterEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Applies the ratio to a row whose height changed.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySplitterRatio(QSplitter* splitter) const;
    // Makes the row of channel `channel` and appends it.
    void appendRow(int channel);
    void setTopWidgetsVisible(bool visible);
    void sendSplitterRatio();
    template <typename View>
    View* rowView(int row, int pane) const;

    // Navigation parts.
    // The transport position moved by `percent` of the visible time (at
    // least a sample) in `direction`, truncated and kept in the project.
    qint64 steppedPosition(double percent, int direction) const;
    void stepTransport(int direction);
    void followTransport();
    void jumpTo(const qint64* target);
    void moveToLayerEnd(bool end);
    void selectTo(qint64 target, const QString& historyName);
    void selectLayerEnd(bool end);
    void activateStep(int direction);

    OverviewBar* m_overviewBar = nullptr;
    TimeLine* m_timeLine = nullptr;
    DisplacementPad* m_displacementPad = nullptr;
    QWidget* m_rowsWidget = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    float m_splitterRatio = 0.0f;
    bool m_lockBottomTo0 = false;
    Convert m_convert;
    SamplingFormat m_format;
    ChannelsMode m_channelsMode;
    Transform m_transform;
    int m_freqUnit;
    int m_freqScale;
    LayerRoot m_root;
    MarkerList m_markers;
    Area m_area;
    MouseEvent m_mouse;
    qint64 m_transportPosition = 0;
};
