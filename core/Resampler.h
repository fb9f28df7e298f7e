#pragma once

#include "pluginapi/IResampler.h"
#include "pluginapi/Matrix.h"
#include "pluginapi/SamplingFormat.h"

#include <memory>
#include <vector>

struct soxr;

// IResampler on libsoxr (float32 interleaved in and out).
//
// The converter runs at the narrower of the two frame widths: when an output
// frame is at least as wide as an input frame the frames are resampled first
// and remixed after, otherwise remixed first. At a ratio of exactly 1 frames
// are copied (and remixed) without the converter.
//
// A format whose rates the converter cannot serve (0, negative) converts
// nothing: such a resampler produces no frames. Not thread-safe: one thread
// at a time.
class Resampler : public IResampler
{
public:
    // Converts between two formats. A remix without any non-zero weight is
    // replaced by the default matrix between the two channel masks
    // (ChannelMapping::remixMatrix with derive). The ratio is output rate /
    // input rate.
    Resampler(const SamplingFormat& input, const SamplingFormat& output, const Matrix& remix, bool highQuality);

    // Changes the rate of one format by `ratio` (output rate / input rate),
    // channels unchanged.
    Resampler(const SamplingFormat& format, double ratio, bool highQuality);

    ~Resampler() override;

    void setMatrix(Matrix remix) override;
    qint64 latency() override;
    qint64 process(const float* input, qint64 inputFrames, float* output, qint64 outputFrames) override;
    qint64 processAll(const float* input, qint64 inputFrames, float* output, qint64 outputFrames) override;
    bool isEmpty() const override;
    qint64 available() const override;
    qint64 read(float* output, qint64 frames) override;
    qint64 clear() override;

    double ratio() const { return m_ratio; }
    const Matrix& matrix() const { return m_matrix; }

private:
    struct ConverterDeleter
    {
        void operator()(soxr* converter) const;
    };

    bool isInert() const;
    int inputWidth() const;
    int outputWidth() const;
    int workingWidth() const;
    bool remixIsCopy() const;
    void createConverter();
    void remix(float* output, const float* input, qint64 frames) const;
    qint64 convert(const float* input, qint64 inputFrames, float* output, qint64 outputFrames);
    qint64 convertAndRemix(const float* input, qint64 inputFrames, float* output, qint64 outputFrames);

    SamplingFormat m_input;
    SamplingFormat m_output;
    Matrix m_matrix;
    double m_ratio = 1.0;
    bool m_resampleFirst = true;
    unsigned long m_recipe = 0;
    std::unique_ptr<soxr, ConverterDeleter> m_converter;
    bool m_ended = false; // the converter was told the input has ended
    std::vector<float> m_buffer; // frames of output width, oldest first
    qint64 m_bufferFrames = 0;
    std::vector<float> m_scratch;
};

// The IUtil factories for plug-ins. Both ask for high quality; the caller owns
// the result and deletes it through IResampler's virtual destructor. A null
// format gives null.
IResampler* createResampler(const SamplingFormat* input, const SamplingFormat* output, Matrix remix);
IResampler* createRatioResampler(const SamplingFormat* format, double ratio);
