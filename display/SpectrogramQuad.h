#pragma once

#include "pluginapi/Area.h"

#include <QSize>
#include <QVector2D>
#include <QVector4D>

#include <array>
#include <vector>

// The geometry of one layer's quad in the spectrogram pass, and the taps of
// the 3-D displacement effect, in the pass's coordinates: x in samples from
// the visible time, y in the warped frequency of the frequency scale;
// texture coordinates (s along time, t along frequency) from 0 to 1 over
// the tile.
//
// With displacement taps, tap i of n reads the tile i / n of the way along
// the displacement, and contributes only magnitudes whose level lies in
// [i / n, (i + 1) / n) of the dB range (capped at the top of it), so louder
// parts of the picture stand out further. The quad is then stretched
// towards the displacement so the displaced picture has room; the tile
// texture's border (0) fills the stretched part.
struct SpectrogramQuad
{
    // Bottom left, bottom right, top right, top left.
    std::array<QVector2D, 4> positions;
    std::array<QVector2D, 4> texcoords;
    // Empty without taps; else tapCount() entries (x and y offsets in
    // texture units, lowest and highest magnitude of the tap's level band).
    std::vector<QVector4D> taps;

    // The displacement d = max(|x|, |y|) pixels, rounded with halves going
    // up, buckets the taps: 0 below 1, 64 up to 64, 128 above.
    static int tapCount(QVector2D displacement);

    // The magnitude whose level is `level` (0 to 1) in the dB range, with
    // the gamma the shaders apply: 2^(((high - low) level^gamma + low) / 6).
    static float levelMagnitude(float level, float lowdB, float highdB, float gamma);

    // The quad of a tile covering `tile`, shown in `visible` (both warped
    // areas) on a view of `viewSize` pixels. A view or tile without extent
    // gets no stretch and taps without offsets.
    static SpectrogramQuad make(const Area& visible, const Area& tile, QSize viewSize, QVector2D displacement,
                                float lowdB, float highdB, float gamma);
};
