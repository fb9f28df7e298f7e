/*
 * Keeps one layer's interleaved float samples in a mapped file and reads, writes, mixes and
 * resizes them by frame range. Holding m_lock for reading pins the storage in place, and samples
 * are even stored under it; replacing or resizing the file needs it for writing. A write that does
 * not find its frames backed up and stored calls backup() without m_lock, grows the storage to
 * cover the range, then puts the frames in. Changed ranges are united under a mutex of their own
 * until takeModifiedRange() hands them out. The display transform is applied on reading and in
 * range(); the stored frames do not move.
 */
#include "core/Layer.h"

#include "core/SampleFile.h"
#include "core/SessionFolder.h"
#include "core/VectorKernels.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <cmath>
#include <limits>
#include <unistd.h>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcLayer, "korvane.layer")

namespace {

// Frames handled per pass where a temporary buffer is needed, to keep it small.
constexpr qint64 chunkFrames = 65536;

// Takes one channel out of interleaved frames; the kernels count in ints.
void takeChannel(float* destination, const float* source, int channels, int channel, int sampleType,
                 qint64 frames)
{
    // Splitting keeps n * channels within an int: two channels give passes of at most 1073741823
    // frames. sampleType doubles as the number of floats per sample, so the source advances by
    // whole frames and the destination by single samples. Callers get here only with more than one
    // channel, so the division is defined.
    const qint64 step = std::numeric_limits<int>::max() / channels;
    for (qint64 done = 0; done < frames; done += step) {
        const int n = int(qMin(step, frames - done));
        const float* from = source + done * channels * sampleType;
        float* to = destination + done * sampleType;
        if (sampleType == SamplingFormat::Complex)
            sampleDownComplex(reinterpret_cast<Complex*>(to), reinterpret_cast<const Complex*>(from), channels,
                              channel, n);
        else
            sampleDownFloats(to, from, channels, channel, n);
    }
}

} // namespace

Layer::Layer(const SamplingFormat& format) : m_format(format) {}

Layer::~Layer() = default;

// Call this once, right after new: it makes the first owner and leaves a weak link in m_self for
// sharedFromThis(). A second call on the same layer would start a second, independent owner count
// and delete the layer twice.
LayerPtr Layer::adopt(Layer* layer)
{
    LayerPtr pointer(static_cast<ILayer*>(layer));
    layer->m_self = pointer;
    return pointer;
}

// Gives null for a layer that adopt() has not seen or whose last owner is already gone, so it
// cannot revive a layer during destruction.
LayerPtr Layer::sharedFromThis() const
{
    return m_self.toStrongRef();
}

// A null pointer, or an ILayer that is not a Layer, comes back as a null LayerPtr.
LayerPtr Layer::sharedFrom(ILayer* layer)
{
    const Layer* plain = dynamic_cast<const Layer*>(layer);
    return plain ? plain->sharedFromThis() : LayerPtr();
}

// Gives the smallest range covering both, including any gap between them: {0, 10} and {20, 5} give
// {0, 25}. An empty range is ignored, so its start does not stretch the result.
Range Layer::unite(Range a, Range b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const qint64 start = qMin(a.start, b.start);
    return {start, qMax(a.end(), b.end()) - start};
}

// The end is exclusive: {0, 10} and {4, 20} give {4, 6}, while {0, 10} and {10, 5} only touch and
// give an empty range.
Range Layer::intersect(Range a, Range b)
{
    if (a.isEmpty() || b.isEmpty())
        return {};
    const qint64 start = qMax(a.start, b.start);
    const qint64 end = qMin(a.end(), b.end());
    if (end <= start)
        return {};
    return {start, end - start};
}

// With copyFile the samples go into a new file and filePath stays as it is; without it the layer
// works on filePath itself. An empty path, or a file too small for one frame, gives an empty layer
// rather than a failure. Null is returned only when the file cannot be opened or copied, and
// dropping the only owner then deletes the half-built layer.
LayerPtr Layer::create(SamplingFormat format, QString name, bool enabled, bool solo, int polarity, float multiplier,
                       QColor color, qint64 start, QString filePath, bool copyFile, bool withBackup)
{
    auto* layer = new Layer(format);
    LayerPtr pointer = adopt(layer);
    layer->m_name = name;
    layer->m_enabled = enabled;
    layer->m_solo = solo;
    layer->m_polarity = polarity;
    layer->m_multiplier = multiplier;
    layer->m_color = color;
    layer->m_start = start;

    const qint64 frameBytes = layer->frameFloats() * qint64(sizeof(float));
    // The division drops an incomplete last frame: at 8 bytes per frame, a file of 100 bytes gives
    // 12 frames, and only 96 bytes are opened or copied.
    const qint64 length = filePath.isEmpty() || frameBytes <= 0 ? 0 : QFileInfo(filePath).size() / frameBytes;
    if (length > 0) {
        const qint64 bytes = length * frameBytes;
        QString error;
        std::unique_ptr<SampleFile> file;
        if (copyFile) {
            const std::unique_ptr<SampleFile> original = SampleFile::open(filePath, bytes, false, &error);
            if (original)
                file = SampleFile::create(bytes, &error);
            if (file && !file->copyFrom(*original, 0, 0, bytes, &error))
                file.reset();
        } else {
            file = SampleFile::open(filePath, bytes, true, &error);
        }
        if (!file) {
            qCWarning(lcLayer).noquote() << "cannot create a layer from" << filePath << "-" << error;
            return {};
        }
        layer->m_file = std::move(file);
        layer->m_samples = layer->m_file->data();
        layer->m_length = length;
    }
    if (withBackup)
        layer->attachBackup();
    return pointer;
}

// The new layer takes over the source's attributes and display transform along with the frames of
// the range. A range of length 0 is valid and gives an empty layer with those attributes; a
// negative length, a null source or a failed copy gives null.
LayerPtr Layer::createFromRange(LayerPtr source, Range range, bool withBackup)
{
    if (!source || range.length < 0)
        return {};
    auto* layer = new Layer(source->format());
    LayerPtr pointer = adopt(layer);
    layer->m_name = source->name();
    layer->m_enabled = source->isEnabled();
    layer->m_solo = source->isSolo();
    layer->m_polarity = source->polarity();
    layer->m_multiplier = source->multiplier();
    layer->m_color = source->color();
    const QPointF offset = source->offset();
    const QVector2D scale = source->scale();
    layer->m_display = ToolTransform{offset.x(), offset.y(), scale.x(), scale.y()};
    if (!range.isEmpty() && !layer->copyFromChecked(source, range))
        return {};
    // Copying the frames in has marked them as changed. That is cleared here so that a new layer
    // does not report its initial content as an edit.
    layer->replaceChanged({});
    if (withBackup)
        layer->attachBackup();
    return pointer;
}

LayerPtr Layer::createCopy(LayerPtr source, bool withBackup)
{
    if (!source)
        return {};
    return createFromRange(source, source->range(false), withBackup);
}

// The file is created, not just named, so the name stays taken after the descriptor is closed. The
// caller gets the path of an existing file, or an empty string on failure.
QString Layer::newFileName()
{
    QString error;
    const QString folder = SessionFolder::path(&error);
    QString path;
    const int fd = folder.isEmpty()
        ? -1
        : SessionFolder::createUniqueFile(folder, QStringLiteral("layer("), QStringLiteral(").pcm"), &path, &error);
    if (fd < 0) {
        qCWarning(lcLayer).noquote() << "no new sample file:" << error;
        return QString();
    }
    ::close(fd);
    return path;
}

// Takes a snapshot of the source so that an edit does not read frames it is itself overwriting. An
// empty range gives an empty layer, not null; null means that the storage could not be made.
LayerPtr Layer::scratchCopy(const LayerPtr& source, Range range)
{
    auto* layer = new Layer(source->format());
    LayerPtr pointer = adopt(layer);
    if (range.isEmpty())
        return pointer;
    // Declared after the pointer, so it is destroyed first: on the failing return the lock is
    // released before the layer that holds it is deleted.
    QWriteLocker locker(&layer->m_lock);
    if (!layer->reallocate(range)) {
        // The refusal was recorded on the scratch layer, which is about to vanish, so it is moved
        // to this layer, where the caller of the edit can find it.
        refuse(QStringLiteral("no copy for the edit of layer %1 - %2").arg(m_name, layer->takeRefusal()));
        return {};
    }
    layer->fillFrom(source, range, true, 1.0f);
    return pointer;
}

// True when reading the source would also read this layer, directly or as part of a group. The
// source must not be null.
bool Layer::readsThis(const LayerPtr& source) const
{
    if (source.data() == this)
        return true;
    return source->isGroup() && source->contains(sharedFromThis(), 2);
}

// Sample rates are not compared: only the sample type and the channel count decide how floats line
// up within a frame.
bool Layer::sameFrameLayout(const ILayer& other) const
{
    const SamplingFormat theirs = other.format();
    const SamplingFormat mine = format();
    if (theirs.sampleType == mine.sampleType && theirs.channels == mine.channels)
        return true;
    qCWarning(lcLayer).noquote() << "refused to copy between layers of different frame layouts:" << other.name()
                                 << "into" << m_name;
    return false;
}

QString Layer::name() const { return m_name; }
bool Layer::isEnabled() const { return m_enabled; }
bool Layer::isSolo() const { return m_solo; }
int Layer::polarity() const { return m_polarity; }
float Layer::multiplier() const { return m_multiplier; }
QColor Layer::color() const { return m_color; }
bool Layer::isGroup() const { return false; }
bool Layer::isOpen() const { return false; }

SamplingFormat Layer::format() const
{
    QReadLocker locker(&m_lock);
    return m_format;
}

bool Layer::isEmpty() const
{
    return storedRange().length <= 0;
}

QPointF Layer::offset() const
{
    const ToolTransform now = display();
    return {now.timeOffset, now.freqOffset};
}

QVector2D Layer::scale() const
{
    const ToolTransform now = display();
    return {now.timeScale, now.freqScale};
}

LayerPtr Layer::preview() const
{
    QReadLocker locker(&m_lock);
    return m_preview;
}

void Layer::setPreview(const LayerPtr& preview)
{
    // The old link is let go after the lock: it may be the last owner of a layer.
    LayerPtr old;
    QWriteLocker locker(&m_lock);
    old = std::exchange(m_preview, preview);
}

Range Layer::range(bool withPreview) const
{
    Range r;
    LayerPtr preview;
    {
        QReadLocker locker(&m_lock);
        r = {m_start, m_length};
        if (withPreview)
            preview = m_preview;
    }
    // Asked after the lock: the preview may be this very layer.
    if (preview && preview.data() != this) {
        // Asked without the preview's own preview, so two layers that preview each other do not
        // recurse.
        const Range previewRange = preview->range(false);
        if (!previewRange.isEmpty())
            r = unite(r, previewRange);
    }
    // The transform is applied after the union, to the stored start and length: a stored {100, 50}
    // with a time offset of 20 and a time scale of 2 is shown as {120, 100}.
    const ToolTransform now = display();
    return {qRound64(double(r.start) + now.timeOffset), qRound64(double(r.length) * now.timeScale)};
}

// Real samples cover 0 to half the sample rate, others the full rate centred on zero. At 48000
// that is a bottom of 0 and a height of 24000, against a bottom of -24000 and a height of 48000.
Area Layer::area(bool withPreview) const
{
    const Range r = range(withPreview);
    const SamplingFormat f = format();
    const double rate = f.sampleRate;
    if (f.sampleType == SamplingFormat::Real)
        return {double(r.start), 0.0, double(r.length), rate / 2.0};
    return {double(r.start), -rate / 2.0, double(r.length), rate};
}

Range Layer::storedRange() const
{
    QReadLocker locker(&m_lock);
    return {m_start, m_length};
}

QString Layer::fileName() const
{
    // The path is a QString that a storage change replaces: copy it under the lock.
    QReadLocker locker(&m_lock);
    return m_file ? m_file->path() : QString();
}

QString Layer::takeRefusal()
{
    QMutexLocker locker(&m_refusalMutex);
    return std::exchange(m_refusal, QString());
}

// Keeps the first message until takeRefusal() collects it, as later failures of the same edit tend
// to follow from that one. A different later message is logged as a warning but not kept; a repeat
// of the kept one goes to the debug log only.
void Layer::refuse(const QString& message)
{
    bool again = false;
    {
        QMutexLocker locker(&m_refusalMutex);
        again = m_refusal == message;
        if (m_refusal.isEmpty())
            m_refusal = message;
    }
    // The many writes of one refused edit mostly fail the same way.
    if (again)
        qCDebug(lcLayer).noquote() << message;
    else
        qCWarning(lcLayer).noquote() << message;
}

void Layer::uniteChanged(Range range)
{
    if (range.isEmpty())
        return;
    QMutexLocker locker(&m_changedMutex);
    m_changed = unite(m_changed, range);
}

void Layer::replaceChanged(Range range)
{
    QMutexLocker locker(&m_changedMutex);
    m_changed = range;
}

bool Layer::hasModifiedRange() const
{
    QMutexLocker locker(&m_changedMutex);
    return m_changed.length > 0;
}

// Reads and clears the range under one lock, so a change marked by another thread lands either in
// this result or in the next one. With nothing changed the length is 0, though the start still
// carries the time offset.
LayerRange Layer::takeModifiedRange()
{
    Range changed;
    {
        QMutexLocker locker(&m_changedMutex);
        changed = m_changed;
        m_changed = {};
    }
    const ToolTransform now = display();
    return {sharedFromThis(), qRound64(double(changed.start) + now.timeOffset),
            qRound64(double(changed.length) * now.timeScale)};
}

// Takes no lock, so the caller must hold m_lock. Frames outside the storage come out as zeros:
// asking for {90, 20} of a stored {100, 50} zeroes all 20 frames, then copies 10 of them in from
// the eleventh on.
void Layer::copyStoredFrames(float* destination, Range range) const
{
    const qint64 floats = frameFloats();
    const Range stored = intersect(range, {m_start, m_length});
    if (stored.length < range.length)
        zeroFloats(destination, range.length * floats);
    if (!stored.isEmpty())
        copyFloats(destination + (stored.start - range.start) * floats, m_samples + (stored.start - m_start) * floats,
                   stored.length * floats);
}

// Turns frame positions into byte offsets from the first stored frame: with storage starting at
// 100 and 8 bytes per frame, frame 110 is at byte 80. Frames outside the storage are left out.
void Layer::prepareForWriting(Range range) const
{
    const Range stored = intersect(range, {m_start, m_length});
    const qint64 frameBytes = frameFloats() * qint64(sizeof(float));
    if (m_file && !stored.isEmpty())
        m_file->prepareForWriting((stored.start - m_start) * frameBytes, stored.length * frameBytes);
}

// The caller holds m_lock for writing and has already grown the storage over the range, since the
// target address is computed without a check. If keepPriorLocked() refuses, nothing is written.
void Layer::fillFrom(const LayerPtr& source, Range range, bool replace, float gain)
{
    if (!keepPriorLocked(range))
        return;
    const auto* from = dynamic_cast<const Layer*>(source.data());
    const ToolTransform fromDisplay = from ? from->display() : ToolTransform();
    // The bytes can go from file to file only if readSamples() would deliver them unchanged:
    // replacing, unit gain, no time transform or frequency stretch, same frame size, every frame
    // stored. The frequency offset is not tested because readSamples() does not apply it. The
    // source must not be this layer, whose lock is already held for writing.
    if (replace && gain == 1.0f && from && from != this && !from->isGroup() && fromDisplay.timeOffset == 0.0
        && fromDisplay.timeScale == 1.0f && fromDisplay.freqScale == 1.0f) {
        QReadLocker locker(&from->m_lock);
        if (from->m_file && from->frameFloats() == frameFloats()
            && intersect(range, {from->m_start, from->m_length}) == range) {
            const qint64 frameBytes = frameFloats() * qint64(sizeof(float));
            QString error;
            if (m_file->copyFrom(*from->m_file, (range.start - from->m_start) * frameBytes,
                                 (range.start - m_start) * frameBytes, range.length * frameBytes, &error))
                return;
            qCWarning(lcLayer).noquote() << "copying" << from->m_name << "through the mappings instead:" << error;
        }
    }
    prepareForWriting(range);
    source->readSamples(m_samples + (range.start - m_start) * frameFloats(), range, -1, replace, false, gain);
}

// Channel -1 delivers whole interleaved frames, another channel only its own samples packed
// together, and the destination must be sized to match. Positions without stored frames become
// zero when replacing and are left alone when mixing. The preview is added on top of either
// result.
void Layer::readSamples(float* destination, Range range, int channel, bool replace, bool withPreview,
                        float gain) const
{
    if (!destination || range.length <= 0)
        return;
    const ToolTransform now = display();
    const float frequencyScale = now.freqScale;

    qint64 storageStart = 0;
    LayerPtr preview;
    {
        QReadLocker locker(&m_lock);
        const int channels = m_format.channels;
        const int sampleType = m_format.sampleType;
        if (channel < -1 || channel >= channels || sampleType < 1) {
            // Zero what the smallest valid layout (one channel) would hold.
            if (replace)
                zeroFloats(destination, range.length * qMax(sampleType, 1));
            return;
        }
        const qint64 floats = frameFloats();
        const bool allChannels = channel == -1 || channels == 1;
        const qint64 outFloats = allChannels ? floats : sampleType;
        if (withPreview)
            preview = m_preview;

        const double timeScale = now.timeScale;
        // Undoes the transform of range() for the start: with storage at 100, an offset of 20 and
        // a scale of 2, displayed frame 120 maps to 100 and frame 200 to 140. A scale of 0 gives
        // an infinity or NaN, and a huge value would overflow the rounding; both count as no
        // overlap.
        const double mapped = (double(range.start - m_start) - now.timeOffset) / timeScale + double(m_start);
        const bool mappable = std::isfinite(mapped) && std::fabs(mapped) < 9.0e18;
        storageStart = mappable ? qRound64(mapped) : range.start;
        const Range overlap = mappable ? intersect({storageStart, range.length}, {m_start, m_length}) : Range();

        // The stretch branch below does not look at replace and relies on a cleared buffer, so a
        // frequency scale other than 1 needs the zeros even when every frame is stored.
        if (replace && (overlap.length < range.length || frequencyScale != 1.0f))
            zeroFloats(destination, range.length * outFloats);
        if (!overlap.isEmpty()) {
            float* out = destination + (overlap.start - storageStart) * outFloats;
            const float* in = m_samples + (overlap.start - m_start) * floats;
            const qint64 frames = overlap.length;
            if (replace && frequencyScale == 1.0f) {
                // Straight into the caller's buffer, no temporary.
                if (allChannels) {
                    if (gain == 1.0f)
                        copyFloats(out, in, frames * floats);
                    else
                        scaleFloats(out, in, gain, frames * floats);
                } else {
                    takeChannel(out, in, channels, channel, sampleType, frames);
                    if (gain != 1.0f)
                        scaleFloats(out, out, gain, frames * outFloats);
                }
            } else if (frequencyScale == 1.0f) {
                if (allChannels) {
                    if (gain == 1.0f)
                        addFloats(out, out, in, frames * floats);
                    else
                        addScaled(out, in, gain, frames * floats);
                } else {
                    // takeChannel() overwrites its target, so mixing one channel needs a
                    // temporary. Working in chunks bounds it: 200000 frames take three passes of
                    // 65536 and one of 3392.
                    std::vector<float> buffer(size_t(qMin(frames, chunkFrames) * outFloats));
                    for (qint64 done = 0; done < frames; done += chunkFrames) {
                        const qint64 n = qMin(chunkFrames, frames - done);
                        takeChannel(buffer.data(), in + done * floats, channels, channel, sampleType, n);
                        float* to = out + done * outFloats;
                        if (gain == 1.0f)
                            addFloats(to, to, buffer.data(), n * outFloats);
                        else
                            addScaled(to, buffer.data(), gain, n * outFloats);
                    }
                }
            } else {
                // The stretch smooths and centres over the whole block at once.
                const int n = int(qMin<qint64>(frames, std::numeric_limits<int>::max() / outFloats));
                std::vector<float> buffer(size_t(n * outFloats));
                if (allChannels)
                    copyFloats(buffer.data(), in, n * outFloats);
                else
                    takeChannel(buffer.data(), in, channels, channel, sampleType, n);
                stretchMix(out, buffer.data(), frequencyScale, n, n, int(outFloats), gain);
            }
        }
    }
    // Read after releasing the lock: the preview may be this very layer.
    if (preview)
        preview->readSamples(destination, {storageStart, range.length}, channel, false, false, gain);
}

// Returns true only once the samples are stored; an empty range counts as done, a null source does
// not. m_lock is taken for writing only if the storage must grow, so writes into existing frames
// can run side by side.
bool Layer::writeSamples(const float* source, Range range, int channel, bool replace)
{
    // The backup and the write belong to one period, and the frame layout
    // stays as it is until the write is done.
    QReadLocker periodLocker(&m_periodLock);
    const int channels = m_format.channels;
    const int sampleType = m_format.sampleType;
    if (range.length < 0 || channel < -1 || channel >= channels || sampleType < 1)
        return false;
    if (range.length == 0)
        return true;
    if (!source)
        return false;
    {
        // The common case in one pass: the backup already holds the blocks
        // and the storage the frames.
        QReadLocker locker(&m_lock);
        if (intersect(range, {m_start, m_length}) == range && announceLocked(range)) {
            storeLocked(source, range, channel, replace);
            return true;
        }
    }
    // Runs with m_lock released and before any growth, so the backup is made from the state the
    // write is about to change.
    if (!backup(range))
        return false;

    const bool wholeFrames = channel == -1 || channels == 1;
    QReadLocker locker(&m_lock);
    // Re-checked after each growth: another thread may have changed the
    // storage while no lock was held.
    while (intersect(range, {m_start, m_length}) != range) {
        locker.unlock();
        {
            QWriteLocker writeLocker(&m_lock);
            const Range before{m_start, m_length};
            if (!grow(range))
                return false;
            // Allowed only when the source has the file's own frame layout and replaces what is
            // there. grow() has already marked the range as changed, so this path can return
            // without storeLocked().
            if (wholeFrames && replace && Range{m_start, m_length} != before) {
                // The frames the growth added were never touched through the
                // mapping (an import grows the layer at every block).
                writeThroughFile(source, range);
                return true;
            }
        }
        locker.relock();
    }
    storeLocked(source, range, channel, replace);
    return true;
}

void Layer::storeLocked(const float* source, Range range, int channel, bool replace)
{
    // Marked after the write: a reader that takes the change while the
    // frames go in reads them again at the next change, and this is it.
    storeFramesLocked(source, range, channel, replace);
    uniteChanged(range);
}

// The caller holds m_lock and the range lies within the storage. For a single channel the source
// is packed while the target is interleaved: with two channels of one float each, channel 1 goes
// to floats 1, 3, 5 and so on.
void Layer::storeFramesLocked(const float* source, Range range, int channel, bool replace)
{
    const int sampleType = m_format.sampleType;
    const qint64 floats = frameFloats();
    float* out = m_samples + (range.start - m_start) * floats;
    if (channel == -1 || m_format.channels == 1) {
        if (replace)
            copyFloats(out, source, range.length * floats);
        else
            addFloats(out, out, source, range.length * floats);
        return;
    }
    out += qint64(channel) * sampleType;
    // One loop per case: the spectral buffer's write-back adds one channel
    // of every frame it changes through here.
    const qint64 values = range.length * sampleType;
    if (sampleType == 1 && !replace) {
        for (qint64 k = 0; k < values; ++k)
            out[k * floats] += source[k];
    } else if (sampleType == 1) {
        for (qint64 k = 0; k < values; ++k)
            out[k * floats] = source[k];
    } else {
        for (qint64 k = 0; k < range.length; ++k, out += floats, source += sampleType) {
            for (int j = 0; j < sampleType; ++j)
                out[j] = replace ? source[j] : out[j] + source[j];
        }
    }
}

// m_locked records that the storage lock must be released, m_allowed that samples may go in. The
// storage must already cover the range, because it cannot grow while held for reading, and the
// display transform must be neutral so that displayed and stored positions agree.
Layer::StoredWrite::StoredWrite(Layer& layer, Range range, int sampleType)
    : m_layer(layer), m_range(range), m_period(&layer.m_periodLock)
{
    // As writeSamples(): the backup within the period, then the storage held
    // for reading while the samples go in.
    if (range.isEmpty() || layer.isGroup() || !layer.backup(range))
        return;
    layer.m_lock.lockForRead();
    m_locked = true;
    m_allowed = layer.m_format.sampleType == sampleType && layer.display() == ToolTransform()
        && intersect(range, {layer.m_start, layer.m_length}) == range && layer.announceLocked(range);
}

// Marks the whole held range once, while the storage is still locked, however many additions were
// made. The period lock is a member and is let go after this body, the reverse of the order of
// locking.
Layer::StoredWrite::~StoredWrite()
{
    if (m_allowed)
        m_layer.uniteChanged(m_range);
    if (m_locked)
        m_layer.m_lock.unlock();
}

// For use only while a StoredWrite that allows writing holds the range: it checks nothing and
// leaves marking the change to that object's destructor.
void Layer::addHeldSamples(const float* source, Range range, int channel)
{
    storeFramesLocked(source, range, channel, false);
}

void Layer::writeThroughFile(const float* source, Range range)
{
    const qint64 floats = frameFloats();
    const qint64 frameBytes = floats * qint64(sizeof(float));
    QString error;
    if (m_file->write((range.start - m_start) * frameBytes, source, range.length * frameBytes, &error))
        return;
    // The space is reserved on disk, so the mapping takes the frames safely.
    qCWarning(lcLayer).noquote() << "writing through the mapping of layer" << m_name << "instead:" << error;
    copyFloats(m_samples + (range.start - m_start) * floats, source, range.length * floats);
}

// Only the frames in the source's range are touched. If the source reads this layer, a plain
// snapshot is mixed instead; it cannot read this layer, so the recursion ends after one step. The
// backup comes before m_lock is taken, and a refusal there or in grow() leaves the samples as they
// were.
void Layer::mixFrom(LayerPtr source, bool replace, float gain)
{
    if (!source)
        return;
    if (readsThis(source)) {
        if (const LayerPtr copy = scratchCopy(source, source->range(false)))
            mixFrom(copy, replace, gain);
        return;
    }
    if (!sameFrameLayout(*source))
        return;
    const Range r = source->range(false);
    if (r.isEmpty() || !backup(r))
        return;
    QWriteLocker locker(&m_lock);
    if (!grow(r))
        return;
    fillFrom(source, r, replace, gain);
    uniteChanged(r);
}

void Layer::mixFromPointer(ILayer* source, bool replace, float gain)
{
    mixFrom(sharedFrom(source), replace, gain);
}

void Layer::copyFromPointer(ILayer* source, Range range)
{
    copyFrom(sharedFrom(source), range);
}

void Layer::copyAllFromPointer(ILayer* source)
{
    copyAllFrom(sharedFrom(source));
}

bool Layer::containsPointer(ILayer* layer) const
{
    return contains(sharedFrom(layer), 0);
}

// Needs m_lock held for writing. On failure it records a refusal and keeps the old start, length
// and frames. Pointers into m_samples from before a successful call must not be used afterwards,
// as the mapping may have moved.
bool Layer::reallocate(Range r)
{
    const Range old{m_start, m_length};
    if (r.isEmpty()) {
        m_file.reset();
        m_samples = nullptr;
        uniteChanged(old);
        m_start = 0;
        m_length = 0;
        return true;
    }
    if (r == old && m_file)
        return true;

    const qint64 floats = frameFloats();
    const qint64 bytes = r.length * floats * qint64(sizeof(float));
    QString error;
    if (floats <= 0) {
        error = QStringLiteral("the format has no channels");
    } else if (old.isEmpty()) {
        // An empty file may remain after every frame was removed.
        m_file.reset();
        m_samples = nullptr;
        m_file = SampleFile::create(bytes, &error);
        if (m_file) {
            uniteChanged(r);
            m_start = r.start;
            m_length = r.length;
            m_samples = m_file->data();
            return true;
        }
    } else if (r.start == old.start && (m_file->resize(bytes, &error) || !m_file->isJournalNameTaken())) {
        if (error.isEmpty())
            m_samples = m_file->data();
        else
            error.prepend(QStringLiteral("cannot resize the layer: "));
    } else {
        // A range that starts elsewhere, or a file that cannot change in
        // place (its journal cannot be written): a new file takes the frames.
        error.clear();
        std::unique_ptr<SampleFile> file = SampleFile::create(bytes, &error);
        // Only frames in both ranges are carried over: going from {100, 50} to {80, 100} copies 50
        // frames from the start of the old file to frame 20 of the new one. The old file is
        // replaced only after the copy has succeeded.
        const Range kept = intersect(old, r);
        const qint64 frameBytes = floats * qint64(sizeof(float));
        if (file && (kept.isEmpty()
                     || file->copyFrom(*m_file, (kept.start - old.start) * frameBytes,
                                       (kept.start - r.start) * frameBytes, kept.length * frameBytes, &error))) {
            m_file = std::move(file);
            m_samples = m_file->data();
            error.clear();
        }
    }
    if (!error.isEmpty()) {
        refuse(QStringLiteral("storage of layer %1 unchanged: %2").arg(m_name, error));
        return false;
    }
    // Marks what was lost or gained at either end, not the frames that stayed: {100, 50} becoming
    // {120, 60} marks {150, 30} and {100, 20}.
    if (old.end() > r.end())
        uniteChanged({r.end(), old.end() - r.end()});
    if (r.end() > old.end())
        uniteChanged({old.end(), r.end() - old.end()});
    if (r.start > old.start)
        uniteChanged({old.start, r.start - old.start});
    if (r.start < old.start)
        uniteChanged({r.start, old.start - r.start});
    m_start = r.start;
    m_length = r.length;
    return true;
}

// Storage is one contiguous block, so a distant range also brings in the gap: {0, 100} grown by
// {150, 10} becomes {0, 160}. The requested range is marked as changed even if no growth was
// needed.
bool Layer::grow(Range r)
{
    const Range current{m_start, m_length};
    const Range covering = current.isEmpty() ? r : unite(r, current);
    if (covering != current && !covering.isEmpty() && !reallocate(covering))
        return false;
    uniteChanged(r);
    return true;
}

// The pointers own nothing and stay valid only as long as something else keeps the children alive.
QList<ILayer*> Layer::childPointers(int mode) const
{
    QList<ILayer*> pointers;
    for (const LayerPtr& child : children(mode))
        pointers.append(child.data());
    return pointers;
}

// A plain layer has no children, so changes to the tree are refused with false and queries come
// back empty.
bool Layer::setOpen(bool) { return false; }
bool Layer::hasEnabledChild() const { return false; }
bool Layer::hasSoloChild() const { return false; }
bool Layer::insertChild(int, LayerPtr, bool) { return false; }
bool Layer::prependChild(LayerPtr, bool) { return false; }
bool Layer::appendChild(LayerPtr, bool) { return false; }
bool Layer::moveChild(int, int) { return false; }
bool Layer::removeChild(LayerPtr, int) { return false; }
bool Layer::removeAllChildren() { return false; }
QList<LayerPtr> Layer::children(int) const { return {}; }
LayerPtr Layer::ancestorOf(LayerPtr, int) const { return {}; }

// The preview is the only layer a plain layer contains, whatever the mode. The null check matters
// because a null argument would otherwise equal a missing preview.
bool Layer::contains(LayerPtr layer, int) const
{
    return layer && layer == preview();
}

// The path runs from this layer to the target, both included; an empty list means the target is
// not reachable from here.
QList<LayerPtr> Layer::pathTo(LayerPtr layer) const
{
    if (!layer)
        return {};
    if (layer.data() == this)
        return {layer};
    if (layer == preview())
        return {sharedFromThis(), layer};
    return {};
}
