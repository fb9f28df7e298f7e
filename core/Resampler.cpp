#include "core/Resampler.h"

#include "core/ChannelMapping.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace {

// Signals shorter than this at both ends go through the one-shot call.
constexpr qint64 OneShotLimit = 130000;
// Input frames per block of a chunked whole-signal conversion.
constexpr qint64 BlockFrames = 40000;
// Converter output gathered per step before remixing, so the scratch stays small.
constexpr qint64 ScratchFrames = 16384;
// Single zero frames fed after the first output frame when measuring latency.
constexpr qint64 LatencyTail = 142;
// Output frames asked for per step when the end of a stream is drained into
// the internal buffer.
constexpr qint64 DrainFrames = 4096;

bool hasWeights(const Matrix& matrix)
{
    for (int k = 0; k < matrix.size(); ++k)
        if (matrix.items[size_t(k)] != 0.0f)
            return true;
    return false;
}

} // namespace

void Resampler::ConverterDeleter::operator()(soxr* converter) const
{
    soxr_delete(converter);
}

Resampler::Resampler(const SamplingFormat& input, const SamplingFormat& output, const Matrix& remix,
                     bool highQuality)
    : m_input(input)
    , m_output(output)
    , m_recipe(highQuality ? SOXR_HQ : SOXR_LQ)
{
    if (hasWeights(remix)) {
        m_matrix = remix;
    } else {
        const int type = input.channelsType == output.channelsType ? input.channelsType : SamplingFormat::Generic;
        m_matrix = ChannelMapping::remixMatrix(type, input.channelsMask, output.channelsMask, true);
    }
    m_ratio = input.sampleRate != 0.0 ? output.sampleRate / input.sampleRate : 0.0;
    m_resampleFirst = outputWidth() >= inputWidth();
    createConverter();
}

Resampler::Resampler(const SamplingFormat& format, double ratio, bool highQuality)
    : m_input(format)
    , m_output(format)
    , m_matrix(format.channels, format.channels)
    , m_ratio(ratio)
    , m_resampleFirst(true)
    , m_recipe(highQuality ? SOXR_HQ : SOXR_LQ)
{
    createConverter();
}

Resampler::~Resampler() = default;

void Resampler::createConverter()
{
    if (isInert())
        return;
    const double inRate = m_input.sampleRate;
    const double outRate = inRate * m_ratio;
    if (!(inRate > 0.0) || !(outRate > 0.0))
        return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(m_recipe, 0);
    soxr_error_t error = nullptr;
    m_converter.reset(soxr_create(inRate, outRate, unsigned(workingWidth()), &error, &io, &quality, nullptr));
}

bool Resampler::isInert() const
{
    return m_input.channels <= 0 || m_output.channels <= 0;
}

int Resampler::inputWidth() const
{
    return m_input.channels * m_input.sampleType;
}

int Resampler::outputWidth() const
{
    return m_output.channels * m_output.sampleType;
}

int Resampler::workingWidth() const
{
    return m_resampleFirst ? inputWidth() : outputWidth();
}

// A copy is only right when both sides hold the same kind of value: equal
// widths of real and complex frames hold different channels.
bool Resampler::remixIsCopy() const
{
    return inputWidth() == outputWidth() && m_input.sampleType == m_output.sampleType && m_matrix.isIdentity();
}

void Resampler::setMatrix(Matrix remix)
{
    if (isInert())
        return;
    m_matrix = std::move(remix);
}

void Resampler::remix(float* output, const float* input, qint64 frames) const
{
    if (frames <= 0)
        return;
    if (remixIsCopy()) {
        std::memcpy(output, input, size_t(frames) * size_t(inputWidth()) * sizeof(float));
        return;
    }
    const bool realIn = m_input.sampleType != SamplingFormat::Complex;
    const bool realOut = m_output.sampleType != SamplingFormat::Complex;
    if (realIn && realOut)
        m_matrix.remixReal(output, m_output.channels, input, m_input.channels, frames);
    else if (realIn)
        m_matrix.remixRealToComplex(output, m_output.channels, input, m_input.channels, frames);
    else if (realOut)
        m_matrix.remixComplexToReal(output, m_output.channels, input, m_input.channels, frames);
    else
        m_matrix.remixComplex(output, m_output.channels, input, m_input.channels, frames);
}

// One converter call at the working width. A null input ends the stream; a
// non-null input of 0 frames only collects what the converter holds.
qint64 Resampler::convert(const float* input, qint64 inputFrames, float* output, qint64 outputFrames)
{
    if (!m_converter)
        return 0;
    // The converter must not be fed after the end of a stream: new input
    // after the end starts a new signal.
    if (!input) {
        m_ended = true;
    } else if (inputFrames > 0) {
        if (m_ended)
            soxr_clear(m_converter.get());
        m_ended = false;
    }
    size_t produced = 0;
    soxr_process(m_converter.get(), input, input ? size_t(inputFrames) : 0, nullptr, output, size_t(outputFrames),
                 &produced);
    return qint64(produced);
}

// Converts at input width and remixes into output width. The converter's
// output is gathered in bounded steps: it keeps what does not fit and hands it
// out to the next call, so no scratch of the whole output is needed.
qint64 Resampler::convertAndRemix(const float* input, qint64 inputFrames, float* output, qint64 outputFrames)
{
    if (!m_converter)
        return 0;
    const int inWidth = inputWidth();
    const int outWidth = outputWidth();
    m_scratch.resize(size_t(std::min(outputFrames, ScratchFrames)) * size_t(inWidth));
    qint64 total = 0;
    bool fed = false;
    do {
        const qint64 step = std::min(outputFrames - total, ScratchFrames);
        // After the first step an empty, non-null input only collects output;
        // a null input keeps the end-of-stream request.
        const float* feed = input && fed ? m_scratch.data() : input;
        const qint64 got = convert(feed, fed ? 0 : inputFrames, m_scratch.data(), step);
        fed = true;
        if (got > 0)
            remix(output + total * outWidth, m_scratch.data(), got);
        total += got;
        if (got < step)
            break;
    } while (total < outputFrames);
    return total;
}

qint64 Resampler::process(const float* input, qint64 inputFrames, float* output, qint64 outputFrames)
{
    if (isInert())
        return 0;
    // Negative counts would wrap to huge sizes in the converter.
    qint64 a = std::max<qint64>(inputFrames, 0);
    if (!input)
        a = 0;
    if (a == 0 && m_ratio == 1.0)
        return 0;
    if (a == 0 && !output && outputFrames == 0) {
        // The end of a stream collected in the internal buffer: round(0 x
        // ratio) would leave room for nothing, so everything the converter
        // still holds is gathered step by step.
        qint64 drained = 0;
        qint64 got = 0;
        do {
            got = process(nullptr, 0, nullptr, DrainFrames);
            drained += got;
        } while (got == DrainFrames);
        return drained;
    }
    qint64 b = outputFrames != 0 ? outputFrames : qRound64(double(a) * m_ratio);
    b = std::max<qint64>(b, 0);

    const int outWidth = outputWidth();
    float* target = output;
    if (!target) {
        m_buffer.resize(size_t(m_bufferFrames + b) * size_t(outWidth));
        target = m_buffer.data() + m_bufferFrames * outWidth;
    }

    qint64 produced = 0;
    if (m_ratio == 1.0) {
        produced = std::min(a, b);
        remix(target, input, produced);
    } else if (m_resampleFirst) {
        const float* feed = a > 0 ? input : nullptr;
        if (remixIsCopy())
            produced = convert(feed, a, target, b);
        else
            produced = convertAndRemix(feed, a, target, b);
    } else {
        const float* block = nullptr;
        if (a > 0) {
            m_scratch.resize(size_t(a) * size_t(outWidth));
            remix(m_scratch.data(), input, a);
            block = m_scratch.data();
        }
        produced = convert(block, a, target, b);
    }

    if (!output) {
        m_bufferFrames += produced;
        m_buffer.resize(size_t(m_bufferFrames) * size_t(outWidth));
    }
    return produced;
}

qint64 Resampler::processAll(const float* input, qint64 inputFrames, float* output, qint64 outputFrames)
{
    if (isInert() || !output)
        return 0;
    qint64 a = input ? std::max<qint64>(inputFrames, 0) : 0;
    qint64 b = outputFrames != 0 ? outputFrames : qRound64(double(a) * m_ratio);
    b = std::max<qint64>(b, 0);

    if (a < OneShotLimit && b < OneShotLimit && remixIsCopy()) {
        if (a == 0 || b == 0)
            return 0;
        const double inRate = m_input.sampleRate;
        const double outRate = inRate * m_ratio;
        if (!(inRate > 0.0) || !(outRate > 0.0))
            return 0;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(m_recipe, 0);
        size_t produced = 0;
        soxr_oneshot(inRate, outRate, unsigned(inputWidth()), input, size_t(a), nullptr, output, size_t(b),
                     &produced, &io, &quality, nullptr);
        return qint64(produced);
    }

    const int inWidth = inputWidth();
    const int outWidth = outputWidth();
    qint64 produced = 0;
    while (produced < b) {
        const qint64 n = std::min(a, BlockFrames);
        const qint64 got = process(n > 0 ? input : nullptr, n, output + produced * outWidth, b - produced);
        produced += got;
        input += n * inWidth;
        a -= n;
        // A block shorter than the converter's delay yields nothing yet: only
        // an empty pass after the input is used up ends the conversion.
        if (got == 0 && n == 0)
            break;
    }
    clear();
    return produced;
}

qint64 Resampler::latency()
{
    if (isInert() || !m_converter)
        return 0;
    clear();
    const int width = workingWidth();
    const std::vector<float> zeros(size_t(width), 0.0f);
    std::vector<float> out(size_t(width), 0.0f);
    qint64 calls = 0;
    size_t produced = 0;
    do {
        // A converter in error never yields a frame; stop rather than spin.
        if (soxr_process(m_converter.get(), zeros.data(), 1, nullptr, out.data(), 1, &produced))
            return 0;
        ++calls;
    } while (produced == 0);
    for (qint64 k = 0; k < LatencyTail; ++k)
        soxr_process(m_converter.get(), zeros.data(), 1, nullptr, out.data(), 0, &produced);
    return calls + LatencyTail;
}

bool Resampler::isEmpty() const
{
    return m_bufferFrames == 0;
}

qint64 Resampler::available() const
{
    return isInert() ? 0 : m_bufferFrames;
}

qint64 Resampler::read(float* output, qint64 frames)
{
    if (isInert() || !output)
        return 0;
    const qint64 n = std::min(std::max<qint64>(frames, 0), m_bufferFrames);
    if (n == 0)
        return 0;
    const size_t floats = size_t(n) * size_t(outputWidth());
    std::memcpy(output, m_buffer.data(), floats * sizeof(float));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + qptrdiff(floats));
    m_bufferFrames -= n;
    return n;
}

qint64 Resampler::clear()
{
    if (isInert())
        return 0;
    if (m_converter)
        soxr_clear(m_converter.get());
    m_ended = false;
    m_buffer.clear();
    m_bufferFrames = 0;
    return 0;
}

IResampler* createResampler(const SamplingFormat* input, const SamplingFormat* output, Matrix remix)
{
    if (!input || !output)
        return nullptr;
    return new Resampler(*input, *output, remix, true);
}

IResampler* createRatioResampler(const SamplingFormat* format, double ratio)
{
    if (!format)
        return nullptr;
    return new Resampler(*format, ratio, true);
}
