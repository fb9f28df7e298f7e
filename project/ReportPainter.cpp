/*
 * Draws a report from ready texts and the positions ReportLayout computed. paint sets the font and
 * pens, then draws header, picture, legend and history, skipping any section of height 0. The
 * sections share the painter's state, so a pen or font changed in one carries into the next unless
 * it is set again, and the caller gets the painter back changed. The layout must be built from the
 * same content, or texts and frames will not match.
 */
#include "project/ReportPainter.h"

#include "project/ReportContent.h"
#include "project/ReportLayout.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

// Three vertical lines at thirds plus the outer edges, and the top and
// bottom lines, around a section from `top` to `bottom`.
void drawSectionFrame(QPainter& painter, int width, int top, int bottom)
{
    // Sections lie directly against each other, so one's bottom line falls on the next one's top
    // line. At width 900 the vertical lines are at 0, 300, 600 and 900.
    painter.drawLine(0, top, width, top);
    painter.drawLine(0, bottom, width, bottom);
    for (const int x : {0, width / 3, (2 * width) / 3, width})
        painter.drawLine(x, top, x, bottom);
}

void paintHeader(QPainter& painter, const ReportLayout& layout, const ReportContent& content)
{
    const int h0 = layout.headerHeight();
    // The icon fills the header's height of 80 units; the first text column starts at 82, just
    // clear of a square icon.
    if (!content.icon.isNull())
        painter.drawImage(QPoint(0, 0), content.icon.scaledToHeight(h0, Qt::SmoothTransformation));
    const auto field = [&content](int index) {
        return ReportOptions::fieldLabel(index) + QLatin1Char(' ') + content.fields[size_t(index)];
    };
    const auto y = [&layout](float units) { return layout.scaled(units); };
    const int c0 = layout.headerColumn(0);
    const int c1 = layout.headerColumn(1);
    const int c2 = layout.headerColumn(2);
    const int c3 = layout.headerColumn(3);
    // Baselines are 19 units apart: 19, 38, 57 and 76 within the header's 80.
    painter.drawText(c0, y(19), content.title);
    painter.drawText(c0, y(57), field(ReportOptions::Institute));
    painter.drawText(c0, y(76), field(ReportOptions::Physician));
    painter.drawText(c1, y(19), field(ReportOptions::PatientName));
    painter.drawText(c1, y(38), field(ReportOptions::PatientId));
    painter.drawText(c1, y(57), field(ReportOptions::Sex));
    painter.drawText(c1, y(76), field(ReportOptions::Birthday));
    painter.drawText(c2, y(57), field(ReportOptions::Height));
    painter.drawText(c2, y(76), field(ReportOptions::Weight));
    painter.drawText(c3, y(19), field(ReportOptions::RecordDate));
    painter.drawText(c3, y(38), content.sampleRateLine);
    // The comment has its label and its text on separate lines, unlike the other fields, which
    // field() joins with a blank.
    painter.drawText(c3, y(57), ReportOptions::fieldLabel(ReportOptions::Comment));
    painter.drawText(c3, y(76), content.fields[ReportOptions::Comment]);

    const int w = layout.width();
    painter.drawLine(0, 0, w, 0);
    for (const int x : {0, w / 3, (2 * w) / 3, w})
        painter.drawLine(x, 0, x, h0);
    painter.drawLine(0, h0, w, h0);
}

void paintPicture(QPainter& painter, const ReportLayout& layout, const ReportContent& content)
{
    // QRect's right() and bottom() are the last pixels inside, so the + 1 below puts those lines
    // just past the picture: for a width of 900, right() is 899 and the line is at 900.
    const QRect frame(QPoint(0, layout.pictureTop()), content.picture.size());
    painter.drawImage(frame.topLeft(), content.picture);
    painter.drawLine(frame.left(), frame.top(), frame.right() + 1, frame.top());
    painter.drawLine(frame.left(), frame.bottom() + 1, frame.right() + 1, frame.bottom() + 1);
    painter.drawLine(frame.left(), frame.top(), frame.left(), frame.bottom() + 1);
    painter.drawLine(frame.right() + 1, frame.top(), frame.right() + 1, frame.bottom() + 1);
}

void paintLegend(QPainter& painter, const ReportLayout& layout, const ReportContent& content, const QPen& framePen)
{
    for (int row = 0; row < ReportContent::LegendRows; ++row) {
        for (int column = 0; column < ReportContent::LegendColumns; ++column) {
            const QString& text = content.legend[size_t(row)][size_t(column)];
            if (!text.isEmpty())
                painter.drawText(layout.legendColumn(column), layout.legendBaseline(row), text);
        }
    }
    const int w = layout.width();
    const int top = layout.legendTop();
    const float s = layout.scale();
    // Names start every 19 units but their boxes are 22 high, so neighbouring boxes overlap by 3.
    // At width 900 a box begins at 602 and is 298 wide, ending at the right edge.
    for (int i = 0; i < content.layers.size(); ++i) {
        painter.setPen(content.layers.at(i).color);
        const QRect box(layout.offset((2 * w) / 3, 2.0f), int(float(top) + 19.0f * s * float(i)),
                        layout.offset(w / 3, -2.0f), layout.scaled(22.0f));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, content.layers.at(i).name);
    }
    // The loop leaves the pen in the last layer's colour; without this the frame would be drawn in
    // it.
    painter.setPen(framePen);
    drawSectionFrame(painter, w, top, top + layout.legendHeight());
}

void paintHistory(QPainter& painter, const ReportLayout& layout, const ReportContent& content)
{
    const int w = layout.width();
    const int top = layout.historyTop();
    const float s = layout.scale();
    QFont font = painter.font();
    font.setWeight(75);
    painter.setFont(font);
    // The titles take row 0, which ReportLayout keeps free by counting steps from row 1.
    const int titleY = int(17.0f * s + float(top));
    painter.drawText(layout.scaled(2.0f), titleY, QCoreApplication::translate("ProjectTabs", "History"));
    painter.drawText(layout.offset(w / 3, 2.0f), titleY, QCoreApplication::translate("ProjectTabs", "Layer"));
    painter.drawText(layout.offset((2 * w) / 3, 2.0f), titleY, QCoreApplication::translate("ProjectTabs", "Timing"));
    // The heavier weight is for the three titles only; the rows below use 50.
    font.setWeight(50);
    painter.setFont(font);

    const int textWidth = layout.offset(w / 3, -2.0f);
    const int textHeight = layout.scaled(22.0f);
    const int iconSize = layout.scaled(18.0f);
    const auto text = [&](int x, int y, const QString& value) {
        painter.drawText(QRect(x, y, textWidth, textHeight), Qt::AlignLeft | Qt::AlignBottom, value);
    };
    // The second test keeps stepRows() within its bounds if the layout was built for fewer steps.
    for (int i = 0; i < content.steps.size() && i < layout.stepRows().size(); ++i) {
        const ReportContent::Step& step = content.steps.at(i);
        const int row = layout.stepRows().at(i);
        const float rowY = layout.historyRowY(row);
        painter.drawPixmap(layout.scaled(2.0f), int(4.0f * s + rowY),
                           step.icon.pixmap(iconSize, iconSize, QIcon::Normal, QIcon::Off));
        // The icon covers 2 to 20 units from the left, so the name at 22 clears it.
        text(layout.scaled(22.0f), int(rowY), step.name);
        for (int k = 0; k < step.layers.size(); ++k) {
            const ReportContent::StepLayer& layer = step.layers.at(k);
            // The step's first layer shares the line with its name, and the others follow below. A
            // step at row 3 with two layers uses rows 3 and 4, and the layout starts the next at
            // 5.
            const int y = int(float((k + row) * 19) * s + float(top));
            text(layout.offset(w / 3, 2.0f), y, layer.name);
            // The last third is split into ninths of the width: at 900 start, length and end are
            // at 602, 702 and 802.
            text(layout.offset((6 * w) / 9, 2.0f), y, layer.start);
            text(layout.offset((7 * w) / 9, 2.0f), y, layer.length);
            text(layout.offset((8 * w) / 9, 2.0f), y, layer.end);
        }
    }
}

} // namespace

void ReportPainter::paint(QPainter& painter, const ReportLayout& layout, const ReportContent& content)
{
    const float s = layout.scale();
    QFont font = painter.font();
    // A size in pixels follows the report's width, not the device's resolution: 14 at width 900,
    // 28 at 1800. Qt wants a size above 0, and below a width of about 65 the scaled value
    // truncates to 0, hence the minimum.
    font.setPixelSize(qMax(1, layout.scaled(14.0f)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The lines thicken with the report, 1 unit at width 900 and 2 at 1800; the square caps extend
    // past the line ends, which fills the frame's corners.
    const QPen framePen(QBrush(Qt::black), qreal(s), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

    if (layout.headerHeight() > 0) {
        painter.setPen(framePen);
        paintHeader(painter, layout, content);
    }
    if (layout.pictureHeight() > 0)
        paintPicture(painter, layout, content);
    if (layout.legendHeight() > 0)
        paintLegend(painter, layout, content, framePen);
    if (layout.historyHeight() > 0) {
        // Set again because the pen depends on which sections came before; history texts and frame
        // both use it.
        painter.setPen(framePen);
        paintHistory(painter, layout, content);
        drawSectionFrame(painter, layout.width(), layout.historyTop(), layout.historyTop() + layout.historyHeight());
    }
}
