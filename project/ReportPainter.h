#pragma once

class QPainter;
class ReportLayout;
struct ReportContent;

// Paints a report: the header, the display's picture, the legend and the
// history, each where its layout puts it (a section without height is not
// painted). Texts are black but the legend's layer names, which take their
// layers' colours; frame lines are black, solid, s wide. The painter's
// default font at a pixel size of int(14 s).
class ReportPainter
{
public:
    static void paint(QPainter& painter, const ReportLayout& layout, const ReportContent& content);

private:
    ReportPainter() = delete;
};
