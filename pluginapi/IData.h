#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/ILayerRoot.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/Rounding.h"
#include "pluginapi/SamplingFormat.h"
#include "pluginapi/SpectralMarker.h"
#include "pluginapi/WindowTableLayout.h"

#include <QHash>

class ILayer;
class ISpectralBuffer;

// The project state block that every tool and process plug-in object carries.
//
// Only the program writes it: into a process plug-in before each run, into a
// tool plug-in when it is chosen and after each change of the project's
// format, channels, transform, layers or lists while it is active (a change
// of the visible area rewrites `displayArea` alone). Everything the pointers
// name belongs to the program and is valid only until the next refresh: a
// plug-in reads the block during a call from the program, never frees or
// keeps what it points to, and edits the project through the layers, the
// spectral buffers and the three list pointers (edited in place; the program
// announces the change after the call). GUI thread only.
//
// The order of the fields is part of the contract with the plug-ins.
struct IData
{
    // The project transform's five settings (see the program's transform).
    struct TransformSettings
    {
        qint32 type = 1;        // 1 real, 2 complex
        qint32 window = 6;      // window type
        qint32 size = 0;        // N, samples per frame
        qint32 overlap = 0;     // hop = size / overlap
        qint32 zeroPadding = 0; // R; a spectrum has N * R / 2 + 1 bins (real)
    };

    SamplingFormat format;
    ChannelsMode channelsMode;
    TransformSettings transformSettings;
    const WindowTableLayout* cumulativeWindow = nullptr; // the transform's tables, read only
    const WindowTableLayout* windowSpectrum = nullptr;
    Area displayArea;
    ILayerRoot layerRoot; // a proxy: its calls are answered by the program's layer root
    QHash<ILayer*, ISpectralBuffer*> spectralBuffers; // every layer of the project
    MetaData* metaData = nullptr;
    MarkerList* markers = nullptr;
    SpectralMarkerList* spectralMarkers = nullptr;
    qint64 transportPosition = 0; // samples
    ILayer* projectLayer = nullptr;
    ILayer* temporaryLayer = nullptr;
    ILayer* selectionPreviewLayer = nullptr;
    ILayer* selectionLayer = nullptr;
    ILayer* activePreviewLayer = nullptr;
    ILayer* activeLayer = nullptr; // null when no layer is active
    ISpectralBuffer* projectBuffer = nullptr;
    ISpectralBuffer* temporaryBuffer = nullptr;
    ISpectralBuffer* selectionPreviewBuffer = nullptr;
    ISpectralBuffer* selectionBuffer = nullptr;
    ISpectralBuffer* activePreviewBuffer = nullptr;
    ISpectralBuffer* activeBuffer = nullptr;

    // Samples between the starts of two frames (size / overlap, integer
    // division); 0 while the transform is unusable.
    int hop() const
    {
        const TransformSettings& t = transformSettings;
        return t.size > 0 && t.overlap > 0 ? t.size / t.overlap : 0;
    }

    // The bin of the zero-padded transform (size * zeroPadding points) that
    // holds `hz`, halves rounded up; 0 while the transform or the sample
    // rate is unusable.
    int frequencyToBin(double hz) const
    {
        const qint64 points = qint64(transformSettings.size) * transformSettings.zeroPadding;
        if (points <= 0 || !(format.sampleRate > 0.0))
            return 0;
        return roundHalfUpToInt(hz * double(points) / format.sampleRate);
    }

    // The frame centred nearest to sample `samples` (samples / hop, halves
    // rounded up); 0 while the transform is unusable.
    qint64 timeToFrame(qint64 samples) const
    {
        const int step = hop();
        return step > 0 ? roundHalfUp(double(samples) / double(step)) : 0;
    }

    // A spectrogram cell: a frame and a bin of the zero-padded transform.
    struct Cell
    {
        int frame = 0;
        int bin = 0;
    };

    // The cell of a point (`time` in samples, cut toward zero to a whole
    // sample; `hz` in Hz), by timeToFrame and frequencyToBin; it also turns
    // a distance into frames and bins. Beyond the range of int the frame
    // stays at its nearest end; 0 and 0 while the transform or the sample
    // rate is unusable.
    Cell pointToCell(double time, double hz) const
    {
        // 2^63 is exactly representable; every whole double at or above it is too large.
        constexpr double limit = 9223372036854775808.0;
        const double whole = std::trunc(time);
        const qint64 samples = std::isnan(whole) ? 0
                               : whole >= limit  ? std::numeric_limits<qint64>::max()
                               : whole < -limit  ? std::numeric_limits<qint64>::min()
                                                 : qint64(whole);
        const qint64 frame = timeToFrame(samples);
        Cell cell;
        cell.frame = int(qBound(qint64(std::numeric_limits<int>::min()), frame,
                                qint64(std::numeric_limits<int>::max())));
        cell.bin = frequencyToBin(hz);
        return cell;
    }
};
