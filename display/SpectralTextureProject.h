#pragma once

#include <QRunnable>

class Convert;
class ISpectralTextureTransform;
class Transform;

// The column runnable of a spectrogram texture thread: turns one cached frame
// into one tile column of the rows that the pass's Convert has prepared
// (setProjection), sharpened with the reassignment shifts of the frame and of
// its neighbour when the pass's factors ask for it.
//
// `distance` is the neighbour's offset in samples (+step, or -step when the
// neighbour is the frame before); `neighbour` may be null, and then reads as
// zero shifts, as does every shift array whose factor is 0 or less. The
// frames, the Convert, the transform and the factors are read only and
// belong to the thread; `output` receives the Convert's row count of values
// and is written by this runnable alone. Auto-deleting.
class SpectralTextureProject final : public QRunnable
{
public:
    SpectralTextureProject(const Transform* transform, float distance, const float* timeSharpen,
                           const float* freqSharpen, const ISpectralTextureTransform* frame,
                           const ISpectralTextureTransform* neighbour, const Convert* convert, float* output);

    void run() override;

    // Whether columns are sharpened at these factors, and so read their
    // neighbour's shifts.
    static bool sharpens(float timeSharpen, float freqSharpen) { return timeSharpen + freqSharpen > 0.0f; }

private:
    const Transform* m_transform;
    float m_distance;
    const float* m_timeSharpen;
    const float* m_freqSharpen;
    const ISpectralTextureTransform* m_frame;
    const ISpectralTextureTransform* m_neighbour;
    const Convert* m_convert;
    float* m_output;
};
