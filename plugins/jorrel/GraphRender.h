#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QWidget>

// A small curve graph: coloured polylines over a fixed grid on black. Each
// curve's values are spread evenly across the width and scaled so that
// `bottom` lies on the lower edge and `top` on the upper one; the colours
// of overlapping curves add up. The grid (7 horizontal and 3 vertical
// lines) takes the colour named by the application property "colorgrid",
// read at every paint. A segment whose end would lie at no finite pixel
// (a value that is not finite, top equal to bottom, or beyond the range of
// int) is left out. No input handling; the owner replaces the curves.
// GUI thread only.
class GraphRender : public QWidget
{
    Q_OBJECT

public:
    explicit GraphRender(QWidget* parent = nullptr);

signals:
    // Declared for the graph's owners; nothing emits them yet.
    void zoomed(float factor);
    void moved(float offset);

public slots:
    // Replaces the curves (drawn in list order) and the bounds; `grid` is
    // kept but the grid is always drawn.
    void setValues(QList<QPair<QColor,QList<float> > > curves, float bottom, float top, bool grid = true);
    void setBottom(float value);
    void setTop(float value);
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPair<QColor, QList<float>>> m_curves;
    float m_bottom = 0.0f;
    float m_top = 0.0f;
    bool m_grid = true;
};
