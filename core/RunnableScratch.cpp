/*
 * Keeps one set of grow-only blocks per thread. frame() selects the real or complex set through
 * blocks<T>(), sizes it with atLeast() and records the layout it last prepared.
 */
#include "core/RunnableScratch.h"

#include "core/VectorKernels.h"

#include <algorithm>

namespace {

template <typename T>
T* atLeast(ArrayTemplate<T>& block, int count)
{
    if (block.count < count)
        block.resize(count);
    return block.data;
}

void zeroSamples(float* samples, int count) { zeroFloats(samples, count); }
void zeroSamples(Complex* samples, int count) { zeroComplex(samples, count); }

} // namespace

RunnableScratch& RunnableScratch::forThisThread()
{
    thread_local RunnableScratch scratch;
    return scratch;
}

template <>
RunnableScratch::FrameBlocks<float>& RunnableScratch::blocks<float>()
{
    return m_realFrame;
}

template <>
RunnableScratch::FrameBlocks<Complex>& RunnableScratch::blocks<Complex>()
{
    return m_complexFrame;
}

template <typename T>
RunnableScratch::Frame<T> RunnableScratch::frame(int size, int length, int binCount)
{
    FrameBlocks<T>& frame = blocks<T>();
    float* samples = atLeast(frame.samples, 2 * std::max(size, 0));
    T* windowed = atLeast(frame.windowed, length);
    // Only the centre is written per frame; the zero padding around it is
    // laid down once per layout.
    if (frame.size != size || frame.length != length) {
        // A block that had to grow means a length above the recorded one, so fresh memory always
        // gets cleared here. With size 400 and length 1024, the caller fills samples 312 to 711
        // and the rest stay zero.
        zeroSamples(windowed, length);
        frame.size = size;
        frame.length = length;
    }
    return {samples, windowed, atLeast(frame.spectra[0], binCount), atLeast(frame.spectra[1], binCount),
            atLeast(frame.spectra[2], binCount)};
}

// The template body is visible only here, so callers elsewhere link against these two
// instantiations.
template RunnableScratch::Frame<float> RunnableScratch::frame<float>(int, int, int);
template RunnableScratch::Frame<Complex> RunnableScratch::frame<Complex>(int, int, int);

float* RunnableScratch::column(int count)
{
    return atLeast(m_column, count);
}

const float* RunnableScratch::zeros(int count)
{
    if (m_zeros.count < count) {
        m_zeros.resize(count);
        // The whole block is cleared after growth, so nothing depends on what resize() leaves in
        // it.
        zeroFloats(m_zeros.data, m_zeros.count);
    }
    return m_zeros.data;
}
