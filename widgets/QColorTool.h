#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

// A frameless popup with a row of nine colour buttons (hues 0, 40, ... 320,
// full saturation and value). Clicking one emits colorPicked and closes the
// popup; clicking outside closes it without a signal.
//
// It also deals the colours of new layers: nextColor() walks the same nine
// hues with a stride of two, starting at green (120, 200, 280, 0, 80, ...),
// from one counter shared by the whole program; resetColorCycle() restarts
// it. GUI thread only.
class QColorTool : public QWidget
{
    Q_OBJECT

public:
    explicit QColorTool(QWidget* parent = nullptr);

    static QColor nextColor();
    static void resetColorCycle();

public slots:
    // Takes the size of rect, moves to its top-left corner and shows.
    void showAt(QRect rect);

signals:
    void colorPicked(QColor color);
};
