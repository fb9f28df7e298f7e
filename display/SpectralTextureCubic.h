#pragma once

#include <QRunnable>

class Convert;

// The upsampling runnable of a spectrogram texture thread: fills the tile
// columns of one segment between frame columns by cubic interpolation in
// time (Convert::interpolateColumns with the pass's interpolation factor;
// `mode` -1 first segment, 0 inner segment, 1 last segment, -2 the single
// segment of two frames). `column` points at the segment's first column of
// `height` values. Segments write disjoint columns and read only frame
// columns, so a batch of them runs in parallel. Auto-deleting.
class SpectralTextureCubic final : public QRunnable
{
public:
    SpectralTextureCubic(const Convert* convert, float* column, int height, int mode);

    void run() override;

private:
    const Convert* m_convert;
    float* m_column;
    int m_height;
    int m_mode;
};
