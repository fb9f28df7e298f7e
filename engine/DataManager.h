#pragma once

#include "core/Convert.h"
#include "core/IEvent.h"
#include "pluginapi/IProcessPlugin.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/MouseEvent.h"
#include "pluginapi/SamplingFormat.h"
#include "pluginapi/SpectralMarker.h"

#include <QCursor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSharedPointer>
#include <QString>

class IToolPlugin;
class SpectralBuffer;
class QBoxLayout;
class QDialog;
class QWidget;
struct IData;

// The edit manager: the one object that changes the current project's layers
// on behalf of the user and of the tool and process plug-ins.
//
// It follows the project on the event bus (listener "DataManager"), keeping
// its own copy of the state it needs, and owns one spectral buffer for every
// layer of the project's layer root, the clipboard and the selection backup.
// Every edit ends with commit(), which writes cached spectra back, announces
// what changed and records at most one undo step.
//
// Spectral caches: a layer's cached frames are dropped whenever its samples
// change other than through that buffer's own flush. Changes announced by
// other components arrive as LayerContentChange; the manager's own direct
// changes (and those of plug-ins writing layers directly) are found by
// commit(); an operation that goes on using a buffer after changing its layer
// directly calls layerSamplesChanged() first.
//
// GUI thread only. executeTool() holds the write side of dataLock from before
// the tool call until after its events; nothing else here takes it.
//
// Meta-object order: the four signals are its first methods; the slots of
// the other edit operations (delete, heal, clipboard, selection, numeric
// transform, time edits, marker and metadata dialogs) precede
// executeProcess, previewProcess, executeTool and asyncToolFinished.
class DataManager : public QObject, public IEvent
{
    Q_OBJECT

public:
    explicit DataManager(QObject* parent = nullptr);
    ~DataManager() override;

    // Ends an edit: flushes every buffer, announces changed layers, metadata
    // and marker lists, and records one step when `name` is not empty and
    // something changed since the last recorded step. With an empty name the
    // pending change joins the next named step.
    //
    // When storage refused a write of the edit (a journal, a history backup
    // or samples: a full disk, an I/O error; see Layer::takeRefusal) the
    // whole edit fails instead: every plain layer with a history backup is
    // put back as it was at the last step (the tree of groups stays as it
    // is), the preview layers are emptied, the
    // working metadata and marker lists go back to the published ones, no
    // step is recorded, and one warning box names the system's reason
    // (for a tool's stroke, at the stroke's end). False then.
    bool commit(const QString& name, const QIcon& icon);

    // Writes the manager's state into a plug-in's data block (never null).
    // The pointers stay valid until the next refresh of the same block or
    // until a layer-root or group change drops buffers.
    void updatePluginData(IData* data);

    // Drops the cached frames of the layer's buffer and of the groups above
    // it. Call after changing its samples other than through its buffer.
    void layerSamplesChanged(const LayerPtr& layer);

    // The unit converter of the edit dialogs, bound to the manager's format
    // and transform; its time unit, frequency unit and scale follow the bus.
    const Convert& converter() const { return m_converter; }

    // The buffer kept for a layer of the current project, null for another.
    SpectralBuffer* buffer(const LayerPtr& layer) const;
    // The event id of the active tool (50 for a tool plug-in, 51 to 57).
    int mode() const { return m_mode; }
    IToolPlugin* tool() const { return m_tool; }
    bool isBusy() const { return m_busy; }
    LayerPtr clipboard() const { return m_clipboard; }
    LayerPtr selectionBackup() const { return m_selectionBackup; }
    int timeUnit() const { return m_timeUnit; }
    int freqUnit() const { return m_freqUnit; }
    int freqScale() const { return m_freqScale; }

    // Selection operations: modifySelection() without its dialog. Rebuilds
    // the Selection from the active layer's bins, each scaled by the
    // selected fraction gathered over a window of `horizontal` frames and
    // `vertical` bins to either side (each clamped to 0..5): expand (grow),
    // contract, smooth (grow, soft) or sharpen (soft). Commits under the
    // mode's name. Does nothing without a project or an active layer; warns
    // when the Selection is empty.
    void modifySelectionBy(bool grow, bool soft, int horizontal, int vertical);
    // The numeric transform: transformNumeric() without its dialog. Moves the
    // selection (or the active layer) by a time shift in seconds and a
    // frequency shift in Hz and scales it by percentages, as a released drag
    // would. Refuses, changing nothing and returning false, values that are
    // not finite or out of reach: a time shift beyond 2^53 samples, a
    // frequency shift beyond the sample rate, a scale outside 10 to 1000 %.
    // False also without a project or an active layer.
    bool transformNumericBy(double timeShiftSeconds, double freqShiftHz, double timeScalePercent,
                            double freqScalePercent);

    // Time commands: insertTime(), deleteTime() and cropTime() without their
    // dialog. On the whole Project group: inserts silence over the range
    // (later samples move right), deletes it (later samples move left) or
    // keeps only it; then empties the Selection and commits "Insert Time",
    // "Delete Time" or "Crop Time". Does nothing without a project.
    enum class TimeEdit { Insert, Delete, Crop };
    void editTimeBy(TimeEdit edit, Range range);

    // The marker and metadata edits without their dialogs: each replaces the
    // working list and commits one step ("Edit Markers and Regions", "Edit
    // Spectral Markers and Regions", "Edit Metadata"), unless the new list
    // equals the current one, in which case nothing is published or recorded.
    void replaceMarkers(const MarkerList& markers);
    void replaceSpectralMarkers(const SpectralMarkerList& markers);
    void replaceMetaData(const MetaData& metaData);

    // Move, scale and numeric transforms. GUI thread; no dataLock (each
    // layer's own lock guards its samples). Offsets in samples and Hz,
    // scales as factors (1 = none).
    //
    // Ends a drag or applies typed values: resets the display transforms of
    // the active and "Selection" layers, rewrites the moved layers from their
    // unmoved copies (the selection alone, added back onto the background of
    // a plain active layer, when something is selected) and commits the step
    // "Move", "Scale" or "Transform".
    void applyTransformTool(double timeOffset, double freqOffset, float timeScale, float freqScale);
    // Leaves in `copy` (a copy of the active layer) max(|copy| - |selection|, 0)
    // in every frame and bin the selection spans, with the copy's phases.
    void subtractSelection(const LayerPtr& copy, const LayerPtr& selection);
    // Writes into `target` the source moved by the offsets and scaled about
    // `origin`: a pure time move copies and shifts by whole samples; anything
    // else is rebuilt frame by frame from the source's peaks (time offsets in
    // whole hops) and resampled by timeScale. `source` is restored when it had
    // to be stretched. Shows a progress dialog after one second; never fails
    // half-way.
    void transformLayer(const LayerPtr& source, const LayerPtr& target, double timeOffset, double freqOffset,
                        float timeScale, float freqScale, qint64 origin);
    // ToolTransformChange shows the moved layer displaced and the others
    // unmoved; ToolTransformDone writes the move (applyTransformTool).
    void onToolTransformChange(int id, const ToolTransform& transform) override;

signals:
    void selectionEnabled(bool enabled);
    void clipboardEnabled(bool enabled);
    void selectionBackupEnabled(bool enabled);
    void stopRequested();

public slots:
    // Clipboard, time edits and selection operations. Each runs on the
    // current project, shows its refusals and dialogs with the manager's
    // parent window as parent, and commits one named step when it completes.
    void del();

    // Heal.
    // Fills the selected part of the active layer with noise at the level of
    // the unselected surroundings: frames before and after (Qt::Horizontal),
    // bins below and above (Qt::Vertical) or both. Runs with its own
    // transform (overlap 16, zero padding 4), announced on the bus and
    // restored at the end; three cancellable passes. A cancel before the last
    // pass changes nothing and records no step. Warns when nothing is selected;
    // does nothing when the active layer is a group. The passes keep at most
    // what one spectral buffer may ("maxbuffersizemb"); a selection they
    // cannot heal in that is refused with a warning, changing nothing.
    void heal(QFlags<Qt::Orientation> orientation);
    void heal();
    void healHorizontal();
    void healVertical();
    // Each heal's noise takes its seed from a generator seeded securely when
    // the manager is made; seeding it here makes the following heals repeat.
    void seedHeals(quint32 seed);

    void cut();
    void copy();
    void copyFromAll();
    void paste();
    void pasteToNew();
    void selectAll();
    void deselect();
    void reselect();
    void invertSelection();
    // Asks for the radii, then rebuilds the selection (see modifySelectionBy).
    void modifySelection(bool grow, bool soft);
    void expandSelection();
    void contractSelection();
    void smoothSelection();
    void sharpenSelection();
    // Asks for a time and frequency shift and scales, then moves the
    // selection (or the active layer) as a released drag would.
    void transformNumeric();
    void insertTime();
    void deleteTime();
    void cropTime();

    // Marker and metadata dialogs: modal, GUI thread; OK hands the rows read
    // back to replaceMarkers, replaceSpectralMarkers or replaceMetaData.
    // Cancel changes nothing.
    void editMarkers();
    void editSpectralMarkers();
    void editMetaData();

    // Runs a process plug-in's action: marks busy, asks the transport to
    // stop, refreshes the plug-in's data and commits under the action text
    // when the process reports a change. Takes no lock.
    void executeProcess(IProcessPlugin* plugin, QString action);
    // Announces what a process preview wrote into the preview layers; no step.
    void previewProcess();
    // Runs the active tool plug-in once with the last pointer record; does
    // nothing unless a tool plug-in is active and no process runs.
    void executeTool();
    // Does nothing; kept for the meta-object's order.
    void asyncToolFinished();

public:
    // Bus handlers.
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;
    void onTransformChange(int id, const Transform& transform) override;
    void onTimeUnitChange(int id, const int& unit) override;
    void onFreqUnitChange(int id, const int& unit) override;
    void onFreqScaleChange(int id, const int& scale) override;
    void onLayerContentChange(int id, const LayerRange& range) override;
    void onLayerChange(int id, const LayerPtr& layer) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onMetaDataListChange(int id, const MetaData& metaData) override;
    void onMarkerListChange(int id, const MarkerList& markers) override;
    void onSpectralMarkerListChange(int id, const SpectralMarkerList& markers) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onMousePositionChange(int id, const MouseEvent& event) override;
    void onMouseCursorChange(int id, const QCursor& cursor) override;
    void onMouseDrawingChange(int id, const QPainterPath& drawing) override;
    void onControlPointHoverChange(int id, const int& index) override;
    void onControlPointListChange(int id, const ControlPointList& points) override;
    void onTransportPositionChange(int id, const qint64& position) override;
    void onToolActivate(int id, const int& payload) override;
    void onToolPluginActivate(int id, IToolPlugin* const& tool) override;
    // A step recorded or applied elsewhere settles the writes before it:
    // their refusals are not this manager's edits.
    void onHistoryRecord(int id, const HistoryEntry& entry) override;
    void onHistoryActivate(int id, const int& row) override;

private:
    void refreshToolData();
    void completeBuffers();
    // The transform a layer's buffer works with: the project's when its
    // frames suit the layer's samples, otherwise none (no slots).
    const Transform* transformFor(const LayerPtr& layer) const;
    // Gives every buffer whose layer changed sample type the transform that
    // suits it now.
    void pairBuffers();
    void setBufferLimit(const LayerPtr& layer, int megabytes);
    void dropBuffer(const LayerPtr& layer);
    // Empties the layer, dropping its buffer's cached frames first.
    void clearThroughBuffer(const LayerPtr& layer);
    void sendToolReset();
    // Refused writes (see commit()): the first refusal of any layer of the
    // tree, clearing them all; empty when there was none.
    QString takeRefusals() const;
    // Puts every layer back as commit() describes; returns what storage
    // refused while doing so (empty: all put back).
    QString undoRefusedEdit();
    // Shows the pending refusal's box, if any, and forgets it.
    void tellRefusal();
    void beginMoveScale();
    void endMoveScale();
    // A step's icon from a resource path, at its natural size, tinted.
    QIcon commandIcon(const QString& path) const;
    QIcon menuIcon() const;

    // Clipboard, time edits and selection operations.
    enum class SelectionRule { Extract, Remove, ExtractAndRemove };
    bool projectIsEmpty() const;
    bool refuseActiveLayer(const QString& noActiveText, const QString& groupTitle, const QString& groupText);
    double selectionFramePass(const LayerPtr& source, SelectionRule rule, const QBitArray& sourceChannels);
    void takeSelectionAsClipboard(const Range& selectionRange, const LayerPtr& prepared = LayerPtr());
    void cutOrCopy(const LayerPtr& source, bool cut, bool fromAll);
    LayerPtr clipboardForProject(bool withBackup);
    // Asks for the start and length (TimeEditDialog), then editTimeBy. A
    // time out of reach is refused with a warning and changes nothing.
    void editTime(TimeEdit edit);
    // Ends the layout of an edit dialog: "OK" (the default, accepts) and
    // "Cancel" (rejects).
    static void addOkAndCancel(QDialog* dialog, QBoxLayout* layout);

    // How commit() tells a refused edit: at once (a command), later (a
    // tool's record: the box waits for the data lock to go, and a pressed
    // one for its stroke's end) or never (a hover record edits nothing of
    // the user's; the refusal is logged).
    enum class Telling { Now, Later, Never };
    Telling m_telling = Telling::Now;
    // The refused edit's name and reason, until its box is shown.
    QString m_refusedName;
    QString m_refusal;
    // The stroke under way had a refused write: the rest of it is not drawn.
    bool m_strokeRefused = false;
    bool m_changed = false;
    bool m_busy = false;
    LayerPtr m_clipboard;
    LayerPtr m_selectionBackup;
    QHash<LayerPtr, QSharedPointer<SpectralBuffer>> m_buffers;
    QHash<LayerPtr, LayerPtr> m_unmovedCopies;
    qint64 m_moveOrigin = 0;
    // A drag event came and its release has not: ending the move now must
    // put back what the drag changed.
    bool m_dragUnreleased = false;
    // The active layer as it was before a drag put the background (the
    // unmoved copy without the selection) into it; null when no drag did.
    LayerPtr m_activeBeforeDrag;
    MetaData m_publishedMetaData;
    MarkerList m_publishedMarkers;
    SpectralMarkerList m_publishedSpectralMarkers;
    SamplingFormat m_format;
    ChannelsMode m_channelsMode;
    Transform m_transform;
    Convert m_converter;
    int m_timeUnit = 0;  // Samples
    int m_freqUnit = 0;  // Hertz
    int m_freqScale = 0; // Linear
    LayerRoot m_layerRoot;
    MetaData m_metaData;
    MarkerList m_markers;
    SpectralMarkerList m_spectralMarkers;
    Area m_area;
    MouseEvent m_mouse;
    QCursor m_cursor;
    QPainterPath m_drawing;
    ControlPointList m_controlPoints;
    int m_hovered = -1;
    qint64 m_transportPosition = 0;
    int m_mode = 51;
    IToolPlugin* m_tool = nullptr;
    QRandomGenerator m_healSeeds = QRandomGenerator::securelySeeded();
};

// The object's parent when that is a widget, else null: the parent of the
// dialogs of the edit operations.
QWidget* parentWidgetOf(QObject* object);
