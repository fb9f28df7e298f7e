// Writing the binary project file, and the chunks it is made of.

#include "project/BinaryProjectFile.h"

#include "project/ProjectFileRules.h"
#include "project/ProjectProgress.h"
#include "project/ProjectState.h"
#include "project/SampleCopy.h"

#include "core/MarkedSaveFile.h"
#include "pluginapi/ILayer.h"
#include "pluginapi/Rounding.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>
#include <climits>

namespace {

// Saves a ProjectState as the magic followed by the chunks that BinaryProjectReader.cpp walks.
// Small chunks are built in memory and joined, then passed to a Writer; samples are streamed
// behind a header that already states their size. The order matters to the reader: format first,
// then nodes, metadata and markers, with the End chunk last. The Writer remembers its first
// failure and ignores what follows, so the save runs straight through and decides at the end
// between commit and cancel.
const char Magic[] = "KVP02";
// Files of this revision close with an End chunk.
const int FileRevision = 1;

// The type of the value sets the payload's size, so it must match the type the reader asks for: a
// qint32 makes a chunk of 12 + 4 = 16 bytes, a double one of 20.
template <typename T>
QByteArray fixedChunk(qint32 tag, T value)
{
    QByteArray chunk = BinaryProjectFile::makeChunkHeader(tag, qint64(sizeof(T)));
    const int at = chunk.size();
    chunk.resize(at + int(sizeof(T)));
    qToLittleEndian(value, chunk.data() + at);
    return chunk;
}

// Bounds the rate before narrowing it, because the legacy chunk has 32 bits: 3000000000 is written
// as 2147483647.
qint32 roundedRate(double rate)
{
    return qint32(qBound<qint64>(INT_MIN, roundHalfAwayFromZero(rate), INT_MAX));
}

// Keeps the speakers that fit the legacy chunk: 0x100000003 becomes 0x3. The full mask goes into
// the exact chunks.
unsigned int lowMask(qint64 mask)
{
    return unsigned(quint64(mask) & 0xFFFFFFFFu);
}

// Tags are passed in because the project and its nodes use different ones for the legacy form.
// These chunks must come before the exact ones, as the reader lets the later value win. The mask
// stays last, since it marks the form as complete.
QByteArray legacyFormatChunks(const SamplingFormat& format, qint32 rateTag, qint32 channelsTag, qint32 maskTag)
{
    return BinaryProjectFile::makeChunk(rateTag, roundedRate(format.sampleRate))
           + BinaryProjectFile::makeChunk(channelsTag, qint32(format.channels))
           + BinaryProjectFile::makeChunk(maskTag, lowMask(format.channelsMask));
}

// The exact format: the same tags at the top level and inside a node.
QByteArray exactFormatChunks(const SamplingFormat& format)
{
    return BinaryProjectFile::makeChunk(ProjectChunkTag::SampleType, qint32(format.sampleType))
           + BinaryProjectFile::makeChunk(ProjectChunkTag::SampleRate, format.sampleRate)
           + BinaryProjectFile::makeChunk(ProjectChunkTag::ChannelsType, qint32(format.channelsType))
           + BinaryProjectFile::makeChunk(ProjectChunkTag::Channels, qint32(format.channels))
           + BinaryProjectFile::makeChunk(ProjectChunkTag::ChannelsMask, quint64(format.channelsMask));
}

// A node's settings and format, as layers and groups share them.
QByteArray settingsChunks(const LayerPtr& node)
{
    QByteArray chunks;
    chunks += BinaryProjectFile::makeChunk(LayerChunkTag::Name, node->name());
    // Flags are cast to int to pick the 32-bit overload, the width that readBool expects.
    chunks += BinaryProjectFile::makeChunk(LayerChunkTag::Enabled, int(node->isEnabled()));
    chunks += BinaryProjectFile::makeChunk(LayerChunkTag::Polarity, int(node->polarity()));
    chunks += BinaryProjectFile::makeChunk(LayerChunkTag::Multiplier, node->multiplier());
    chunks += BinaryProjectFile::makeChunk(LayerChunkTag::Solo, int(node->isSolo()));
    chunks += BinaryProjectFile::makeChunk(LayerChunkTag::Color, unsigned(node->color().rgb() | 0xFF000000u));
    const SamplingFormat format = node->format();
    chunks += legacyFormatChunks(format, LayerChunkTag::LegacySampleRate, LayerChunkTag::LegacyChannels,
                                 LayerChunkTag::LegacyChannelsMask);
    chunks += exactFormatChunks(format);
    return chunks;
}

// Wraps the save file with a failure that sticks: after the first one, put and putSamples write
// nothing and return false. Callers may ignore the results and ask hasFailed once at the end.
class Writer
{
public:
    Writer(MarkedSaveFile& file, const QString& path) : m_file(file), m_path(path) {}

    bool put(const QByteArray& bytes)
    {
        if (m_failed)
            return false;
        // A partial write counts as failure too, since every size after it would be off.
        if (m_file.write(bytes) != bytes.size())
            return fail(m_file.errorString());
        return true;
    }

    // The stored frames of a layer, read from its sample file.
    bool putSamples(const LayerPtr& layer, qint64 bytes)
    {
        // Nothing to copy is success, unless an earlier write has failed.
        if (m_failed || bytes <= 0)
            return !m_failed;
        QFile source(layer->fileName());
        if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return fail(source.errorString());
        QString error;
        // The Data header with this size is already in the file, so anything short of a full copy
        // must fail the save.
        if (SampleCopy::copy(source, m_file, bytes, &error) != SampleCopy::Result::Copied)
            return fail(error);
        return true;
    }

    // Logs only the first error, the one that caused the rest.
    bool fail(const QString& error)
    {
        if (!m_failed)
            qCWarning(lcProjectFiles).noquote() << "cannot write" << m_path << "-" << error;
        m_failed = true;
        return false;
    }

    bool hasFailed() const { return m_failed; }

private:
    MarkedSaveFile& m_file;
    QString m_path;
    bool m_failed = false;
};

// Bytes of the frames a layer stores; 0 without a sample file.
qint64 sampleBytes(const LayerPtr& layer)
{
    if (layer->fileName().isEmpty())
        return 0;
    const SamplingFormat format = layer->format();
    return qMax<qint64>(0, layer->range(false).length) * format.floatsPerFrame() * qint64(sizeof(float));
}

} // namespace

// The layout nextChunk reads back: the tag in bytes 0 to 3 and the size in bytes 4 to 11, both
// little-endian. The size leaves out these 12 bytes.
QByteArray BinaryProjectFile::makeChunkHeader(qint32 tag, qint64 size)
{
    QByteArray header(12, Qt::Uninitialized);
    qToLittleEndian(tag, header.data());
    qToLittleEndian(size, header.data() + 4);
    return header;
}

// The argument's type picks the overload and with it the stored width, which is why callers cast
// their values explicitly.
QByteArray BinaryProjectFile::makeChunk(qint32 tag, double value) { return fixedChunk(tag, value); }
QByteArray BinaryProjectFile::makeChunk(qint32 tag, float value) { return fixedChunk(tag, value); }
QByteArray BinaryProjectFile::makeChunk(qint32 tag, int value) { return fixedChunk(tag, qint32(value)); }
QByteArray BinaryProjectFile::makeChunk(qint32 tag, unsigned int value) { return fixedChunk(tag, quint32(value)); }
QByteArray BinaryProjectFile::makeChunk(qint32 tag, qint64 value) { return fixedChunk(tag, value); }
QByteArray BinaryProjectFile::makeChunk(qint32 tag, quint64 value) { return fixedChunk(tag, value); }

// Writes UTF-16 units without a terminator, the length following from the size: "abc" gives a
// payload of 6 bytes and a chunk of 18.
QByteArray BinaryProjectFile::makeChunk(qint32 tag, const QString& value)
{
    const qint64 units = value.size();
    QByteArray chunk = makeChunkHeader(tag, 2 * units);
    const int at = chunk.size();
    chunk.resize(at + int(2 * units));
    qToLittleEndian<quint16>(value.utf16(), units, chunk.data() + at);
    return chunk;
}

bool BinaryProjectFile::write(const ProjectState& state, const QString& path, QWidget* parent)
{
    // Comes before the file is opened, so a refused tree starts no write.
    if (!ProjectFileRules::isWritableTree(state.layerRoot.layer(LayerRoot::Project), path))
        return false;
    MarkedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcProjectFiles).noquote() << "cannot write" << path << "-" << file.errorString();
        return false;
    }
    Writer writer(file, path);
    const SamplingFormat& format = state.format;
    const QString software =
        QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    // The Revision first, so that any cut past the magic keeps it.
    writer.put(QByteArray(Magic, 5) + makeChunk(ProjectChunkTag::Revision, FileRevision)
               + legacyFormatChunks(format, ProjectChunkTag::LegacySampleRate, ProjectChunkTag::LegacyChannels,
                                    ProjectChunkTag::LegacyChannelsMask)
               + makeChunk(ProjectChunkTag::Software, software) + exactFormatChunks(format));

    // One flat list for the whole tree. A group's chunk holds just its settings and count, so the
    // reader needs each group ahead of its members.
    const QList<LayerPtr> nodes = state.layerRoot.layer(LayerRoot::Project)->children(2);
    ProjectProgress progress(parent, QCoreApplication::translate("ProjectTabs", "Saving..."), nodes.size(), 0);
    for (const LayerPtr& node : nodes) {
        progress.advance();
        QByteArray chunks = settingsChunks(node);
        if (node->isGroup()) {
            chunks += makeChunk(LayerChunkTag::Open, int(node->isOpen()));
            // The reader waits for this many nodes after the group, so Count must agree with what
            // the list goes on to give.
            chunks += makeChunk(LayerChunkTag::Count, int(node->children(0).size()));
            writer.put(makeChunkHeader(ProjectChunkTag::LayerGroup, chunks.size()) + chunks);
            continue;
        }
        const Range range = node->range(false);
        const qint64 bytes = sampleBytes(node);
        // Seconds are taken at the project's rate and come before the exact Start, which replaces
        // them on reading: 22050 at a rate of 44100 is stored as 0.5.
        chunks += makeChunk(LayerChunkTag::StartSeconds, double(range.start) / format.sampleRate);
        chunks += makeChunk(LayerChunkTag::Start, qint64(range.start));
        // Only the header is added here, and it must be the last piece, because the samples follow
        // it directly in the file.
        chunks += makeChunkHeader(LayerChunkTag::Data, bytes);
        // The outer size has to include samples not yet written: 300 bytes of sub chunks, the Data
        // header among them, and 8000 of samples give 8300.
        writer.put(makeChunkHeader(ProjectChunkTag::Layer, chunks.size() + bytes) + chunks);
        writer.putSamples(node, bytes);
    }

    QStringList keys = state.metaData.keys();
    // Sorting gives the entries the same order at each save, whatever order the container returns.
    std::sort(keys.begin(), keys.end());
    for (const QString& key : qAsConst(keys)) {
        const QByteArray chunks =
            makeChunk(MetaDataChunkTag::RiffTag, key) + makeChunk(MetaDataChunkTag::Content, state.metaData.value(key));
        writer.put(makeChunkHeader(ProjectChunkTag::MetaData, chunks.size()) + chunks);
    }
    for (const Marker& marker : state.markers) {
        QByteArray chunks = makeChunk(MarkerChunkTag::Id, int(marker.id));
        // As for layers, seconds come first and the exact Position and Length after them, so that
        // the exact values win.
        chunks += makeChunk(MarkerChunkTag::PositionSeconds, double(marker.position) / format.sampleRate);
        chunks += makeChunk(MarkerChunkTag::LengthSeconds, double(marker.length) / format.sampleRate);
        chunks += makeChunk(MarkerChunkTag::Description, marker.description);
        chunks += makeChunk(MarkerChunkTag::Position, qint64(marker.position));
        chunks += makeChunk(MarkerChunkTag::Length, qint64(marker.length));
        writer.put(makeChunkHeader(ProjectChunkTag::Marker, chunks.size()) + chunks);
    }
    for (const SpectralMarker& marker : state.spectralMarkers) {
        QByteArray chunks = makeChunk(SpectralMarkerChunkTag::Time, marker.time);
        chunks += makeChunk(SpectralMarkerChunkTag::Freq, marker.freq);
        chunks += makeChunk(SpectralMarkerChunkTag::Width, marker.width);
        chunks += makeChunk(SpectralMarkerChunkTag::Height, marker.height);
        chunks += makeChunk(SpectralMarkerChunkTag::Description, marker.description);
        writer.put(makeChunkHeader(ProjectChunkTag::SpectralMarker, chunks.size()) + chunks);
    }

    // An empty chunk of 12 bytes. It must stay last, because the reader stops at it and reports a
    // file of this revision without it as cut.
    writer.put(makeChunkHeader(ProjectChunkTag::End, 0));

    // One check covers every write above. After a failure the file is cancelled and commit is not
    // reached.
    if (writer.hasFailed()) {
        file.cancelWriting();
        return false;
    }
    QString error;
    // The save counts as done only once commit succeeds; until then true must not be returned.
    if (!file.commit(&error)) {
        qCWarning(lcProjectFiles).noquote() << "cannot write" << path << "-" << error;
        return false;
    }
    return true;
}
