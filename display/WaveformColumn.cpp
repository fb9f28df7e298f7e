#include "display/WaveformColumn.h"

#include "core/VectorKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

bool isFinite(float value)
{
    return std::isfinite(value);
}

// The slow road, taken only when the vector kernels met a value that is
// not finite: they keep a leading NaN and pass infinities on.
QVector4D finiteTexel(const float* samples, int count, bool complex)
{
    const int parts = complex ? 2 : 1;
    float lo[2] = {FLT_MAX, FLT_MAX};
    float hi[2] = {-FLT_MAX, -FLT_MAX};
    for (int i = 0; i < count; ++i) {
        for (int part = 0; part < parts; ++part) {
            const float value = samples[i * parts + part];
            if (!isFinite(value))
                continue;
            lo[part] = std::min(lo[part], value);
            hi[part] = std::max(hi[part], value);
        }
    }
    for (int part = 0; part < 2; ++part) {
        if (lo[part] > hi[part])
            lo[part] = hi[part] = 0.0f;
    }
    if (!complex)
        return QVector4D(lo[0], hi[0], 0.0f, 0.0f);
    return QVector4D(lo[0], hi[0], lo[1], hi[1]);
}

} // namespace

QVector4D waveformColumnTexel(const float* samples, int count, bool complex)
{
    return waveformColumnTexel(samples, complex ? 2 : 1, count, complex, nullptr);
}

QVector4D waveformColumnTexel(const float* samples, qint64 stride, int count, bool complex, float* scratch)
{
    if (count <= 0)
        return QVector4D();
    const int parts = complex ? 2 : 1;
    // The slow road reads the samples one after the other.
    const auto dense = [&]() -> const float* {
        if (stride == parts)
            return samples;
        for (int i = 0; i < count; ++i) {
            for (int part = 0; part < parts; ++part)
                scratch[i * parts + part] = samples[i * stride + part];
        }
        return scratch;
    };
    if (!complex) {
        const QVector2D range = minMaxStrided(samples, stride, count);
        if (isFinite(range.x()) && isFinite(range.y()))
            return QVector4D(range.x(), range.y(), 0.0f, 0.0f);
        return finiteTexel(dense(), count, false);
    }
    float out[4];
    pairMinMaxStrided(out, samples, stride, count);
    // A part whose values were all NaN is left at +-FLT_MAX by the kernel.
    const bool finite = std::all_of(out, out + 4, [](float v) { return isFinite(v) && std::fabs(v) < FLT_MAX; });
    if (finite)
        return QVector4D(out[0], out[1], out[2], out[3]);
    return finiteTexel(dense(), count, true);
}
