#include "display/DisplayMetrics.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <initializer_list>

namespace DisplayMetrics {

namespace {

// The advance of the widest of `texts`: each is measured, since which one is
// widest depends on the font.
int widest(const QFontMetrics& metrics, std::initializer_list<const char*> texts)
{
    int width = 0;
    for (const char* text : texts)
        width = std::max(width, metrics.horizontalAdvance(QString::fromLatin1(text)));
    return width;
}

// Space between a tick label and the side column.
constexpr int LabelGap = 4;
// The sizes the rulers' paint code was laid out for, kept as the least ones.
constexpr int MinimumSideColumn = 30;
constexpr int MinimumTimeLineHeight = 32;
constexpr int MinimumOverviewBarHeight = 16;

} // namespace

int rulerSideColumn(const QFontMetrics& metrics)
{
    // The longest unit suffix, scale name and channel short names.
    const int side = widest(metrics, {"norm", "oct", "mel", "brk", "erb", "TFR", "V3R"});
    return std::max(MinimumSideColumn, side + 1);
}

int rulerWidth(const QFontMetrics& metrics)
{
    const int label = widest(metrics, {"-00000", "-0.000", "-100"});
    return TickLabelLeft + label + LabelGap + rulerSideColumn(metrics);
}

int timeLineHeight(const QFontMetrics& metrics)
{
    // The marker band (60 %) takes a line of labels over the 14-pixel flags'
    // tips; the time band under it the 8-pixel transport triangle and more.
    return std::max(MinimumTimeLineHeight, 2 * metrics.height() + 4);
}

int overviewBarHeight(const QFontMetrics& metrics)
{
    return std::max(MinimumOverviewBarHeight, metrics.height() + 4);
}

QSize devicePixels(QSize size, double pixelRatio)
{
    return QSize(qRound(size.width() * pixelRatio), qRound(size.height() * pixelRatio));
}

} // namespace DisplayMetrics
