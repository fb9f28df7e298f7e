#pragma once

#include <QSize>

class QFontMetrics;

// The sizes the channels display gives its parts, all in widget
// (device-independent) pixels. Those that hold text come from the metrics of
// the font the part draws with, so every label fits at any font size and any
// device pixel ratio.
//
// The rulers beside the views and the displacement pad above them share one
// width, so that the time line and the overview bar span exactly the columns
// of the views below them.
namespace DisplayMetrics {

// Rows of a ruler's resize strip: the top rows of a frequency ruler, the
// bottom rows of a power ruler. With the row's splitter handle between the
// two strips they make a grip of about a dozen pixels, and the rest of the
// ruler stays free for dragging its range.
constexpr int ResizeStripRows = 4;

// Where a ruler's tick labels start: after the 5-pixel tick and a pixel.
constexpr int TickLabelLeft = 6;

// The right-hand column of a ruler that holds its unit, its frequency scale
// and the channel's short name: as wide as the widest of those texts.
int rulerSideColumn(const QFontMetrics& metrics);

// The width of every frequency and power ruler and of the displacement pad:
// the tick, the widest tick label the rulers draw (a five-digit frequency
// below zero, as wide as "-0.000" or "-100"), a gap and the side column.
int rulerWidth(const QFontMetrics& metrics);

// The time line: its upper 60 % (the marker band) holds the marker flags and
// a line of tick labels, the rest (the time band) the ticks, the selection
// strip and the transport triangle.
int timeLineHeight(const QFontMetrics& metrics);

// The overview bar: the visible range's rectangle with its grips, the layer
// rows, markers and transport; about a line of text high.
int overviewBarHeight(const QFontMetrics& metrics);

// A widget of `size` in device pixels at `pixelRatio` device pixels per
// widget pixel, each side rounded: the size the views compute their pictures
// at, so that they are as sharp as the screen.
QSize devicePixels(QSize size, double pixelRatio);

} // namespace DisplayMetrics
