/*
 * Turns the visible frequency range into one source position per texture row and leaves row
 * filling and time interpolation to DisplayProjection. setProjection spaces the rows evenly in
 * warped coordinates, then unwarps each one to a bin position. The scale and filtering are read
 * only there, so changing them has no effect until it runs again.
 */
#include "core/Convert.h"

#include "pluginapi/SamplingFormat.h"
#include "core/TransformSettings.h"

#include <vector>

void Convert::setProjection(const Area& visible, QSize size, bool levels, const QPointF* offsets,
                            QPair<float, float> scales)
{
    const int height = size.height();
    if (!isFormatUsable() || !isTransformUsable() || height <= 0 || m_transform->length() < 2) {
        m_projection.clearRows();
        return;
    }

    const double rate = m_format->sampleRate;
    const double nyquist = rate / 2.0;
    const int m = m_transform->length();
    const int half = m / 2;
    const int sampleType = m_format->sampleType == SamplingFormat::Complex ? 2 : 1;
    const int levelLength = half * sampleType;
    // Index of the slot for the top bin: with m = 8 and real samples, 4 bins plus levels of 2 and
    // 1 fill 0 to 6, leaving 7.
    const int last = m * sampleType - 1;

    // The display coordinates are kept in float as the texture rows are.
    const float bottom = float(warpFrequency(visible.frequency) / nyquist) * float(half);
    const float top = float(warpFrequency(visible.frequency + visible.frequencyLength) / nyquist) * float(half);
    const float offset = float((offsets ? offsets->y() : 0.0) / nyquist) * float(half);
    const float step = (top - bottom) / float(height);
    const double factor = scales.second;

    std::vector<double> positions(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) {
        const float coordinate = bottom + float(r) * step;
        // Bins become hertz for the unwarping and bins again after it, because the offset is
        // already in bins.
        double p = (unwarpFrequency(double(coordinate) * rate / m) * m / rate - double(offset)) / factor;
        // Complex columns start with the negative frequencies, so 0 Hz lies at bin half.
        if (sampleType == 2)
            p += half;
        positions[size_t(r)] = p;
    }
    m_projection.setRows(positions, levelLength, last, levels, m_filtering);
}

void Convert::projectRows(const float* column, float* rows) const
{
    m_projection.projectRows(column, rows);
}

void Convert::setInterpolationFactor(int factor)
{
    m_projection.setInterpolationFactor(factor);
}

void Convert::interpolateColumns(float* block, int n, int mode) const
{
    m_projection.interpolateColumns(block, n, mode);
}

void Convert::interpolateVectors(QVector4D* block, int mode) const
{
    m_projection.interpolateVectors(block, mode);
}
