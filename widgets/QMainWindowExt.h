#pragma once

#include <QMainWindow>

// Base of the program's main window: frameless, with a QMenuBarExt as its menu
// bar, resized by dragging within borderWidth() pixels of its edges (hover
// tracking over the whole window; on Wayland the compositor resizes), and
// fitted into its screen's available area when shown. GUI thread only.
class QMainWindowExt : public QMainWindow
{
    Q_OBJECT

public:
    // Edge codes: sums of Top 1, Bottom 2, Left 4, Right 8.
    enum Edge : int { NoEdge = 0, Top = 1, Bottom = 2, Left = 4, Right = 8 };

    explicit QMainWindowExt(QWidget* parent = nullptr);

    int borderWidth() const { return m_borderWidth; }
    // The edge being dragged now (0 when none).
    int resizeEdge() const { return m_resizeEdge; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void hoverMove(const QPoint& pos);
    int edgeAt(const QPoint& pos) const;
    QWidget* innermostChildAt(const QPoint& pos) const;

    Qt::MouseButtons m_lastButtons;
    int m_borderWidth = 4;
    int m_resizeEdge = NoEdge;
};
