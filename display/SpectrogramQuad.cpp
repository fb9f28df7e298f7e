/*
 * Turns a tile's warped area into the vertices, texture coordinates and displacement taps of one
 * quad. make() lays out the plain quad and returns it at once when tapCount() gives 0. Otherwise
 * it fills the taps, with level bands from levelMagnitude(), and then moves one side of the quad
 * per axis. The functions share no state.
 */
#include "display/SpectrogramQuad.h"

#include <algorithm>
#include <cmath>

int SpectrogramQuad::tapCount(QVector2D displacement)
{
    const float largest = std::max(std::fabs(displacement.x()), std::fabs(displacement.y()));
    const float d = std::floor(largest + 0.5f);
    // Written as a negation so that a NaN d also gives 0. A displacement of 0.5 rounds to 1 and
    // takes 64 taps; 64.5 rounds to 65 and takes 128.
    if (!(d >= 1.0f))
        return 0;
    return d <= 64.0f ? 64 : 128;
}

float SpectrogramQuad::levelMagnitude(float level, float lowdB, float highdB, float gamma)
{
    // With bounds of -60 and 0 dB and gamma 1, level 0.5 is -30 dB, which gives 2^-5 = 0.03125.
    const float dB = (highdB - lowdB) * std::pow(level, gamma) + lowdB;
    return float(std::pow(2.0, double(dB / 6.0f)));
}

SpectrogramQuad SpectrogramQuad::make(const Area& visible, const Area& tile, QSize viewSize, QVector2D displacement,
                                      float lowdB, float highdB, float gamma)
{
    SpectrogramQuad quad;
    const float x0 = float(tile.time - visible.time);
    const float x1 = float(tile.time - visible.time + tile.timeLength);
    const float y0 = float(tile.frequency);
    const float y1 = float(tile.frequency + tile.frequencyLength);
    quad.positions = {QVector2D(x0, y0), QVector2D(x1, y0), QVector2D(x1, y1), QVector2D(x0, y1)};
    quad.texcoords = {QVector2D(0, 0), QVector2D(1, 0), QVector2D(1, 1), QVector2D(0, 1)};

    const int n = tapCount(displacement);
    if (n == 0)
        return quad;

    // One view pixel in tile texture units.
    const bool extent = viewSize.width() > 0 && viewSize.height() > 0 && tile.timeLength > 0.0
                        && tile.frequencyLength > 0.0;
    // If 1000 visible samples span 500 pixels, a pixel is 2 samples, or 0.005 of a 400-sample
    // tile.
    const double ex = extent ? visible.timeLength / viewSize.width() / tile.timeLength : 0.0;
    const double ey = extent ? visible.frequencyLength / viewSize.height() / tile.frequencyLength : 0.0;
    quad.taps.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // The upper bound of tap i is computed just like the lower bound of tap i + 1, so
        // neighbouring bands meet without a gap.
        const float part = float(i) / float(n);
        quad.taps[size_t(i)] = QVector4D(float(displacement.x() * ex * part), float(displacement.y() * ey * part),
                                         levelMagnitude(part, lowdB, highdB, gamma),
                                         levelMagnitude(float(i + 1) / float(n), lowdB, highdB, gamma));
    }

    const float hx = float(displacement.x() * ex);
    // Position and texture coordinate grow by the same share of the tile, so the picture keeps its
    // scale: 10 pixels at ex = 0.005 give hx = 0.05, or 20 samples of a 400-sample tile.
    const float px = float(hx * tile.timeLength);
    const float hy = float(displacement.y() * ey);
    const float py = float(hy * tile.frequencyLength);
    // Right corners 1 and 2 or left corners 0 and 3; top 2 and 3 or bottom 0 and 1.
    const auto stretch = [](float& a, float& b, float by) {
        a += by;
        b += by;
    };
    if (px > 0.0f)
        stretch(quad.positions[1][0], quad.positions[2][0], px);
    else
        stretch(quad.positions[0][0], quad.positions[3][0], px);
    if (hx > 0.0f)
        stretch(quad.texcoords[1][0], quad.texcoords[2][0], hx);
    else
        stretch(quad.texcoords[0][0], quad.texcoords[3][0], hx);
    if (py > 0.0f)
        stretch(quad.positions[2][1], quad.positions[3][1], py);
    else
        stretch(quad.positions[0][1], quad.positions[1][1], py);
    if (hy > 0.0f)
        stretch(quad.texcoords[2][1], quad.texcoords[3][1], hy);
    else
        stretch(quad.texcoords[0][1], quad.texcoords[1][1], hy);
    return quad;
}
