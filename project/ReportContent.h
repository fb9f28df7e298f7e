#pragma once

#include "project/ReportOptions.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include <array>

class QPixmap;
struct ProjectState;

// Everything a report shows, as texts and pictures ready to be painted:
// built from a project (fromProject) and the captured display
// (preparePicture), painted by ReportPainter.
struct ReportContent
{
    static constexpr int LegendRows = 4;
    static constexpr int LegendColumns = 7;

    struct LegendLayer
    {
        QString name;
        QColor color;
    };
    struct StepLayer
    {
        QString name;
        QString start;
        QString length;
        QString end;
    };
    struct Step
    {
        QIcon icon;
        QString name;
        QList<StepLayer> layers;
    };

    QImage picture;  // the display, processed; null without the screenshot
    QImage icon;     // the application's icon
    QString title;   // application name, a blank, its version
    std::array<QString, ReportOptions::FieldCount> fields;
    QString sampleRateLine;
    // The legend's texts by row and column (see ReportLayout::legendColumn);
    // empty cells draw nothing.
    std::array<std::array<QString, LegendColumns>, LegendRows> legend;
    QList<LegendLayer> layers; // the audible layers
    QList<Step> steps;         // the history up to the current row

    // The legend, the audible layers (the direct children of "Project":
    // the solo ones when any is, else the enabled ones), the history steps
    // up to the current row (a step's layers in tree order, any no longer
    // in the tree after them by name) and the sample-rate line, in the
    // project's units with linear filtering.
    static ReportContent fromProject(const ProjectState& state);

    // The captured display read as unpremultiplied colours: with
    // `whiteBackground` each pixel takes lightness 1 minus its own (same
    // hue and saturation), else it only becomes opaque; then scaled
    // smoothly to `width` (keeping the aspect) when that is above 0 and
    // differs. Pixel ratio 1.
    static QImage preparePicture(const QPixmap& capture, bool whiteBackground, int width);
};
