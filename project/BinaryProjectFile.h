#pragma once

#include "project/ProjectFileRules.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QWidget;
struct ProjectState;

// The tags of the binary project file's chunks. Top level:
struct ProjectChunkTag
{
    enum : qint32 {
        LegacySampleRate = 0, // int32, the rate rounded
        LegacyChannels = 1,   // int32
        LegacyChannelsMask = 2, // uint32, the mask's low 32 bits
        Software = 3,         // string, not read
        Revision = 8,         // int32, 1 and up: the file closes with an End chunk
        SampleType = 10,      // int32
        SampleRate = 11,      // float64
        ChannelsType = 12,    // int32
        Channels = 13,        // int32
        ChannelsMask = 14,    // uint64
        Layer = 16,           // container, made at its Data sub-chunk
        LayerGroup = 17,      // container, made at its Count sub-chunk
        MetaData = 32,        // container
        Marker = 48,          // container
        SpectralMarker = 64,  // container
        End = 127,            // empty, the last chunk of a file that gave a Revision
    };
};

// Inside Layer and LayerGroup chunks.
struct LayerChunkTag
{
    enum : qint32 {
        Name = 0,             // string
        Enabled = 1,          // bool (int32)
        Polarity = 2,         // int32
        Multiplier = 3,       // float32
        Solo = 4,             // bool
        Color = 5,            // uint32 0xAARRGGBB, read opaque
        SampleType = 10,
        SampleRate = 11,
        ChannelsType = 12,
        Channels = 13,
        ChannelsMask = 14,
        LegacySampleRate = 16,
        LegacyChannels = 17,
        LegacyChannelsMask = 18,
        StartSeconds = 19,    // float64, start / project rate
        Start = 21,           // int64 samples
        Data = 32,            // the layer's raw samples (layers)
        Open = 48,            // bool (groups)
        Count = 49,           // int32, direct children (groups)
    };
};

struct MetaDataChunkTag
{
    enum : qint32 { RiffTag = 0, Content = 1 };
};

struct MarkerChunkTag
{
    enum : qint32 { Id = 0, PositionSeconds = 1, LengthSeconds = 2, Description = 3, Position = 4, Length = 5 };
};

struct SpectralMarkerChunkTag
{
    enum : qint32 { Time = 1, Freq = 2, Width = 3, Height = 4, Description = 5 };
};

// The binary project file: the magic "KVP02", then chunks of a signed 32-bit
// tag, a signed 64-bit payload size and the payload, little-endian
// throughout; containers hold chunks. It keeps a project's format, its layer
// tree with every layer's samples (nodes in depth-first pre-order, each group
// followed by its count of direct children), metadata (in sorted key order,
// so a re-save is byte-identical), markers and spectral markers.
//
// A file ends at a chunk boundary wherever it was cut, so the writer opens
// the file with a Revision chunk and closes it with an End chunk: a file
// that gave a Revision and ends without its End was cut. Readers skip
// chunks they do not know, so files written so still open in builds that
// know neither chunk, and files of builds that wrote neither (no Revision)
// are read as before, whole when their last chunk is whole.
//
// Message boxes and progress dialogs go over `parent`; without one there is
// no progress dialog. GUI thread only.
class BinaryProjectFile
{
public:
    // One chunk holding a value: float64, float32, int32, uint32 (a colour,
    // a 32-bit mask), int64, uint64 (a 64-bit mask) or a string (UTF-16
    // code units, no terminator).
    static QByteArray makeChunk(qint32 tag, double value);
    static QByteArray makeChunk(qint32 tag, float value);
    static QByteArray makeChunk(qint32 tag, int value);
    static QByteArray makeChunk(qint32 tag, unsigned int value);
    static QByteArray makeChunk(qint32 tag, qint64 value);
    static QByteArray makeChunk(qint32 tag, quint64 value);
    static QByteArray makeChunk(qint32 tag, const QString& value);
    // The tag and size alone; the caller appends the `size` payload bytes.
    static QByteArray makeChunkHeader(qint32 tag, qint64 size);

    // Writes the project, replacing a file at `path` only once everything
    // was written and synced. False, leaving an old file as it was, when any
    // write or any read of a layer's samples fails, or when a layer lies
    // deeper than ProjectFileRules::MaxLayerDepth. Changes nothing in the
    // state.
    static bool write(const ProjectState& state, const QString& path, QWidget* parent);

    // Fills `state`, a state just constructed, from the file: format, layer
    // tree, active layer, metadata and markers (not its file path). Failed,
    // with no message, when the file does not exist or cannot be opened;
    // Failed with one message when it is not a file of this kind or its
    // samples cannot be copied into the session folder (no layer of it is
    // left). An untrusted file is never followed outside itself: at the first
    // damage (a size out of bounds, an overlong text, a second data chunk, an
    // unusable format, a node its group refuses, a node deeper than
    // ProjectFileRules::MaxLayerDepth, groups left without their children, a
    // file that ends before the project's format, a file that gave a
    // Revision and ends without its End chunk) reading stops, what was
    // valid stays, the state is marked partlyRead and "Damaged File" says so
    // once: Partial. A channel mask of 0, or none, reads as the default mask
    // (ProjectFileRules::withDefaultMask).
    static ProjectRead read(ProjectState& state, const QString& path, QWidget* parent);
};
