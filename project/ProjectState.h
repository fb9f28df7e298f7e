#pragma once

#include "core/HistoryEntry.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"
#include "pluginapi/SpectralMarker.h"

#include <QString>
#include <QVector2D>
#include <QtGlobal>

class QProgressDialog;

// Everything one open project holds: its file and host, its format, layer
// tree, metadata, markers and history, and the state of every view setting,
// as the project tabs keep it between tab switches and publish it when its
// tab becomes current. A plain value: copies are field by field.
//
// Copies share what the layer tree shares (the layers and the active-layer
// cell); the lists are implicitly shared values. duplicate() makes a state
// with layers of its own. GUI thread only.
struct ProjectState
{
    // The defaults, read from the settings (application properties) when the
    // state is built. A transform size, "defaultoverlap" or
    // "timeoverlapratio" that is not a positive integer takes the shipped
    // value (2048, 2, 4), as does a transform the program cannot run.
    explicit ProjectState(quint32 projectNumber = 0);

    // A copy of `source` whose layer tree is an independent deep copy and
    // whose history is empty (row 0). When the layers cannot all be copied
    // (a full disk), *ok (when given) is set false and the copy's tree is
    // empty.
    static ProjectState duplicate(const ProjectState& source, bool* ok = nullptr);

    // Converts the whole project to `newFormat`: every layer resampled and
    // remixed with `remix` (progress advancing per layer and group), marker
    // positions and lengths scaled by the rate ratio (rounded, halves up),
    // spectral markers scaled in time and frequency, the visible area
    // scaled on both axes, the transport position scaled and truncated; the
    // channel modes start over and a new sample type rebuilds the
    // transform. All or nothing: false, with the state unchanged, when the
    // layers' new sample files cannot all be made.
    bool convertFormat(const SamplingFormat& newFormat, const Matrix& remix, QProgressDialog* progress);

    // Gives the project a sampling format without converting a sample: the
    // tree and every layer take it (history backups dropped), the channel
    // modes start over (all enabled, none solo, all selected), and a new
    // sample type rebuilds the transform with its other settings. Markers,
    // area and transport position keep their values.
    void setFormat(const SamplingFormat& newFormat);

    // No rate, no channels or no mask: no project data yet.
    static bool isUnset(const SamplingFormat& format);

    // An edit: the project has unsaved changes, and changes the host's file
    // does not hold yet.
    void markModified();

    QString filePath;             // "Untitled-" + number until saved or read
    quint32 number = 0;           // unique in the session; names the session backup
    bool modified = false;        // unsaved changes
    bool partlyRead = false;      // read from a damaged file: its first save asks for a name
    QString hostFile;             // audio file a host sent for editing; empty: no host
    QString hostName;             // the host's name, as shown in "Update %1 File"
    QString hostServer;           // the host's local server for its notices
    bool hostFileOutdated = false; // edited since the host's file was read or last written back
    qint32 sourceBits = 0;        // bit depth of the first imported file
    bool sourceFloat = false;     // float samples in the first imported file
    SamplingFormat format;
    ChannelsMode channelsMode;
    Transform transform;
    int timeUnit = 0;             // Convert::TimeUnit
    int powerUnit = 0;            // Convert::PowerUnit
    int freqUnit = 0;             // Convert::FreqUnit
    int freqScale = 0;            // Convert::FreqScale
    int filtering = 0;            // Convert::Filtering
    LayerRoot layerRoot;
    MetaData metaData;
    MarkerList markers;
    SpectralMarkerList spectralMarkers;
    HistoryList history;
    int historyRow = 0;
    bool gridEnabled = false;
    bool markersEnabled = false;
    bool spectralMarkersEnabled = false;
    bool lockBottomTo0 = false;
    bool lockCenterTo0 = false;
    bool snapEnabled = false;
    bool compositeEnabled = false;
    float lowdB = 0.0f;
    float highdB = 0.0f;
    float gamma = 0.0f;
    float timeSharpen = 0.0f;     // 0 to 1
    float freqSharpen = 0.0f;     // 0 to 1
    int colormap = 0;             // Colormap id
    Area area;                    // the visible time-frequency area
    FRange powerRange;            // lowest and highest waveform amplitude shown
    QVector2D displacement;       // 3-D displacement of the display
    float splitterRatio = 0.0f;   // share of a channel's height for the waveform
    qint64 transportPosition = 0; // samples
};
