#pragma once

#include "pluginapi/ArrayTemplate.h"
#include "pluginapi/Complex.h"

// Scratch memory of the display's parallel runnables, one set per thread,
// so that no runnable allocates per item and no two threads share a block.
// Every block is 64-byte aligned, which lets the transform run on it without
// copying into its own scratch. Blocks grow when a larger one is asked for,
// never shrink, and are freed when their thread ends. A block handed out
// stays valid until the same thread asks for the same kind again.
class RunnableScratch
{
public:
    // The calling thread's set, made on its first call.
    static RunnableScratch& forThisThread();

    // The blocks of one short-time frame of samples of type T (float for a
    // real transform, Complex for a complex one):
    // - samples: room for `size` complex samples (2 * size floats) whatever T
    //   is, so a read of either kind fits;
    // - windowed: `length` samples of type T whose first and last
    //   (length - size) / 2 are zero; they are cleared whenever the layout
    //   (size, length) differs from this thread's previous call, and the
    //   caller writes only the `size` samples between them;
    // - three spectra of `binCount` values (plain, time-weighted and
    //   derivative-weighted windows).
    // The float and the Complex kind have blocks of their own.
    template <typename T>
    struct Frame
    {
        float* samples;
        T* windowed;
        Complex* spectrum;
        Complex* timeSpectrum;
        Complex* derivativeSpectrum;
    };
    template <typename T>
    Frame<T> frame(int size, int length, int binCount);

    // `count` floats for building one display column.
    float* column(int count);
    // `count` zeros, which callers must never write.
    const float* zeros(int count);

private:
    template <typename T>
    struct FrameBlocks
    {
        ArrayTemplate<float> samples;
        ArrayTemplate<T> windowed;
        ArrayTemplate<Complex> spectra[3];
        int size = -1;
        int length = -1;
    };
    template <typename T>
    FrameBlocks<T>& blocks();

    FrameBlocks<float> m_realFrame;
    FrameBlocks<Complex> m_complexFrame;
    ArrayTemplate<float> m_column;
    ArrayTemplate<float> m_zeros;
};
