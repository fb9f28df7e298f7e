/*
 * Runs a frameless main window that does its own edge resizing from hover events. Each hover move
 * is turned into an edge code; with no left button down it sets the cursor and shields the
 * children, and with the button down it starts or continues a resize. The edge being dragged and
 * the buttons of the previous move carry over between moves. Showing the window trims it to the
 * screen's available area.
 */
#include "widgets/QMainWindowExt.h"

#include "widgets/QMenuBarExt.h"

#include <QGuiApplication>
#include <QHoverEvent>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

namespace {

// A prefix test, so variants such as "wayland-egl" count too.
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

Qt::CursorShape cursorForEdge(int edge)
{
    switch (edge) {
    case QMainWindowExt::Top:
    case QMainWindowExt::Bottom:
        return Qt::SizeVerCursor;
    case QMainWindowExt::Left:
    case QMainWindowExt::Right:
        return Qt::SizeHorCursor;
    case QMainWindowExt::Top | QMainWindowExt::Left:
    case QMainWindowExt::Bottom | QMainWindowExt::Right:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::SizeBDiagCursor;
    }
}

// The bits are tested one by one, so a corner code yields both of its edges.
Qt::Edges systemEdges(int edge)
{
    Qt::Edges edges;
    if (edge & QMainWindowExt::Top)
        edges |= Qt::TopEdge;
    if (edge & QMainWindowExt::Bottom)
        edges |= Qt::BottomEdge;
    if (edge & QMainWindowExt::Left)
        edges |= Qt::LeftEdge;
    if (edge & QMainWindowExt::Right)
        edges |= Qt::RightEdge;
    return edges;
}

} // namespace

QMainWindowExt::QMainWindowExt(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags())
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    // setMenuBar takes ownership, so the bar needs no parent here.
    setMenuBar(new QMenuBarExt(nullptr));
    // Hover moves reach the window for pointer moves over any of its children.
    setAttribute(Qt::WA_Hover);
}

bool QMainWindowExt::event(QEvent* event)
{
    if (event->type() == QEvent::HoverMove)
        hoverMove(static_cast<QHoverEvent*>(event)->pos());
    return QMainWindow::event(event);
}

QWidget* QMainWindowExt::innermostChildAt(const QPoint& pos) const
{
    // Unlike childAt, this also finds children made transparent for the mouse
    // while the pointer is near an edge.
    const QWidget* parent = this;
    QWidget* found = nullptr;
    QPoint local = pos;
    for (;;) {
        QWidget* next = nullptr;
        const QObjectList& kids = parent->children();
        // Later siblings are stacked higher, so walking backwards finds the topmost child first.
        for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
            auto* child = qobject_cast<QWidget*>(*it);
            if (child && !child->isWindow() && child->isVisible() && child->geometry().contains(local)) {
                next = child;
                break;
            }
        }
        if (!next)
            return found;
        // Child geometry is relative to its parent, so the point moves into the child's
        // coordinates before the next descent.
        local -= next->pos();
        found = next;
        parent = next;
    }
}

int QMainWindowExt::edgeAt(const QPoint& pos) const
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return NoEdge;
    const int b = m_borderWidth;
    const int x = pos.x();
    const int y = pos.y();
    const int w = width();
    const int h = height();
    int code = NoEdge;
    // Later tests override earlier ones, so the corners must come last: with a border of 5, the
    // point (2, 3) gives Top, then Left, and ends as Top | Left.
    if (y < b)
        code = Top;
    if (h - y < b)
        code = Bottom;
    if (x < b)
        code = Left;
    if (w - x < b)
        code = Right;
    if (y < b && x < b)
        code = Top | Left;
    if (y < b && w - x < b)
        code = Top | Right;
    if (h - y < b && x < b)
        code = Bottom | Left;
    if (h - y < b && w - x < b)
        code = Bottom | Right;
    if (code == Left) {
        // Keep the move handle of a horizontal tool bar at the left edge usable.
        const auto* bar = qobject_cast<QToolBar*>(innermostChildAt(pos));
        if (bar && bar->orientation() == Qt::Horizontal)
            code = NoEdge;
    }
    return code;
}

void QMainWindowExt::hoverMove(const QPoint& pos)
{
    const int code = edgeAt(pos);
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (buttons & Qt::LeftButton) {
        // Only the first move with the left button newly down can start a resize; a drag begun
        // inside the window and carried to an edge does not.
        if (code != NoEdge && !(m_lastButtons & Qt::LeftButton)) {
            QWindow* handle = windowHandle();
            // A Wayland client cannot position its own window, so the compositor runs the resize
            // and m_resizeEdge stays NoEdge, which skips the manual branch below.
            if (onWayland() && handle)
                handle->startSystemResize(systemEdges(code));
            else
                m_resizeEdge = code;
        }
        // Tests the stored edge, not the current code, so the resize goes on when the pointer
        // leaves the border.
        if (m_resizeEdge != NoEdge) {
            const QRect frame = frameGeometry();
            const QPoint global = mapToGlobal(pos);
            int left = frame.left();
            int top = frame.top();
            int right = frame.right();
            int bottom = frame.bottom();
            if (m_resizeEdge & Top)
                top = global.y();
            if (m_resizeEdge & Bottom)
                bottom = global.y();
            if (m_resizeEdge & Left)
                left = global.x();
            if (m_resizeEdge & Right)
                right = global.x();
            // Keeps the right edge in place at the minimum: with a frame from 100 to 499 and a
            // minimum of 300, dragging left to 250 leaves 250 pixels, so left returns to 100.
            if (right - left + 1 < minimumWidth())
                left = frame.left();
            else if (bottom - top + 1 < minimumHeight())
                top = frame.top();
            // Frame coordinates can serve as geometry only because the window is frameless.
            setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
        }
    } else {
        const bool nearEdge = code != NoEdge;
        if (nearEdge)
            setCursor(cursorForEdge(code));
        else
            unsetCursor();
        // Near an edge a press must reach the window itself, not the child under it.
        for (QObject* object : children()) {
            // Rewritten on every move without the left button, so a direct child cannot keep a
            // transparency setting of its own.
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow())
                child->setAttribute(Qt::WA_TransparentForMouseEvents, nearEdge);
        }
        m_resizeEdge = NoEdge;
    }
    m_lastButtons = buttons;
}

void QMainWindowExt::showEvent(QShowEvent* event)
{
    // The window is fitted into the available area of its screen; an area that
    // does not start at the origin is used as it is.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Overlap trims rather than moves: a window 600 high at y 20, on an area starting at y 40,
        // becomes 580 high at y 40. With no overlap the geometry is left alone.
        const QRect fitted = geometry() & area;
        if (!area.contains(geometry()) && !fitted.isEmpty())
            setGeometry(fitted);
    }
    QMainWindow::showEvent(event);
}
