#pragma once

#include <QMenuBar>
#include <QMetaObject>
#include <QVector2D>

class QToolButton;

// The menu bar of the frameless main window. Its top-right corner holds the
// window buttons ("winmin", "winmax" for maximise and restore, "winclose");
// dragging its empty part moves the window, releasing such a drag in the top
// two pixel rows of the screen space maximises it, and a double-click toggles
// maximised and normal. On Wayland the move is handed to the compositor.
// GUI thread only.
class QMenuBarExt : public QMenuBar
{
    Q_OBJECT

public:
    explicit QMenuBarExt(QWidget* parent = nullptr);

    QToolButton* minimizeButton() const { return m_minimize; }
    QToolButton* maximizeButton() const { return m_maximize; }
    QToolButton* restoreButton() const { return m_restore; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateButtons(Qt::WindowStates states);

    QWidget* m_corner = nullptr;
    QToolButton* m_minimize = nullptr;
    QToolButton* m_maximize = nullptr;
    QToolButton* m_restore = nullptr;
    QToolButton* m_close = nullptr;
    // Press position as fractions of the window's size; null when no drag is under way.
    QVector2D m_pressAnchor;
    QMetaObject::Connection m_stateConnection;
};
