#pragma once

// The colour tables behind the colour maps that are not computed (see
// Colormap.h), colour j of n at position j / (n - 1) unless a row carries its
// own position.
namespace ColormapTables {

struct Rgb
{
    double red;
    double green;
    double blue;
};

// A colour with its position in [0, 1] written out.
struct PositionedRgb
{
    double position;
    double red;
    double green;
    double blue;
};

struct Rgb8
{
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

extern const Rgb viridis[256];
extern const Rgb magma[256];
extern const Rgb inferno[256];
extern const Rgb cividis[256];
extern const Rgb parula[64];
extern const PositionedRgb kindlmann[64];
extern const PositionedRgb blackBody[64];
extern const Rgb8 gistHearth[240];

} // namespace ColormapTables
