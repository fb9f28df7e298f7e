/*
 * Maps a colour map's name to an id, the id to gradient stops, and the stops to an image that runs
 * from left to right. The stops come from tables, formulas or short lists written in place, and
 * carry positions from 0 to 1 only; colormapGradient() adds the pixel geometry and can bend the
 * positions by a power. Nothing is kept between calls. An unknown name or id ends in the black to
 * white ramp instead of an error.
 */
#include "display/Colormap.h"

#include "display/ColormapTables.h"

#include <QColor>
#include <QPainter>

#include <cmath>

namespace {

enum : int {
    Parula = -4,
    Cividis = -3,
    GistHearth = -2,
    ExtendedBlackBody = -1,
    Rainbow = 0,
    Viridis = 1,
    CubeHelix9 = 2,
    Kindlmann = 3,
    Gnuplot2 = 4,
    CMRmap = 5,
    Magma = 6,
    Inferno = 7,
    BlackBody = 8,
    Grayscale = 9,
};

// Counts the ids 0 to 9 only. The negative ids can still be reached by name through
// colormapFromName(), so a new map with an id of 10 has to raise this number as well.
constexpr int OfferedCount = 10;

struct NamedMap
{
    int id;
    const char* name;
    const char* word; // null: reached only as the fallback
};

// The words must be in lower case, because colormapFromName() lowers only the text it is given.
// The display names here are free to use capitals.
const NamedMap s_maps[] = {
    {Parula, "Parula", "parula"},
    {Cividis, "Cividis", "cividis"},
    {GistHearth, "GistHearth", "gisthearth"},
    {ExtendedBlackBody, "Extended BlackBody", "extended blackbody"},
    {Rainbow, "Rainbow", "rainbow"},
    {Viridis, "Viridis", "viridis"},
    {CubeHelix9, "CubeHelix9", "cubehelix9"},
    {Kindlmann, "Kindlmann", "kindlmann"},
    {Gnuplot2, "Gnuplot2", "gnuplot2"},
    {CMRmap, "CMRmap", "cmrmap"},
    {Magma, "Magma", "magma"},
    {Inferno, "Inferno", "inferno"},
    {BlackBody, "BlackBody", "blackbody"},
    {Grayscale, "Grayscale", nullptr},
};

double clamped(double component)
{
    // The formulas overshoot the range QColor accepts: Gnuplot2's red is -0.78 at x = 0 and about
    // 2.34 at x = 1, which become 0 and 1.
    return qBound(0.0, component, 1.0);
}

void addStop(QLinearGradient& gradient, double position, double red, double green, double blue)
{
    gradient.setColorAt(position, QColor::fromRgbF(clamped(red), clamped(green), clamped(blue)));
}

void add8BitStops(QLinearGradient& gradient, std::initializer_list<std::pair<double, QColor>> stops)
{
    for (const auto& stop : stops)
        gradient.setColorAt(stop.first, stop.second);
}

// Colour j of n at j / (n - 1), divided in single precision.
template <size_t N>
void addTable(QLinearGradient& gradient, const ColormapTables::Rgb (&table)[N])
{
    // Five colours land at 0, 0.25, 0.5, 0.75 and 1. A table needs at least two entries, since N -
    // 1 is the divisor.
    for (size_t j = 0; j < N; ++j)
        addStop(gradient, float(j) / float(N - 1), table[j].red, table[j].green, table[j].blue);
}

template <size_t N>
void addTable(QLinearGradient& gradient, const ColormapTables::PositionedRgb (&table)[N])
{
    for (const ColormapTables::PositionedRgb& row : table)
        addStop(gradient, row.position, row.red, row.green, row.blue);
}

template <size_t N>
void addTable(QLinearGradient& gradient, const ColormapTables::Rgb8 (&table)[N])
{
    for (size_t j = 0; j < N; ++j)
        gradient.setColorAt(float(j) / float(N - 1), QColor(table[j].red, table[j].green, table[j].blue));
}

// The computed maps sample x = 0, 0.01, 0.02, ... accumulated in single
// precision while x <= 1: 101 stops, the last at 0.9999993, none at 1.
template <typename Formula>
void addComputed(Formula formula)
{
    // The gradient's default pad spread fills the sliver after the last stop with that stop's
    // colour.
    for (float x = 0.0f; x <= 1.0f; x += 0.01f)
        formula(x);
}

void addCubeHelix(QLinearGradient& gradient)
{
    addComputed([&gradient](float x) {
        // A grey ramp x with a colour offset that turns once around as x goes from 0 to 1. Its
        // size a is 0 at both ends, giving black and white there, and peaks at 0.175 for x = 0.5.
        const float angle = 6.28318f * (1.1666666f - x);
        const float a = 1.4f * x * (1.0f - x) / 2.0f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float red = x + a * (-0.14861f * c + 1.78277f * s);
        const float green = x + a * (-0.29227f * c - 0.90649f * s);
        const float blue = x + a * (1.97294f * c);
        addStop(gradient, x, red, green, blue);
    });
}

void addGnuplot2(QLinearGradient& gradient)
{
    addComputed([&gradient](float singleX) {
        const double x = singleX;
        const double red = x / 0.32 - 0.78125;
        const double green = 2.0 * x - 0.84;
        double blue;
        // After clamping, the pieces join without a jump: blue reaches 1 at 0.25, stays there
        // until 0.42, falls to 0 at 0.92 and climbs back to 1 at the end.
        if (x < 0.25)
            blue = 4.0 * x;
        else if (x < 0.92)
            blue = 1.84 - 2.0 * x;
        else
            blue = x / 0.08 - 11.5;
        addStop(gradient, x, red, green, blue);
    });
}

} // namespace

int colormapCount()
{
    return OfferedCount;
}

Colormap colormapFromName(const QString& name)
{
    const QString word = name.toLower();
    for (const NamedMap& map : s_maps) {
        if (map.word && word == QLatin1String(map.word))
            return map.id;
    }
    return Grayscale;
}

QString colormapName(Colormap id)
{
    for (const NamedMap& map : s_maps) {
        if (map.id == id)
            return QString::fromLatin1(map.name);
    }
    // Not a name that can be read back: colormapFromName() turns it into Grayscale.
    return QStringLiteral("None");
}

QLinearGradient colormapStops(Colormap id)
{
    // Start and end points are left at Qt's defaults, so a caller has to set both before painting,
    // as colormapGradient() does.
    QLinearGradient gradient;
    switch (id) {
    case Rainbow:
        add8BitStops(gradient, {{0.0, QColor(0, 0, 96)},
                                {0.125, QColor(0, 0, 255)},
                                {0.375, QColor(0, 255, 255)},
                                {0.625, QColor(255, 255, 0)},
                                {0.875, QColor(255, 128, 96)},
                                {1.0, QColor(255, 0, 0)}});
        break;
    case Viridis:
        addTable(gradient, ColormapTables::viridis);
        break;
    case CubeHelix9:
        addCubeHelix(gradient);
        break;
    case Kindlmann:
        addTable(gradient, ColormapTables::kindlmann);
        break;
    case Gnuplot2:
        addGnuplot2(gradient);
        break;
    case CMRmap:
        addStop(gradient, 0.0, 0.0, 0.0, 0.0);
        addStop(gradient, 0.125, 0.15, 0.15, 0.5);
        addStop(gradient, 0.25, 0.3, 0.15, 0.75);
        addStop(gradient, 0.375, 0.6, 0.2, 0.5);
        addStop(gradient, 0.5, 1.0, 0.25, 0.15);
        addStop(gradient, 0.625, 0.9, 0.5, 0.0);
        addStop(gradient, 0.75, 0.9, 0.75, 0.1);
        addStop(gradient, 0.875, 0.9, 0.9, 0.5);
        addStop(gradient, 1.0, 1.0, 1.0, 1.0);
        break;
    case Magma:
        addTable(gradient, ColormapTables::magma);
        break;
    case Inferno:
        addTable(gradient, ColormapTables::inferno);
        break;
    case BlackBody:
        addTable(gradient, ColormapTables::blackBody);
        break;
    case Parula:
        addTable(gradient, ColormapTables::parula);
        break;
    case Cividis:
        addTable(gradient, ColormapTables::cividis);
        break;
    case GistHearth:
        addTable(gradient, ColormapTables::gistHearth);
        break;
    case ExtendedBlackBody:
        add8BitStops(gradient, {{0.0, QColor(0, 0, 0)},
                                {0.22, QColor(0, 24, 168)},
                                {0.35, QColor(99, 0, 228)},
                                {0.47, QColor(220, 20, 60)},
                                {0.65, QColor(255, 117, 56)},
                                {0.84, QColor(238, 210, 20)},
                                {1.0, QColor(255, 255, 255)}});
        break;
    // Serves Grayscale as well as ids that no case names.
    default:
        add8BitStops(gradient, {{0.0, QColor(Qt::black)}, {1.0, QColor(Qt::white)}});
        break;
    }
    return gradient;
}

QImage colormapGradient(Colormap id, int width, int height, float power)
{
    if (width < 1 || height < 1)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    QLinearGradient gradient = colormapStops(id);

    // A power of 1 would change nothing. Zero, negative, infinite and NaN powers give no usable
    // positions and are ignored, leaving the plain map.
    if (power != 1.0f && power > 0.0f && std::isfinite(power)) {
        // The map is sampled at 256 colours, which then move to their new
        // positions.
        constexpr int Samples = 256;
        QImage samples(Samples, 1, QImage::Format_ARGB32);
        gradient.setStart(0.0, 0.0);
        gradient.setFinalStop(Samples, 0.0);
        // The temporary painter ends with this statement, so the samples are finished before
        // pixelColor() reads them.
        QPainter(&samples).fillRect(samples.rect(), QBrush(gradient));
        QLinearGradient moved;
        // With power 2, sample 128 moves from 0.5 to 0.25, so the map's upper half spreads over
        // three quarters of the width. A power below 1 stretches the lower part instead.
        for (int i = 0; i < Samples; ++i)
            moved.setColorAt(std::pow(float(i) / float(Samples), power), samples.pixelColor(i, 0));
        gradient = moved;
    }

    // Needed in both cases: the moved gradient is a new object without geometry of its own, and
    // the plain one has not been given the image's width yet.
    gradient.setStart(0.0, 0.0);
    gradient.setFinalStop(width, 0.0);
    QPainter(&image).fillRect(image.rect(), QBrush(gradient));
    return image;
}
