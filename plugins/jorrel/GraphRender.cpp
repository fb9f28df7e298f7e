/*
 * Draws value curves as antialiased lines over a grid. The setters store the curves or bounds and
 * request a repaint; painting then maps values to rows and list positions to columns afresh, so a
 * resize needs no stored pixels to be recomputed. A value without a usable row breaks the line
 * instead of reaching the painter.
 */
#include "plugins/jorrel/GraphRender.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVariant>

#include <cmath>
#include <optional>

namespace {

// The pixel row of a value: the float h - (value - bottom) * h / (top -
// bottom), in single precision, cut toward zero; none where that is not a
// finite number within the range of int.
std::optional<int> rowOf(float value, float bottom, float top, int height)
{
    const float h = float(height);
    // With bottom 0, top 0.5 and height 100, the value 0.25 gives row 50, 0.5 row 0 and 0 row 100.
    // Values outside the bounds give rows outside the widget, so their lines still run in the
    // right direction.
    const float y = h - ((value - bottom) * h) / (top - bottom);
    // Every float from -2^31 up to below 2^31 cuts to an int.
    if (!std::isfinite(y) || y >= 2147483648.0f || y < -2147483648.0f)
        return std::nullopt;
    return int(y);
}

} // namespace

GraphRender::GraphRender(QWidget* parent) : QWidget(parent)
{
}

void GraphRender::setValues(QList<QPair<QColor, QList<float>>> curves, float bottom, float top, bool grid)
{
    m_curves = curves;
    m_bottom = bottom;
    m_top = top;
    m_grid = grid;
    update();
}

void GraphRender::setBottom(float value)
{
    m_bottom = value;
    update();
}

void GraphRender::setTop(float value)
{
    m_top = value;
    update();
}

void GraphRender::clear()
{
    m_curves.clear();
    update();
}

void GraphRender::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(0, 0, w, h, Qt::black);

    QColor grid;
    grid.setNamedColor(QCoreApplication::instance()->property("colorgrid").toString());
    painter.setPen(grid);
    for (int i = 1; i <= 7; ++i) {
        // Counted up from the lower edge: height 80 gives rows 70, 60 and so on to 10.
        const int y = h - (i * h) / 8;
        painter.drawLine(0, y, w, y);
    }
    for (int i = 1; i <= 3; ++i) {
        const int x = (i * w) / 4;
        painter.drawLine(x, 0, x, h);
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const auto& curve : qAsConst(m_curves)) {
        painter.setPen(curve.first);
        const QList<float>& values = curve.second;
        const qint64 n = values.size();
        // A single value makes no segment, and n - 1 would divide by zero below.
        if (n < 2)
            continue;
        // The product is formed in 64 bits. For width 200 and five values, position 2 falls on
        // column 100 and the last on column 200.
        const auto columnOf = [w, n](qint64 j) { return int((j * w) / (n - 1)); };
        std::optional<int> previous = rowOf(values.at(0), m_bottom, m_top, h);
        for (qint64 a = 0; a + 1 < n; ++a) {
            const std::optional<int> next = rowOf(values.at(int(a + 1)), m_bottom, m_top, h);
            if (previous && next)
                painter.drawLine(columnOf(a), *previous, columnOf(a + 1), *next);
            // Carried over even when empty, so one unusable value drops the segments on both sides
            // of it and the line resumes afterwards.
            previous = next;
        }
    }
}
