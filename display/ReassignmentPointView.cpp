/*
 * Fills a scratch image with one spectral column per frame, by plain copy or by moving each bin to
 * its shifted cell, then turns each column into a pyramid and projects it into the tile. A point
 * can land in another frame's column, so all frames are placed before the first column is
 * projected.
 */
#include "display/ReassignmentPointView.h"

#include "core/Convert.h"
#include "core/Transform.h"
#include "core/VectorKernels.h"
#include "display/ISpectralTextureTransform.h"
#include "display/SpectralColumn.h"

#include <algorithm>
#include <cmath>

void drawReassignmentPoints(const Transform& transform, const std::vector<const ISpectralTextureTransform*>& frames,
                            float timeSharpen, float freqSharpen, int supersampling, const Convert& convert,
                            float* tile, int height)
{
    const int length = transform.length();
    const int bins = transform.binCount();
    const int frameCount = int(frames.size());
    if (frameCount == 0 || length < 2)
        return;
    std::vector<float> image(size_t(frameCount) * size_t(length));
    const auto columnOf = [&](int i) { return image.data() + size_t(i) * size_t(length); };

    if (timeSharpen + freqSharpen == 0.0f) {
        for (int i = 0; i < frameCount; ++i)
            copyFloats(columnOf(i), frames[size_t(i)]->magnitudes().data, bins);
    } else {
        // Rows reach one past the last bin, which the pyramid overwrites.
        for (int i = 0; i < frameCount; ++i)
            zeroFloats(columnOf(i), bins + 1);
        // Taking the maximum makes the result independent of the order in which frames and bins
        // are visited.
        const auto put = [&](int column, int row, float value) {
            float& cell = columnOf(column)[row];
            cell = std::max(cell, value);
        };
        // A shift beyond the tile lands on its edge whatever its size; the
        // bound (and 0 for a factor that makes it NaN) keeps the conversions
        // to int defined.
        const float timeBound = float(frameCount) + 1.0f;
        const float freqBound = float(bins) + 1.0f;
        const auto bounded = [](float shift, float bound) {
            return std::isnan(shift) ? 0.0f : std::clamp(shift, -bound, bound);
        };
        for (int i = 0; i < frameCount; ++i) {
            const ISpectralTextureTransform* frame = frames[size_t(i)];
            const float* magnitudes = frame->magnitudes().data;
            // A null pointer stands for shifts of 0 in the loop below.
            const float* times = timeSharpen > 0.0f && frame->hasTimeShifts() ? frame->timeShifts().data : nullptr;
            const float* freqs = freqSharpen > 0.0f && frame->hasFreqShifts() ? frame->freqShifts().data : nullptr;
            for (int j = 0; j < bins; ++j) {
                const float m = magnitudes[j];
                const float dt = bounded(times ? times[j] * timeSharpen : 0.0f, timeBound);
                const float df = bounded(freqs ? freqs[j] * freqSharpen : 0.0f, freqBound);
                // Rounds to the nearest cell and leaves a remainder from -0.5 to 0.5: dt = 1.3
                // gives ri = 1 and fi = 0.3, so the main column is i + 1 and column i + 2 gets 0.6
                // * m.
                const float ri = std::floor(dt + 0.5f);
                const float rj = std::floor(df + 0.5f);
                const float fi = dt - ri;
                const float fj = df - rj;
                const int c0 = i + int(ri);
                // A remainder of exactly 0 picks the lower neighbour, but with weight 0, which
                // leaves its cell as it was.
                const int c1 = std::clamp(fi > 0.0f ? c0 + 1 : c0 - 1, 0, frameCount - 1);
                const int r0 = j + int(rj);
                // Row `bins` is allowed here; it is the extra row zeroed above.
                const int r1 = std::clamp(fj > 0.0f ? r0 + 1 : r0 - 1, 0, bins);
                const int column = std::clamp(c0, 0, frameCount - 1);
                const int row = std::clamp(r0, 0, bins);
                put(column, row, m);
                put(c1, row, std::fabs(2.0f * fi) * m);
                put(column, r1, std::fabs(2.0f * fj) * m);
                put(c1, r1, std::fabs(4.0f * fi * fj) * m);
            }
        }
    }

    for (int i = 0; i < frameCount; ++i) {
        float* column = columnOf(i);
        buildSpectralPyramid(column, length, false);
        // With supersampling above 1 the tile columns between two frames are not written here.
        convert.projectRows(column, tile + size_t(i) * size_t(supersampling) * size_t(height));
    }
}
