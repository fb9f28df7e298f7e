/*
 * Builds one texture column from a frame's magnitudes, which must exist by then because they are
 * read without a check. They are copied into the running thread's scratch buffer, a complex
 * spectrum being reordered so that its negative frequencies come first. The copy is then sharpened
 * if the factors ask for it, goes through the pyramid step and is projected into the output rows,
 * so the cached frame itself stays unchanged.
 */
#include "display/SpectralTextureProject.h"

#include "core/Convert.h"
#include "core/RunnableScratch.h"
#include "core/Transform.h"
#include "core/VectorKernels.h"
#include "display/ISpectralTextureTransform.h"
#include "display/SpectralColumn.h"

SpectralTextureProject::SpectralTextureProject(const Transform* transform, float distance, const float* timeSharpen,
                                               const float* freqSharpen, const ISpectralTextureTransform* frame,
                                               const ISpectralTextureTransform* neighbour, const Convert* convert,
                                               float* output)
    : m_transform(transform),
      m_distance(distance),
      m_timeSharpen(timeSharpen),
      m_freqSharpen(freqSharpen),
      m_frame(frame),
      m_neighbour(neighbour),
      m_convert(convert),
      m_output(output)
{
    // The thread pool deletes the object after run(), so its creator must not use the pointer once
    // it is started.
    setAutoDelete(true);
}

void SpectralTextureProject::run()
{
    const int length = m_transform->length();
    const int half = length / 2;
    const bool complex = !m_transform->isReal();
    const int bins = m_transform->binCount();
    RunnableScratch& scratch = RunnableScratch::forThisThread();
    float* column = scratch.column(complex ? 2 * length : length);
    const float* magnitudes = m_frame->magnitudes().data;
    if (complex) {
        // The upper half of the bins holds the negative frequencies: with length 8 the column
        // becomes bins 4 to 7, then 0 to 3.
        copyFloats(column, magnitudes + half, half);
        copyFloats(column + half, magnitudes, half);
    } else {
        copyFloats(column, magnitudes, bins);
    }

    const float timeSharpen = *m_timeSharpen;
    const float freqSharpen = *m_freqSharpen;
    if (sharpens(timeSharpen, freqSharpen)) {
        // Disabled and missing arrays read as zeros; bins + 1 of them, since
        // a complex column's negative half reads from element `half` on,
        // its last value taking the wrap-around element as its next bin.
        const float* zeros = scratch.zeros(bins + 1);
        const auto times = [&](const ISpectralTextureTransform* frame) {
            return frame && timeSharpen > 0.0f && frame->hasTimeShifts() ? frame->timeShifts().data : zeros;
        };
        const auto freqs = [&](const ISpectralTextureTransform* frame) {
            return frame && freqSharpen > 0.0f && frame->hasFreqShifts() ? frame->freqShifts().data : zeros;
        };
        const float* tc = times(m_frame);
        const float* fc = freqs(m_frame);
        const float* tn = times(m_neighbour);
        const float* fn = freqs(m_neighbour);
        // Signed, so a neighbour before the frame gives a negative value: -512 samples at a hop of
        // 256 make -2.
        const float hops = m_distance / float(m_transform->hop());
        // `first` counts in the frame's bin order, not the column's, because the shift arrays are
        // not reordered.
        const auto sharpen = [&](float* values, int first, int count) {
            sharpenWeights(values, tc + first, fc + first, tn + first, fn + first, hops, tc + first + 1,
                           fc + first + 1, 1.0f, timeSharpen, freqSharpen, count);
        };
        if (complex) {
            sharpen(column, half, half);
            sharpen(column + half, 0, half);
        } else {
            sharpen(column, 0, bins);
        }
    }

    buildSpectralPyramid(column, length, complex);
    m_convert->projectRows(column, m_output);
}
