// Format conversion and resampling of a layer's frames. Conversion is not
// undone through the backup (it begins a new backup period); resampling
// backs up the frames it replaces like any other edit.

#include "core/Layer.h"

#include "core/ProgressStep.h"
#include "core/Resampler.h"
#include "core/SampleFile.h"

#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcLayer)

namespace {

bool isUsableRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0;
}

} // namespace

void Layer::convertFormat(SamplingFormat format, Matrix remix, QProgressDialog* progress)
{
    {
        QWriteLocker periodLocker(&m_periodLock);
        QWriteLocker locker(&m_lock);
        const bool converts = m_file && m_length > 0
            && (format != m_format || !remix.isIdentity() || remix.inputs != remix.outputs);
        if (!converts) {
            m_format = format;
            return;
        }

        // Without two usable rates the timing cannot change: only the
        // channels are converted.
        SamplingFormat from = m_format;
        SamplingFormat to = format;
        if (!isUsableRate(from.sampleRate) || !isUsableRate(to.sampleRate))
            from.sampleRate = to.sampleRate = 1.0;
        const double ratio = to.sampleRate / from.sampleRate;
        const qint64 newLength = qRound64(double(m_length) * ratio);
        const qint64 newStart = qint64(double(m_start) * ratio);

        const qint64 newFloats = qint64(format.channels) * format.sampleType;
        QString error;
        std::unique_ptr<SampleFile> file =
            SampleFile::create(qMax<qint64>(0, newLength) * newFloats * qint64(sizeof(float)), &error);
        if (!file) {
            qCWarning(lcLayer).noquote() << "cannot convert layer" << m_name << "-" << error;
            return;
        }
        if (newLength > 0 && newFloats > 0) {
            Resampler resampler(from, to, remix, true);
            resampler.processAll(m_samples, m_length, file->data(), newLength);
        }
        m_file = std::move(file);
        m_samples = m_file->data();
        m_start = newStart;
        m_length = qMax<qint64>(0, newLength);
        m_format = format;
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
    if (!backup({old.start, qMax(newLength, old.length)}))
        return;

    QWriteLocker locker(&m_lock);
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
    if (length > 0) {
        Resampler resampler(m_format, ratio, true);
        resampler.processAll(m_samples, m_length, file->data(), length);
    }
    m_file = std::move(file);
    m_samples = m_file->data();
    m_length = length;
}
