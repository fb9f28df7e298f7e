#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QString>

// The colour maps that colour normalised display values (0 to 1).
//
// Ten maps are offered, ids 0 to colormapCount() - 1: 0 "Rainbow",
// 1 "Viridis", 2 "CubeHelix9", 3 "Kindlmann", 4 "Gnuplot2", 5 "CMRmap",
// 6 "Magma", 7 "Inferno", 8 "BlackBody", 9 "Grayscale". Four more have
// names and stops but are not offered: -4 "Parula", -3 "Cividis",
// -2 "GistHearth", -1 "Extended BlackBody". Any other id is named "None" and
// has the stops of Grayscale. Names are not translated.
//
// Stateless; any thread (the images need a QGuiApplication's font-free
// painting only).
using Colormap = int;

// The number of offered maps: 10.
int colormapCount();

// The id of a map's name, compared without regard to case with each map's
// name word ("rainbow" ... "blackbody", "parula", "cividis", "gisthearth",
// "extended blackbody"); any other word, "Grayscale" and "" included, gives
// 9 (Grayscale).
Colormap colormapFromName(const QString& name);

// The display name of a map; "None" for an id without one.
QString colormapName(Colormap id);

// A gradient holding the map's stops (positions in [0, 1], opaque colours),
// its start and final points left at their defaults for the caller to set.
// The computed maps have 101 stops from 0 to just below 1, none at 1.
QLinearGradient colormapStops(Colormap id);

// A width x height ARGB32 image painted with the map from 0 at the left to 1
// at the right, every row alike. Power 1 paints the map's own stops; another
// positive power moves stop position p to p^power, sampled at 256 colours
// (below 1 the colours move right, above 1 left). A power that is not
// positive paints as 1. A width or height below 1 gives a null image.
QImage colormapGradient(Colormap id, int width, int height, float power);
