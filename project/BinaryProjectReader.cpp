// Reading the binary project file. Every size comes from outside and is
// checked against what its container holds before anything follows it.

#include "project/BinaryProjectFile.h"

#include "project/LayerTreeBuilder.h"
#include "project/ProjectProgress.h"
#include "project/ProjectState.h"
#include "project/SampleCopy.h"

#include "core/AppProperties.h"
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/SettingWords.h"
#include "widgets/Prompt.h"
#include "widgets/QColorTool.h"

#include "pluginapi/ILayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Turns a KVP02 file into a ProjectState by walking chunks, each a 4-byte tag and an 8-byte size
// ahead of the payload. Once the magic is checked, a Reader starts at byte 5: its main loop hands
// top-level chunks to handlers by tag, and the handlers for nodes, metadata and markers walk their
// sub chunks the same way. The project's format has to come before layers and markers, which
// borrow from it. A handler returns false to stop the walk, and the Reader's flags tell damage,
// lost samples and outright failure apart when the result is chosen.
constexpr qint64 HeaderBytes = 12;

// A header already checked against its container, so end() cannot overflow or pass the container's
// limit. The size counts the payload without the 12 header bytes: a chunk at byte 80 with size 8
// has its payload at 92 and ends at 100.
struct Chunk
{
    qint32 tag = 0;
    qint64 size = 0;
    qint64 payload = 0; // where the payload starts
    qint64 end() const { return payload + size; }
};

// What a layer or group chunk gives before its node is made.
struct NodeFields
{
    QString name;
    bool enabled = true;
    bool solo = false;
    int polarity = 1;
    float multiplier = 1.0f;
    QColor color;
    SamplingFormat format;
    qint64 start = 0;
    bool open = true;
};

// Serves one read: the file must stand just past the magic, and the state is filled in place while
// chunks arrive. It keeps references to the state and the file, so both must outlive it.
class Reader
{
public:
    Reader(ProjectState& state, QFile& file, const QString& path, QWidget* parent)
        : m_state(state),
          m_file(file),
          m_path(path),
          m_parent(parent),
          m_fileSize(file.size()),
          m_tree(state.layerRoot.layer(LayerRoot::Project)),
          m_format(state.format)
    {
    }

    ProjectRead read();

private:
    // The chunks up to the end, to damage or to a failure.
    void readChunks();
    // The handlers share one contract: they are called with the file at the payload's start, and
    // false means that m_damaged or m_failed is already set. Callers therefore pass false on
    // without a message of their own. A handler may leave bytes unread, since its caller seeks to
    // the chunk's end.
    bool readFormat(const Chunk& chunk);
    bool readNode(const Chunk& chunk, bool isGroup);
    bool makeLayer(const NodeFields& fields, const Chunk& data);
    bool makeGroup(const NodeFields& fields, qint64 children);
    bool readMetaData(const Chunk& chunk);
    bool readMarker(const Chunk& chunk);
    bool readSpectralMarker(const Chunk& chunk);
    bool readRevision(const Chunk& chunk);

    // The chunk starting at the current position, inside [.., limit).
    bool nextChunk(qint64 limit, Chunk* chunk);
    bool seek(qint64 position);
    bool readBytes(qint64 count, QByteArray* bytes);
    template <typename T>
    bool readValue(const Chunk& chunk, T* value);
    bool readBool(const Chunk& chunk, bool* value);
    bool readString(const Chunk& chunk, QString* text);
    // Reading stops here: logs why, marks the read partial. False.
    bool damage(const QString& why);
    // A layer keeps no samples, reading goes on: logs why, marks the read
    // partial.
    void lose(const QString& why);

    ProjectState& m_state;
    QFile& m_file;
    const QString m_path;
    QWidget* m_parent;
    // Taken once at construction, this is the outer limit for the top-level chunks.
    const qint64 m_fileSize;
    LayerTreeBuilder m_tree;
    // Gathers the format chunk by chunk, starting from the state's own format. It reaches
    // m_state.format only when the gathered values pass the checks in readFormat.
    SamplingFormat m_format;
    bool m_damaged = false; // stopped at damage
    bool m_lost = false;    // a layer lost its samples
    // Set when samples cannot be written to the session folder. Damage and lost samples still give
    // a partial project; this ends the whole read as Failed.
    bool m_failed = false;
    QString m_sessionCopyError; // why the read failed: samples not copied into the session
    // The writer always puts the project's format first: a file that ends
    // before it was cut.
    bool m_formatRead = false;
    // A file that gave a Revision closes with an End chunk; files written
    // before it was added have neither.
    bool m_endExpected = false;
    bool m_endRead = false;
};

ProjectRead Reader::read()
{
    // The progress dialog lives inside readChunks, so returning from it is what closes the dialog.
    readChunks();
    // Messages only once the progress dialog is gone: shown later, it would
    // come up over the message and take its input.
    if (m_failed) {
        ProjectFileRules::warnSessionCopy(m_parent, m_sessionCopyError);
        // The state has by now taken whatever came before the failure, and the layer tree is not
        // finished.
        return ProjectRead::Failed;
    }
    // These three checks find a file cut exactly between two chunks, which the walk itself cannot
    // notice. The first that applies sets m_damaged and so silences the others, leaving one reason
    // in the log.
    if (!m_damaged && !m_tree.isComplete())
        damage(QStringLiteral("the file ends before every group got its layers"));
    if (!m_damaged && !m_formatRead)
        damage(QStringLiteral("the file ends before the project's format"));
    if (!m_damaged && m_endExpected && !m_endRead)
        damage(QStringLiteral("the file ends before its end mark"));

    qCInfo(lcProjectFiles).noquote().nospace() << "Read " << QFileInfo(m_path).fileName() << " "
                                               << m_state.format << m_tree.nodeCount() << " layer(s))";
    // Runs for a damaged file too, so the layers read before the damage are still completed into a
    // tree.
    LayerTreeBuilder::finish(m_state.layerRoot);
    // Damage and lost samples count alike here: either one makes the read partial.
    return ProjectFileRules::readEnding(m_damaged || m_lost, &m_state.partlyRead, m_parent);
}

void Reader::readChunks()
{
    // Progress counts steps of 256 bytes: a file of 1048576 bytes gives 4096 steps.
    ProjectProgress progress(m_parent, QCoreApplication::translate("ProjectTabs", "Opening..."), m_fileSize / 256, 0);
    // The loop ends cleanly when the position lands exactly on the file's size. One to 11 stray
    // bytes at the end enter it once more and are reported by nextChunk as a cut header.
    while (m_file.pos() < m_fileSize && !m_failed && !m_damaged) {
        progress.setValue(m_file.pos() / 256);
        Chunk chunk;
        if (!nextChunk(m_fileSize, &chunk))
            break;
        bool go = true;
        switch (chunk.tag) {
        case ProjectChunkTag::LegacySampleRate:
        case ProjectChunkTag::LegacyChannels:
        case ProjectChunkTag::LegacyChannelsMask:
        case ProjectChunkTag::SampleType:
        case ProjectChunkTag::SampleRate:
        case ProjectChunkTag::ChannelsType:
        case ProjectChunkTag::Channels:
        case ProjectChunkTag::ChannelsMask: go = readFormat(chunk); break;
        case ProjectChunkTag::Layer: go = readNode(chunk, false); break;
        case ProjectChunkTag::LayerGroup: go = readNode(chunk, true); break;
        case ProjectChunkTag::MetaData: go = readMetaData(chunk); break;
        case ProjectChunkTag::Marker: go = readMarker(chunk); break;
        case ProjectChunkTag::SpectralMarker: go = readSpectralMarker(chunk); break;
        case ProjectChunkTag::Revision: go = readRevision(chunk); break;
        case ProjectChunkTag::End:
            // What follows the end mark is none of the project's.
            m_endRead = true;
            return;
        // An unknown tag is no error: go stays true and the seek below skips the payload, so
        // chunks such as the writer's Software pass unread.
        default: break;
        }
        // Seeking to the chunk's end, whatever the handler consumed, keeps the walk in step with
        // the file.
        if (!go || !seek(chunk.end()))
            break;
    }
}

// Called once per format chunk, with the values building up in m_format. The state may take a
// format several times while the chunks arrive; the last usable one stays.
bool Reader::readFormat(const Chunk& chunk)
{
    qint32 number = 0;
    bool ok = true;
    switch (chunk.tag) {
    case ProjectChunkTag::LegacySampleRate:
        ok = readValue(chunk, &number);
        // The legacy rate is a whole number of 32 bits; the exact SampleRate chunk that follows in
        // newer files replaces it.
        m_format.sampleRate = number;
        break;
    case ProjectChunkTag::LegacyChannels:
    case ProjectChunkTag::Channels: ok = readValue(chunk, &m_format.channels); break;
    case ProjectChunkTag::LegacyChannelsMask: {
        quint32 mask = 0;
        ok = readValue(chunk, &mask);
        // Widened from an unsigned value so that the top bit does not spread: 0x80000000 becomes
        // 2147483648, where a signed read would give a negative mask.
        m_format.channelsMask = qint64(mask);
        break;
    }
    case ProjectChunkTag::SampleType: ok = readValue(chunk, &m_format.sampleType); break;
    case ProjectChunkTag::SampleRate: ok = readValue(chunk, &m_format.sampleRate); break;
    case ProjectChunkTag::ChannelsType: ok = readValue(chunk, &m_format.channelsType); break;
    case ProjectChunkTag::ChannelsMask: ok = readValue(chunk, &m_format.channelsMask); break;
    default: break;
    }
    if (!ok)
        return false;
    // Each form of the format ends with its mask; a file of the legacy form
    // alone still reads.
    m_formatRead = m_formatRead || chunk.tag == ProjectChunkTag::ChannelsMask
                   || chunk.tag == ProjectChunkTag::LegacyChannelsMask;
    // A format is taken once it has a rate and channels, and a mask or the
    // default one; the legacy chunks come first, so the exact ones are taken
    // last.
    const SamplingFormat format = ProjectFileRules::withDefaultMask(m_format);
    // Not an error yet: the chunks still to come may bring what is missing. If none does, read()
    // reports the format as missing unless a mask chunk was seen.
    if (!(format.sampleRate > 0.0 && format.channels > 0 && format.channelsMask != 0))
        return true;
    if (!ProjectFileRules::isUsableFormat(format))
        return damage(QStringLiteral("the project's format is not usable"));
    // Leaves the state alone when a further chunk changes nothing.
    if (format != m_state.format)
        m_state.setFormat(format);
    return true;
}

// Collects settings until the Data or Count sub chunk, which makes the node from what has been
// read so far. Settings must therefore come before it; later ones are skipped. A chunk without
// Data or Count adds no node and still returns true.
bool Reader::readNode(const Chunk& chunk, bool isGroup)
{
    // Checked before anything is read, so a file cannot nest groups without bound.
    if (m_tree.nextDepth() > ProjectFileRules::MaxLayerDepth)
        return damage(QStringLiteral("layers nested deeper than %1 levels").arg(ProjectFileRules::MaxLayerDepth));
    NodeFields fields;
    // Every node takes the next colour, also one that is never made.
    fields.color = QColorTool::nextColor();
    // Defaults for nodes that lack the two type chunks; the chunks overwrite them when present.
    fields.format.sampleType = sampleTypeFromWord(appProperty("sampletype").toString());
    fields.format.channelsType = channelsTypeFromString(appProperty("channelstype").toString());
    bool made = false;
    while (m_file.pos() < chunk.end()) {
        Chunk sub;
        if (!nextChunk(chunk.end(), &sub))
            return false;
        bool ok = true;
        qint32 number = 0;
        quint32 mask = 0;
        double seconds = 0.0;
        // Once the node is made, every sub chunk is sent to the -1 case. A sub chunk whose own tag
        // is -1 lands there too and is skipped like an unknown one.
        switch (made ? -1 : sub.tag) {
        case -1:
            // Whatever follows the data or the count belongs to no node, but
            // a second one would make a second node of one chunk.
            if ((!isGroup && sub.tag == LayerChunkTag::Data) || (isGroup && sub.tag == LayerChunkTag::Count))
                return damage(QStringLiteral("a second node in one chunk"));
            break;
        case LayerChunkTag::Name: ok = readString(sub, &fields.name); break;
        case LayerChunkTag::Enabled: ok = readBool(sub, &fields.enabled); break;
        case LayerChunkTag::Polarity:
            ok = readValue(sub, &number);
            // Any stored number is folded to a sign: -7 gives -1, while 0 and 5 give 1.
            fields.polarity = number < 0 ? -1 : 1;
            break;
        case LayerChunkTag::Multiplier: ok = readValue(sub, &fields.multiplier); break;
        case LayerChunkTag::Solo: ok = readBool(sub, &fields.solo); break;
        case LayerChunkTag::Color:
            ok = readValue(sub, &mask);
            fields.color = QColor::fromRgb(ProjectFileRules::opaqueColor(mask));
            break;
        case LayerChunkTag::SampleType: ok = readValue(sub, &fields.format.sampleType); break;
        case LayerChunkTag::SampleRate: ok = readValue(sub, &fields.format.sampleRate); break;
        case LayerChunkTag::ChannelsType: ok = readValue(sub, &fields.format.channelsType); break;
        case LayerChunkTag::Channels:
        case LayerChunkTag::LegacyChannels: ok = readValue(sub, &fields.format.channels); break;
        case LayerChunkTag::ChannelsMask: ok = readValue(sub, &fields.format.channelsMask); break;
        case LayerChunkTag::LegacySampleRate:
            ok = readValue(sub, &number);
            fields.format.sampleRate = number;
            break;
        case LayerChunkTag::LegacyChannelsMask:
            ok = readValue(sub, &mask);
            fields.format.channelsMask = qint64(mask);
            break;
        case LayerChunkTag::StartSeconds:
            // Only a usable value: the exact start follows it.
            ok = readValue(sub, &seconds);
            // Uses the project's rate, not the layer's, as the writer does. At a rate of 44100,
            // 0.5 seconds is sample 22050.
            ProjectFileRules::samplesFromSeconds(seconds, m_state.format.sampleRate, &fields.start);
            break;
        case LayerChunkTag::Start:
            ok = readValue(sub, &fields.start);
            // Start comes after StartSeconds in the file and overwrites it, so this exact value is
            // the one that counts.
            if (ok && !ProjectFileRules::isSamplePosition(fields.start))
                return damage(QStringLiteral("a layer starts out of reach"));
            break;
        case LayerChunkTag::Open: ok = readBool(sub, &fields.open); break;
        case LayerChunkTag::Data:
            // A Data chunk inside a group is skipped, as is a Count inside a layer.
            if (!isGroup) {
                made = true;
                ok = makeLayer(fields, sub);
            }
            break;
        case LayerChunkTag::Count:
            if (isGroup) {
                made = true;
                // The count is how many nodes the group still waits for. They are not inside this
                // chunk but follow as top-level chunks of their own.
                ok = readValue(sub, &number) && makeGroup(fields, number);
            }
            break;
        default: break;
        }
        // Moves past bytes a sub chunk holds beyond what was read, such as an incomplete last
        // frame of samples.
        if (!ok || !seek(sub.end()))
            return false;
    }
    return true;
}

// Expects the file at data.payload, where nextChunk left it, because the samples are copied from
// the current position. It checks the format first, then copies the samples into a session file,
// and creates the layer on that file last.
bool Reader::makeLayer(const NodeFields& fields, const Chunk& data)
{
    SamplingFormat format = fields.format;
    const SamplingFormat& project = m_state.format;
    // A rate or channel count of 0 means that the chunk gave none, so the project's value stands
    // in.
    if (format.sampleRate == 0.0)
        format.sampleRate = project.sampleRate;
    if (format.channels == 0)
        format.channels = project.channels;
    // The project's mask replaces whatever mask the layer's own chunks gave.
    format.channelsMask = project.channelsMask;
    if (!ProjectFileRules::isUsableFormat(format))
        return damage(QStringLiteral("a layer's format is not usable"));
    if (!m_tree.accepts(format))
        return damage(QStringLiteral("a group refuses a layer of another format"));

    // Must stay behind the format check, since the next line divides by this size.
    const qint64 frameBytes = qint64(format.floatsPerFrame()) * qint64(sizeof(float));
    // Cuts the data down to whole frames: with 2 floats a frame is 8 bytes, so 100 bytes give 96
    // and the last 4 are skipped by the caller's seek. Less than one frame gives 0, and the layer
    // is made without a sample file.
    const qint64 bytes = data.size / frameBytes * frameBytes;
    QString path;
    if (bytes > 0) {
        QString error;
        switch (SampleCopy::intoSession(m_file, bytes, &path, &error)) {
        case SampleCopy::Result::Copied: break;
        // A source that cannot be read is the project file's damage, so the layers before it are
        // kept.
        case SampleCopy::Result::SourceFailed: return damage(error);
        case SampleCopy::Result::TargetFailed:
            qCWarning(lcProjectFiles).noquote() << "cannot copy samples into the session folder:" << error;
            // Kept for read(), which shows it once the progress dialog has closed.
            m_sessionCopyError = error;
            m_failed = true;
            return false;
        }
    }
    LayerPtr layer = Layer::create(format, fields.name, fields.enabled, fields.solo, fields.polarity,
                                   fields.multiplier, fields.color, fields.start, path, false, true);
    if (!layer) {
        // A file just written fails to map only when the system fails; the
        // layer is kept, empty.
        QFile::remove(path);
        lose(QStringLiteral("a layer's samples cannot be mapped"));
        layer = Layer::create(format, fields.name, fields.enabled, fields.solo, fields.polarity, fields.multiplier,
                              fields.color, fields.start, QString(), false, true);
    }
    // Refusal by the tree counts as damage, because the layer's place in the file no longer fits
    // the groups around it.
    return m_tree.add(layer) || damage(QStringLiteral("a group refuses a layer"));
}

// Adds an open group that takes the next children nodes of the file as its own. A count of 0 is
// allowed; a negative one is damage.
bool Reader::makeGroup(const NodeFields& fields, qint64 children)
{
    if (children < 0)
        return damage(QStringLiteral("a group has a negative count of layers"));
    // Only the mask has a default here. Unlike in makeLayer, a missing rate or channel count is
    // not taken from the project.
    const SamplingFormat format = ProjectFileRules::withDefaultMask(fields.format);
    if (!ProjectFileRules::isUsableFormat(format) || !m_tree.accepts(format))
        return damage(QStringLiteral("a group's format is not its parent's"));
    const LayerPtr group = LayerGroup::create(format, fields.name, fields.enabled, fields.solo,
                                              fields.polarity, fields.multiplier, fields.color, fields.open, true);
    return m_tree.add(group, children) || damage(QStringLiteral("a group refuses a group"));
}

// Key and text may come in either order, and the entry is stored once the chunk is used up. A key
// that occurs twice keeps the later text, since insert replaces.
bool Reader::readMetaData(const Chunk& chunk)
{
    QString key;
    QString text;
    while (m_file.pos() < chunk.end()) {
        Chunk sub;
        if (!nextChunk(chunk.end(), &sub))
            return false;
        bool ok = true;
        if (sub.tag == MetaDataChunkTag::RiffTag)
            ok = readString(sub, &key);
        else if (sub.tag == MetaDataChunkTag::Content)
            ok = readString(sub, &text);
        if (!ok || !seek(sub.end()))
            return false;
    }
    m_state.metaData.insert(key, text);
    return true;
}

bool Reader::readMarker(const Chunk& chunk)
{
    Marker marker;
    // The rate known so far; the format chunks must come before the markers for the seconds to
    // convert rightly.
    const double rate = m_state.format.sampleRate;
    while (m_file.pos() < chunk.end()) {
        Chunk sub;
        if (!nextChunk(chunk.end(), &sub))
            return false;
        bool ok = true;
        double seconds = 0.0;
        switch (sub.tag) {
        case MarkerChunkTag::Id: ok = readValue(sub, &marker.id); break;
        case MarkerChunkTag::PositionSeconds:
            ok = readValue(sub, &seconds);
            // A first value from seconds, which the exact Position and Length chunks further on
            // replace.
            ProjectFileRules::samplesFromSeconds(seconds, rate, &marker.position);
            break;
        case MarkerChunkTag::LengthSeconds:
            ok = readValue(sub, &seconds);
            ProjectFileRules::samplesFromSeconds(seconds, rate, &marker.length);
            break;
        case MarkerChunkTag::Description: ok = readString(sub, &marker.description); break;
        case MarkerChunkTag::Position: ok = readValue(sub, &marker.position); break;
        case MarkerChunkTag::Length: ok = readValue(sub, &marker.length); break;
        default: break;
        }
        if (!ok || !seek(sub.end()))
            return false;
    }
    // Checked after the loop, so values from seconds and exact ones pass the same test. A length
    // has the limits of a position and must not be negative either.
    if (!ProjectFileRules::isSamplePosition(marker.position) || marker.length < 0
        || !ProjectFileRules::isSamplePosition(marker.length))
        return damage(QStringLiteral("a marker lies out of reach"));
    m_state.markers.append(marker);
    return true;
}

// Fields without a sub chunk keep the defaults of SpectralMarker. On damage inside the chunk the
// marker is dropped whole, since it is appended only after the loop.
bool Reader::readSpectralMarker(const Chunk& chunk)
{
    SpectralMarker marker;
    while (m_file.pos() < chunk.end()) {
        Chunk sub;
        if (!nextChunk(chunk.end(), &sub))
            return false;
        bool ok = true;
        switch (sub.tag) {
        case SpectralMarkerChunkTag::Time: ok = readValue(sub, &marker.time); break;
        case SpectralMarkerChunkTag::Freq: ok = readValue(sub, &marker.freq); break;
        case SpectralMarkerChunkTag::Width: ok = readValue(sub, &marker.width); break;
        case SpectralMarkerChunkTag::Height: ok = readValue(sub, &marker.height); break;
        case SpectralMarkerChunkTag::Description: ok = readString(sub, &marker.description); break;
        default: break;
        }
        if (!ok || !seek(sub.end()))
            return false;
    }
    m_state.spectralMarkers.append(marker);
    return true;
}

// A revision of 1 or more makes the End chunk compulsory; 0 or less asks for nothing. Once set,
// the demand is not withdrawn by a later Revision chunk.
bool Reader::readRevision(const Chunk& chunk)
{
    qint32 revision = 0;
    if (!readValue(chunk, &revision))
        return false;
    m_endExpected = m_endExpected || revision >= 1;
    return true;
}

// On success the file stands at the payload's first byte, which the handlers rely on. The limit is
// the end of the enclosing chunk, or the file's size at the top level.
bool Reader::nextChunk(qint64 limit, Chunk* chunk)
{
    const qint64 at = m_file.pos();
    if (limit - at < HeaderBytes)
        return damage(QStringLiteral("a chunk's header is cut off"));
    QByteArray header;
    if (!readBytes(HeaderBytes, &header))
        return false;
    chunk->tag = qFromLittleEndian<qint32>(header.constData());
    chunk->size = qFromLittleEndian<qint64>(header.constData() + 4);
    chunk->payload = at + HeaderBytes;
    // Compares by subtraction, because payload plus a huge size could overflow. With a limit of
    // 100 and a header at 80, the payload starts at 92 and a size up to 8 passes.
    if (chunk->size < 0 || chunk->size > limit - chunk->payload)
        return damage(QStringLiteral("a chunk's size %1 reaches outside its container").arg(chunk->size));
    return true;
}

bool Reader::seek(qint64 position)
{
    return m_file.pos() == position || m_file.seek(position) || damage(m_file.errorString());
}

// A short read is damage. The count must already be bounded by the caller, since the bytes are
// read into memory in one piece.
bool Reader::readBytes(qint64 count, QByteArray* bytes)
{
    *bytes = m_file.read(count);
    return bytes->size() == count || damage(QStringLiteral("the file cannot be read: ") + m_file.errorString());
}

template <typename T>
bool Reader::readValue(const Chunk& chunk, T* value)
{
    // A longer chunk is accepted: for a 4-byte value in an 8-byte chunk the first 4 bytes are
    // taken and the caller skips the rest. On failure the target keeps its former value.
    if (chunk.size < qint64(sizeof(T)))
        return damage(QStringLiteral("a value of %1 bytes is cut to %2").arg(sizeof(T)).arg(chunk.size));
    QByteArray bytes;
    if (!readBytes(qint64(sizeof(T)), &bytes))
        return false;
    *value = qFromLittleEndian<T>(bytes.constData());
    return true;
}

// Flags are stored as 32-bit numbers, and any number but 0 is true.
bool Reader::readBool(const Chunk& chunk, bool* value)
{
    qint32 number = 0;
    if (!readValue(chunk, &number))
        return false;
    *value = number != 0;
    return true;
}

bool Reader::readString(const Chunk& chunk, QString* text)
{
    // The limit is tested before the read, so a huge size in the file cannot ask for as much
    // memory.
    if (chunk.size > ProjectFileRules::MaxStringBytes)
        return damage(QStringLiteral("a text of %1 bytes").arg(chunk.size));
    QByteArray bytes;
    if (!readBytes(chunk.size, &bytes))
        return false;
    // An odd last byte is no code unit.
    const int units = bytes.size() / 2;
    // Text is UTF-16 in little-endian order without a terminator: 7 bytes give 3 units, and an
    // empty chunk gives an empty text.
    text->resize(units);
    qFromLittleEndian<quint16>(bytes.constData(), units, text->data());
    return true;
}

// Returns false so that callers can write return damage(...). Only the first reason is logged;
// later calls come from the same stop.
bool Reader::damage(const QString& why)
{
    if (!m_damaged)
        qCWarning(lcProjectFiles).noquote() << "damaged project file" << m_path << "at byte"
                                            << m_file.pos() << "-" << why;
    m_damaged = true;
    return false;
}

// Returns nothing and sets no stopping flag, so the caller carries on with a layer that has no
// samples.
void Reader::lose(const QString& why)
{
    qCWarning(lcProjectFiles).noquote() << "project file" << m_path << "-" << why;
    m_lost = true;
}

} // namespace

ProjectRead BinaryProjectFile::read(ProjectState& state, const QString& path, QWidget* parent)
{
    QFile file;
    QString error;
    if (!SampleCopy::openRegular(file, path, &error)) {
        qCInfo(lcProjectFiles).noquote() << "cannot read" << path << "-" << error;
        return ProjectRead::Failed;
    }
    // A file shorter than 5 bytes gives a shorter magic, which matches none of the known ones and
    // ends as unsupported.
    const QByteArray magic = file.read(5);
    if (magic == "KVP00" || magic == "KVP01") {
        Prompt::critical(parent, QStringLiteral("Unsupported"),
                         QStringLiteral("Obsolete encoding. Try resaving your project with an older version."));
        return ProjectRead::Failed;
    }
    if (magic != "KVP02") {
        Prompt::critical(parent, QStringLiteral("Unsupported"), QStringLiteral("Unsupported file format."));
        return ProjectRead::Failed;
    }
    // The file now stands at byte 5, where the first chunk begins.
    return Reader(state, file, path, parent).read();
}
