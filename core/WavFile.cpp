/*
 * Stores and loads the samples, markers and text information of RIFF/WAVE files, with an ILayer as
 * source or target of the samples. Writing has an order: writeWavSamples() creates the whole file,
 * while writeWavMarkers() and writeWavInfo() build chunks in memory and let appendChunks() add
 * them to a file that must already exist. The readers each open the file anew and walk its chunks,
 * so they do not depend on one another. Samples pass through WavSampleCodec in blocks, which keeps
 * memory use independent of the file's length. Failures are logged through fail() and returned as
 * false.
 */
#include "core/WavFile.h"

#include "core/ByteReader.h"
#include "pluginapi/ILayer.h"
#include "core/RiffReader.h"
#include "core/SaveFileCommit.h"
#include "core/WavSampleCodec.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The size fields of the format are 32 bits wide. The same limit serves for the byte rate, and
// MaxRiffSize + 1 stands for "too much data" in writeWavSamples().
constexpr qint64 MaxRiffSize = 0xFFFFFFFFLL;
// Encoded bytes converted per pass: large enough for fast file I/O, small
// enough that the scratch memory stays far below the size of a typical file.
constexpr qint64 BlockBytes = 1 << 20;

// Returns false so that a caller can log and leave in one statement. The two-argument arg() fills
// both places at once, so a "%2" inside the path is not taken for a placeholder.
bool fail(const QString& path, const QString& reason)
{
    qWarning().noquote() << QStringLiteral("WAV file \"%1\": %2").arg(path, reason);
    return false;
}

void appendU16(QByteArray* out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out->append(bytes, 2);
}

void appendU32(QByteArray* out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out->append(bytes, 4);
}

// The tail bytes of the extensible sub-format identifiers after the format tag.
const char SubFormatTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, char(0x80),
                                 0x00, 0x00, char(0xAA), 0x00, 0x38, char(0x9B), 0x71 };

// The sample rate a WAV header holds for a layer: qRound of its rate, or 0
// when that is not a positive 32-bit value.
qint64 headerRate(double sampleRate)
{
    // Stated as a negated range so that NaN is refused too. 0.5 is the lowest rate that rounds to
    // 1, and the upper bound keeps the rounded value within int; 44099.6 gives 44100.
    if (!(sampleRate >= 0.5 && sampleRate < 2147483647.0))
        return 0;
    return qRound(sampleRate);
}

QString textUpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// Hands each entry (four-byte id, 32-bit size, data, pad byte after odd
// data) of a LIST chunk's body, from in's position on, to take(id, reader of
// its data). An entry that runs past the list ends the walk with a warning.
template <typename Take>
void forEachListEntry(const QString& path, const QByteArray& content, ByteReader& in, Take take)
{
    // Fewer than eight bytes cannot hold an entry's id and size, so such a rest ends the walk
    // silently.
    while (in.remaining() >= 8) {
        const QByteArray id = in.bytes(4);
        const qint64 size = in.u32();
        if (size > in.remaining()) {
            qWarning().noquote() << QStringLiteral("WAV file \"%1\": the \"%2\" entry runs past its list")
                                        .arg(path, QString::fromLatin1(id));
            return;
        }
        // The entry gets a reader of its own that ends with its data: take() cannot run into the
        // next entry, and however much it reads, in still stands at the start of the data for the
        // skip below.
        ByteReader entry(content, in.position(), in.position() + size);
        take(id, entry);
        // The size does not count the pad byte: after an entry of 5 bytes the walk moves on by 6.
        in.skip(size + (size & 1));
    }
}

// Appends whole chunks at the end of an existing RIFF/WAVE file and enlarges
// its RIFF size. Starts them at an even offset, as a chunk must. When a step
// fails, the file is cut back to its old size and its old header restored.
bool appendChunks(const QString& path, const QByteArray& chunks)
{
    // Unbuffered, so a failed write leaves no pending bytes behind that a
    // later seek would flush over the restored file.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return fail(path, QStringLiteral("cannot open for appending: %1").arg(file.errorString()));
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return fail(path, QStringLiteral("not a RIFF/WAVE file"));

    const qint64 oldFileSize = file.size();
    const quint32 oldRiffSize = qFromLittleEndian<quint32>(header.constData() + 4);
    // The pad byte belongs to the old last chunk but becomes part of the RIFF size: 40 bytes of
    // chunks behind a file of 1001 bytes make added 41.
    const QByteArray pad = (oldFileSize & 1) ? QByteArray(1, '\0') : QByteArray();
    const qint64 added = pad.size() + chunks.size();
    // Both sums are checked because the size in the header need not agree with the real length of
    // the file. The 8 bytes are the "RIFF" id and the size field, which the RIFF size leaves out.
    if (qint64(oldRiffSize) + added > MaxRiffSize || oldFileSize + added - 8 > MaxRiffSize)
        return fail(path, QStringLiteral("the chunks would make the file larger than a RIFF file can be"));

    char riffSize[4];
    qToLittleEndian(quint32(qint64(oldRiffSize) + added), riffSize);
    // The chain stops at the first step that fails. The new RIFF size comes last, so until all
    // chunks are written the header still describes the old contents.
    const bool written = file.seek(oldFileSize) && file.write(pad) == pad.size()
        && file.write(chunks) == chunks.size() && file.flush() && file.seek(4) && file.write(riffSize, 4) == 4
        && file.flush();
    if (written)
        return true;

    // Fetched before the restoring calls below, since these can replace the file's error text.
    const QString reason = file.errorString();
    char oldSize[4];
    qToLittleEndian(oldRiffSize, oldSize);
    file.resize(oldFileSize);
    if (file.seek(4))
        file.write(oldSize, 4);
    return fail(path, QStringLiteral("cannot append: %1").arg(reason));
}

} // namespace

// Writes the layer's whole range as a new file whose frame 0 is the range's start. Every check of
// format and size comes before the file is opened, so a layer that does not fit a WAV header costs
// no disk access. A layer without frames gives a valid file with an empty data chunk.
bool writeWavSamples(QString path, bool isFloat, int bits, ILayer* layer)
{
    const WavSampleCodec codec = WavSampleCodec::forWriting(isFloat, bits);
    if (!codec.isValid())
        return fail(path, QStringLiteral("%1-bit %2 samples cannot be written")
                              .arg(bits)
                              .arg(QLatin1String(isFloat ? "float" : "PCM")));
    if (!layer)
        return fail(path, QStringLiteral("no layer"));
    const SamplingFormat format = layer->format();
    if (format.sampleType != SamplingFormat::Real)
        return fail(path, QStringLiteral("complex samples cannot be written"));
    const int bytes = codec.bytesPerSample();
    const qint64 channels = format.channels;
    // The block align is a 16-bit field: with 4-byte samples, 16383 channels are the most that
    // fit.
    if (channels < 1 || channels * bytes > 0xFFFF)
        return fail(path, QStringLiteral("%1 channels do not fit a WAV header").arg(channels));
    const qint64 rate = headerRate(format.sampleRate);
    const qint64 blockAlign = channels * bytes;
    if (rate <= 0 || blockAlign * rate > MaxRiffSize)
        return fail(path, QStringLiteral("the sample rate %1 does not fit a WAV header").arg(format.sampleRate));

    const Range range = layer->range(false);
    const qint64 frames = qMax<qint64>(0, range.length);
    // The short header has no field for the channel mask. It is used only for one or two channels
    // with mask 3 or 4; all else needs the extensible form to keep its mask.
    const bool extensible = channels > 2 || (format.channelsMask != 3 && format.channelsMask != 4);
    // The bytes that the RIFF size counts besides the samples: 4 for "WAVE", 8 for the "fmt "
    // chunk's id and size, 16, 18 or 40 for its body, and 8 for the data chunk's id and size.
    // These must change together with the fields written below.
    const qint64 headerBytes = extensible ? 60 : (isFloat ? 38 : 36);
    // Dividing first avoids an overflow in the product; a frame count that is too large becomes a
    // value that the check below is sure to refuse.
    const qint64 dataBytes = frames <= MaxRiffSize / blockAlign ? frames * blockAlign : MaxRiffSize + 1;
    const bool pad = dataBytes & 1;
    if (dataBytes + headerBytes + pad > MaxRiffSize)
        return fail(path, QStringLiteral("%1 frames are too many for a RIFF file").arg(frames));

    QByteArray header;
    header.append("RIFF");
    // The pad byte counts here but not in the data chunk's own size: 3 data bytes behind a 36-byte
    // header give 3 + 36 + 1 = 40 here and 3 there.
    appendU32(&header, quint32(dataBytes + headerBytes + pad));
    header.append("WAVE");
    header.append("fmt ");
    appendU32(&header, extensible ? 40 : (isFloat ? 18 : 16));
    appendU16(&header, extensible ? WavSampleCodec::TagExtensible : codec.tag());
    appendU16(&header, quint16(channels));
    appendU32(&header, quint32(rate));
    appendU32(&header, quint32(blockAlign * rate));
    appendU16(&header, quint16(blockAlign));
    appendU16(&header, quint16(bits));
    if (extensible) {
        // The size of what follows in this chunk: 2 bytes of valid bits, 4 of channel mask, 2 of
        // format tag and 14 of SubFormatTail.
        appendU16(&header, 22);
        appendU16(&header, quint16(bits));
        appendU32(&header, quint32(quint64(format.channelsMask) & 0xFFFFFFFFu));
        appendU16(&header, codec.tag());
        header.append(SubFormatTail, sizeof(SubFormatTail));
    } else if (isFloat) {
        // An extension size of zero, the two bytes that make this form 18 long instead of 16.
        appendU16(&header, 0);
    }
    header.append("data");
    appendU32(&header, quint32(dataBytes));

    // QSaveFile collects the data in a temporary file, so any return before commitSaveFile()
    // leaves a file already present at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(path, QStringLiteral("cannot create: %1").arg(file.errorString()));
    if (file.write(header) != header.size())
        return fail(path, QStringLiteral("cannot write: %1").arg(file.errorString()));

    // With a block align of 4 a pass takes 262144 frames, so 600000 frames need passes of 262144,
    // 262144 and 75712. Without frames this is 0, but then the loop, whose step it is, never
    // starts.
    const qint64 blockFrames = qMin(frames, qMax<qint64>(1, BlockBytes / blockAlign));
    std::vector<float> samples(size_t(blockFrames * channels));
    QByteArray encoded(int(blockFrames * blockAlign), Qt::Uninitialized);
    for (qint64 done = 0; done < frames; done += blockFrames) {
        const qint64 count = qMin(blockFrames, frames - done);
        layer->readSamples(samples.data(), Range { range.start + done, count }, -1, true, false, 1.0f);
        codec.encode(samples.data(), count * channels, encoded.data());
        if (file.write(encoded.constData(), count * blockAlign) != count * blockAlign)
            return fail(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    }
    if (pad && file.write("\0", 1) != 1)
        return fail(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    QString reason;
    if (!commitSaveFile(file, &reason))
        return fail(path, QStringLiteral("cannot save: %1").arg(reason));
    return true;
}

// Works in two passes: the first checks the markers and adds up the sizes, the second writes the
// bytes. Both must use the same arithmetic, because the LIST size is taken from the first. The
// chunks go behind what the file holds; cue chunks already there remain, and readWavMarkers()
// would return their points as well. An empty list succeeds without opening the file.
bool writeWavMarkers(QString path, QList<Marker> markers)
{
    if (markers.isEmpty())
        return true;

    const qint64 int32Min = std::numeric_limits<qint32>::min();
    const qint64 int32Max = std::numeric_limits<qint32>::max();
    QList<QByteArray> texts;
    qint64 bodyBytes = 0;
    for (const Marker& marker : markers) {
        if (marker.position < int32Min || marker.position > int32Max || marker.length < int32Min
            || marker.length > int32Max)
            return fail(path,
                        QStringLiteral("marker %1 lies beyond the 32-bit positions of a WAV file").arg(marker.id));
        texts.append(marker.description.toUtf8());
        // Four bytes of cue id and the closing zero are added to the text. "ab" gives 7, so with
        // its 8-byte header and a pad byte the entry takes 16. A marker with a length adds an
        // "ltxt" entry of 8 + 20 bytes.
        const qint64 lablSize = texts.last().size() + 5;
        bodyBytes += 8 + lablSize + (lablSize & 1) + (marker.length > 0 ? 28 : 0);
    }
    const qint64 cueBytes = 12 + 24 * qint64(markers.size());
    // The extra 12 bytes are the LIST chunk's id, size and "adtl" type. Staying at half the int
    // range keeps the conversions to int below in range.
    if (cueBytes + 12 + bodyBytes > std::numeric_limits<int>::max() / 2)
        return fail(path, QStringLiteral("too many or too long markers"));

    QByteArray chunks;
    chunks.reserve(int(cueBytes + 12 + bodyBytes));
    chunks.append("cue ");
    // cueBytes includes the chunk's own id and size, which a chunk size leaves out: one marker
    // makes 36 bytes in all and 28 here.
    appendU32(&chunks, quint32(cueBytes - 8));
    appendU32(&chunks, quint32(markers.size()));
    for (const Marker& marker : markers) {
        appendU32(&chunks, quint32(marker.id));
        appendU32(&chunks, 0);
        chunks.append("data");
        appendU32(&chunks, 0);
        appendU32(&chunks, 0);
        // The position goes into the last of the six fields, where readWavMarkers() looks for it.
        // A negative one is stored in two's complement and comes back unchanged through i32().
        appendU32(&chunks, quint32(qint32(marker.position)));
    }
    chunks.append("LIST");
    appendU32(&chunks, quint32(bodyBytes + 4));
    chunks.append("adtl");
    for (int i = 0; i < markers.size(); ++i) {
        const Marker& marker = markers.at(i);
        const quint32 lablSize = quint32(texts.at(i).size() + 5);
        chunks.append("labl");
        appendU32(&chunks, lablSize);
        appendU32(&chunks, quint32(marker.id));
        chunks.append(texts.at(i));
        chunks.append('\0');
        if (lablSize & 1)
            chunks.append('\0');
        // Only a positive length is stored; for other markers the reader finds no "ltxt" entry and
        // reports 0.
        if (marker.length > 0) {
            chunks.append("ltxt");
            appendU32(&chunks, 20);
            appendU32(&chunks, quint32(marker.id));
            appendU32(&chunks, quint32(qint32(marker.length)));
            chunks.append("rgn ");
            // Four 16-bit zeros fill the entry up to its stated size: 4 + 4 + 4 + 8 = 20.
            for (int field = 0; field < 4; ++field)
                appendU16(&chunks, 0);
        }
    }
    return appendChunks(path, chunks);
}

bool writeWavInfo(QString path, MetaData info)
{
    QStringList keys = info.keys();
    // Sorting makes the order of the entries independent of the order in which the container lists
    // its keys.
    std::sort(keys.begin(), keys.end());
    QByteArray body;
    for (const QString& key : qAsConst(keys)) {
        const QString value = info.value(key);
        if (value.isEmpty())
            continue;
        const QByteArray text = value.toUtf8();
        // The 9 bytes are the entry's id, its size and a possible pad byte.
        if (qint64(body.size()) + text.size() + 9 > std::numeric_limits<int>::max() / 2)
            return fail(path, QStringLiteral("the information texts are too long"));
        // An entry id has exactly four bytes: "artist" is cut to "arti" and "ab" is filled up with
        // two spaces. readWavInfo() returns ids in upper case with the spaces kept.
        body.append(key.left(4).toLatin1().leftJustified(4, ' '));
        appendU32(&body, quint32(text.size()));
        body.append(text);
        if (text.size() & 1)
            body.append('\0');
    }
    // Reached with an empty body when no key has a text; the file is then not even opened.
    if (body.isEmpty())
        return true;

    QByteArray chunk("LIST");
    appendU32(&chunk, quint32(body.size() + 4));
    chunk.append("INFO");
    chunk.append(body);
    return appendChunks(path, chunk);
}

// Copies the file's frames into the layer from position start on. The layer is not adapted: it
// must already have the file's channel count and rounded sample rate. All header checks come
// before the first write, but when a later block fails, the blocks already handed to the layer are
// not taken back.
bool readWavSamples(QString path, ILayer* layer, qint64 start)
{
    if (!layer)
        return fail(path, QStringLiteral("no layer"));
    const SamplingFormat format = layer->format();
    if (format.sampleType != SamplingFormat::Real)
        return fail(path, QStringLiteral("a complex layer cannot take WAV samples"));

    RiffReader reader(path);
    if (!reader.open())
        return fail(path, reader.errorString());
    // Recorders put chunks of their own ("JUNK", "bext", "LIST") before the
    // format: the first "fmt " and the first "data" count wherever they stand.
    RiffChunk fmt;
    RiffChunk data;
    bool hasFmt = false;
    bool hasData = false;
    RiffChunk chunk;
    // The walk only notes where the two chunks lie and stops once it has both. The samples are
    // read afterwards, so a data chunk ahead of the format works too.
    while (!(hasFmt && hasData) && reader.nextChunk(&chunk)) {
        if (!hasFmt && chunk.id == "fmt ") {
            fmt = chunk;
            hasFmt = true;
        } else if (!hasData && chunk.id == "data") {
            data = chunk;
            hasData = true;
        }
    }
    if (!hasFmt)
        return fail(path, QStringLiteral("no \"fmt \" chunk"));
    QByteArray fmtData(int(qMin<qint64>(fmt.available, 40)), Qt::Uninitialized);
    if (reader.readAt(fmt.offset, fmtData.data(), fmtData.size()) != fmtData.size())
        return fail(path, QStringLiteral("cannot read the \"fmt \" chunk"));
    ByteReader fields(fmtData, 0, qMin<qint64>(fmt.size, fmtData.size()));
    quint16 tag = fields.u16();
    const int channels = fields.u16();
    const qint64 rate = fields.u32();
    fields.u32(); // byte rate, implied by the others
    const int blockAlign = fields.u16();
    const int bits = fields.u16();
    if (tag == WavSampleCodec::TagExtensible) {
        // The 16 basic bytes are read by now, so this leads to offset 24, where the sub-format
        // identifier starts. Its first two bytes are the real format tag; the other 14 are not
        // compared.
        fields.skip(8); // cbSize, valid bits and channel mask
        tag = fields.u16();
    }
    // Asked once for all the reads above; no field may be used before this check.
    if (!fields.ok())
        return fail(path, QStringLiteral("the \"fmt \" chunk is too short"));

    const WavSampleCodec codec = WavSampleCodec::forTag(tag, bits);
    if (!codec.isValid())
        return fail(path, QStringLiteral("format tag %1 with %2 bits per sample is not supported").arg(tag).arg(bits));
    if (channels < 1 || channels != format.channels)
        return fail(path, QStringLiteral("the file has %1 channels, the layer %2").arg(channels).arg(format.channels));
    // Compared after the same rounding that the writer applies, so a layer at 44099.6 Hz accepts
    // its own file, which states 44100.
    if (rate != headerRate(format.sampleRate))
        return fail(path,
                    QStringLiteral("the file's rate is %1 Hz, the layer's %2 Hz").arg(rate).arg(format.sampleRate));
    // A larger block align is accepted, since decode() is given the distance between frames. The
    // check also keeps zero out of the divisions below.
    if (blockAlign < channels * codec.bytesPerSample())
        return fail(path, QStringLiteral("block align %1 is too small for %2 channels of %3 bits")
                              .arg(blockAlign).arg(channels).arg(bits));
    if (!hasData)
        return fail(path, QStringLiteral("no \"data\" chunk"));
    // An incomplete frame at the end is dropped: 10 bytes with a block align of 4 give 2 frames.
    const qint64 frames = data.available / blockAlign;
    if (data.isTruncated())
        qWarning().noquote() << QStringLiteral("WAV file \"%1\": the data chunk runs past the end of the file; "
                                               "reading the %2 frames present").arg(path).arg(frames);

    const qint64 blockFrames = qMin(frames, qMax<qint64>(1, BlockBytes / blockAlign));
    QByteArray encoded(int(blockFrames * blockAlign), Qt::Uninitialized);
    std::vector<float> samples(size_t(blockFrames * channels));
    for (qint64 done = 0; done < frames; done += blockFrames) {
        const qint64 count = qMin(blockFrames, frames - done);
        if (reader.readAt(data.offset + done * blockAlign, encoded.data(), count * blockAlign) != count * blockAlign)
            return fail(path, QStringLiteral("cannot read the samples"));
        codec.decode(encoded.constData(), count, channels, blockAlign, samples.data());
        if (!layer->writeSamples(samples.data(), Range { start + done, count }, -1, true))
            return fail(path, QStringLiteral("the layer refused the samples"));
    }
    return true;
}

// Appends the file's cue points to markers, in file order. Points, labels and lengths sit in
// separate chunks that may come in any order, so all are collected first and joined by cue id
// after the walk. A file without cue points succeeds and adds nothing.
bool readWavMarkers(QString path, QList<Marker>* markers)
{
    if (!markers)
        return fail(path, QStringLiteral("no marker list"));
    RiffReader reader(path);
    if (!reader.open())
        return fail(path, reader.errorString());

    QList<Marker> found;
    QHash<qint32, QString> labels;
    QHash<qint32, qint64> lengths;
    RiffChunk chunk;
    while (reader.nextChunk(&chunk)) {
        const QByteArray id = chunk.id.toLower();
        if (id != "cue " && id != "list")
            continue;
        const QByteArray content = reader.readData(chunk);
        ByteReader in(content);
        if (id == "cue ") {
            qint64 count = in.u32();
            // The count comes from the file, so it is limited to the 24-byte points really
            // present: with 100 bytes left after it, at most 4 are read.
            if (count > in.remaining() / 24) {
                qWarning().noquote() << QStringLiteral("WAV file \"%1\": the cue chunk holds fewer points than "
                                                       "it states").arg(path);
                count = in.remaining() / 24;
            }
            for (qint64 i = 0; i < count; ++i) {
                Marker marker;
                marker.id = in.i32();
                in.skip(16); // position, chunk id, chunk start, block start
                marker.position = in.i32();
                found.append(marker);
            }
            continue;
        }
        // Reading the type also moves in to the first entry, where forEachListEntry() has to
        // start.
        if (in.bytes(4).toLower() != "adtl")
            continue;
        forEachListEntry(path, content, in, [&](const QByteArray& entryId, ByteReader& entry) {
            const QByteArray subId = entryId.toLower();
            if (subId == "labl" && entry.remaining() >= 4) {
                // Read in a statement of its own: C++ does not fix the order in which arguments
                // are evaluated, and the id must be taken before the text behind it. The same
                // holds for "ltxt" below.
                const qint32 cueId = entry.i32();
                labels.insert(cueId, textUpToZero(entry.bytes(entry.remaining())));
            } else if (subId == "ltxt" && entry.remaining() >= 20) {
                const qint32 cueId = entry.i32();
                lengths.insert(cueId, entry.i32());
            }
        });
    }

    // Points that share an id get the same label and length; a point without entries keeps an
    // empty description and length 0. When an id is labelled twice, the later label counts.
    for (Marker& marker : found) {
        marker.description = labels.value(marker.id);
        marker.length = lengths.value(marker.id, 0);
    }
    markers->append(found);
    return true;
}

// Gathers the entries of every INFO list in the file and hands them over only after the walk.
// Entries of info whose keys the file does not have stay, and a file without such a list leaves
// info unchanged and still succeeds.
bool readWavInfo(QString path, MetaData* info)
{
    if (!info)
        return fail(path, QStringLiteral("no metadata"));
    RiffReader reader(path);
    if (!reader.open())
        return fail(path, reader.errorString());

    MetaData found;
    RiffChunk chunk;
    while (reader.nextChunk(&chunk)) {
        if (chunk.id.toLower() != "list")
            continue;
        const QByteArray content = reader.readData(chunk);
        ByteReader in(content);
        if (in.bytes(4).toUpper() != "INFO")
            continue;
        forEachListEntry(path, content, in, [&](const QByteArray& tag, ByteReader& entry) {
            found.insert(QString::fromLatin1(tag.toUpper()), textUpToZero(entry.bytes(entry.remaining())));
        });
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        info->insert(it.key(), it.value());
    return true;
}
