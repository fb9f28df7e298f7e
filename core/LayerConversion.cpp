// Format conversion and resampling of a layer's frames. Conversion is not
// undone through the backup (it begins a new backup period); resampling
// backs up the frames it replaces like any other edit.

#include "core/Layer.h"

#include "core/ProgressStep.h"
#include "core/Resampler.h"
#include "core/SampleFile.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

// Both operations write their result to a new sample file and swap it in whole, so the old frames
// stay readable until then. A conversion can take two steps: reserveConversion creates the output
// file while a failure can still be reported, and convertFormat uses that file if asked for the
// same conversion, or else creates its own. Resampling keeps the format and the start and changes
// only the length.
Q_DECLARE_LOGGING_CATEGORY(lcLayer)

namespace {

bool isUsableRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0;
}

// The shapes are compared first, so that b's items are not read past their end.
bool sameWeights(const Matrix& a, const Matrix& b)
{
    return a.inputs == b.inputs && a.outputs == b.outputs && std::equal(a.items.get(), a.items.get() + a.size(), b.items.get());
}

} // namespace

// The caller holds m_lock. When converts is false, the other fields are not filled in.
Layer::ConversionPlan Layer::planConversionLocked(const SamplingFormat& format, const Matrix& remix) const
{
    ConversionPlan plan;
    plan.converts = m_file && m_length > 0
        && (format != m_format || !remix.isIdentity() || remix.inputs != remix.outputs);
    if (!plan.converts)
        return plan;
    // Without two usable rates the timing cannot change: only the channels
    // are converted.
    plan.from = m_format;
    plan.to = format;
    if (!isUsableRate(plan.from.sampleRate) || !isUsableRate(plan.to.sampleRate))
        plan.from.sampleRate = plan.to.sampleRate = 1.0;
    const double ratio = plan.to.sampleRate / plan.from.sampleRate;
    // The length is rounded but the start is cut towards zero: from 44100 to 48000, 1000 frames
    // become 1088 and a start of -100 becomes -108, not -109.
    plan.length = qMax<qint64>(0, qRound64(double(m_length) * ratio));
    plan.start = qint64(double(m_start) * ratio);
    plan.bytes = plan.length * qint64(format.channels) * format.sampleType * qint64(sizeof(float));
    return plan;
}

bool Layer::reserveConversion(const SamplingFormat& format, const Matrix& remix)
{
    QWriteLocker locker(&m_lock);
    m_reservedFile.reset();
    const ConversionPlan plan = planConversionLocked(format, remix);
    if (!plan.converts)
        return true;
    QString error;
    m_reservedFile = SampleFile::create(plan.bytes, &error);
    if (!m_reservedFile) {
        qCWarning(lcLayer).noquote() << "cannot convert layer" << m_name << "-" << error;
        return false;
    }
    m_reservedFormat = format;
    m_reservedRemix = remix;
    return true;
}

void Layer::dropReservedConversion()
{
    QWriteLocker locker(&m_lock);
    m_reservedFile.reset();
}

void Layer::convertFormat(SamplingFormat format, Matrix remix, QProgressDialog* progress)
{
    {
        // The period lock comes before m_lock, as in takeState; the reverse order could deadlock.
        QWriteLocker periodLocker(&m_periodLock);
        QWriteLocker locker(&m_lock);
        // Taken out of the member at once, so that an unused reservation is released on every way
        // out.
        std::unique_ptr<SampleFile> reserved = std::move(m_reservedFile);
        const ConversionPlan plan = planConversionLocked(format, remix);
        if (!plan.converts) {
            m_format = format;
            return;
        }
        std::unique_ptr<SampleFile> file;
        if (reserved && m_reservedFormat == format && sameWeights(m_reservedRemix, remix)) {
            file = std::move(reserved);
        } else {
            QString error;
            file = SampleFile::create(plan.bytes, &error);
            if (!file) {
                qCWarning(lcLayer).noquote() << "cannot convert layer" << m_name << "-" << error;
                return;
            }
        }
        if (plan.length > 0 && plan.bytes > 0) {
            Resampler resampler(plan.from, plan.to, remix, true);
            resampler.processAll(m_samples, m_length, file->data(), plan.length);
        }
        // The resampler reads the old file through m_samples, so the swap waits for it, and
        // m_samples must then follow the new file.
        m_file = std::move(file);
        m_samples = m_file->data();
        m_start = plan.start;
        m_length = plan.length;
        m_format = format;
        // Comes last, since the new backup copies m_format and takes its range from m_start and
        // m_length.
        resetBackupLocked();
    }
    // A modal progress dialog runs the event loop when its value changes:
    // never with this layer locked.
    ProgressStep::advance(progress);
}

void Layer::resample(double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0.0)
        return;
    // The resampler's filters are laid out in the layer's own rate: without
    // one it would make silence of every frame.
    if (!isUsableRate(format().sampleRate)) {
        qCWarning(lcLayer).noquote() << "cannot resample layer" << m_name << "- it has no usable sample rate";
        return;
    }
    const Range old = storedRange();
    const qint64 newLength = qRound64(double(old.length) * ratio);
    // Called before the write lock, since backup locks m_lock itself. The longer length is
    // announced: 1000 frames at ratio 2 announce 2000, at ratio 0.5 still 1000.
    if (!backup({old.start, qMax(newLength, old.length)}))
        return;

    QWriteLocker locker(&m_lock);
    // The layer was unlocked meanwhile, so its state is checked and its length computed again.
    if (!m_file || m_length <= 0 || ratio == 1.0)
        return;
    const qint64 length = qRound64(double(m_length) * ratio);
    const qint64 floats = frameFloats();
    QString error;
    std::unique_ptr<SampleFile> file = SampleFile::create(length * floats * qint64(sizeof(float)), &error);
    if (!file) {
        qCWarning(lcLayer).noquote() << "cannot resample layer" << m_name << "-" << error;
        return;
    }
    // A small ratio can round the length to zero; the layer then keeps a file without frames.
    if (length > 0) {
        Resampler resampler(m_format, ratio, true);
        resampler.processAll(m_samples, m_length, file->data(), length);
    }
    m_file = std::move(file);
    m_samples = m_file->data();
    m_length = length;
}
