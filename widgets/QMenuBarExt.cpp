/*
 * Replaces the title bar of a frameless window: mouse events on the bar's empty part and clicks on
 * its corner buttons become state changes or moves of window(). A press stores m_pressAnchor,
 * moves place the window by it, and a release clears it; a null anchor leaves moves to the
 * ordinary menu bar. The buttons only request a state, and the native window's change signal,
 * connected on show, then swaps maximise and restore.
 */
#include "widgets/QMenuBarExt.h"
#include "pluginapi/Rounding.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace {

bool onWayland()
{
    // A prefix test, because the platform may also be named with a suffix, as in "wayland-egl".
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

constexpr Qt::WindowStates kLargeStates = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

QMenuBarExt::QMenuBarExt(QWidget* parent)
    : QMenuBar(parent)
{
    m_corner = new QWidget(this);
    auto* layout = new QHBoxLayout(m_corner);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto makeButton = [this](const char* name, const char* icon) {
        auto* button = new QToolButton(m_corner);
        button->setObjectName(QLatin1String(name));
        button->setIcon(QIcon(QLatin1String(icon)));
        return button;
    };
    m_minimize = makeButton("winmin", ":/stylesheets/black/minimize.png");
    m_maximize = makeButton("winmax", ":/stylesheets/black/maximize.png");
    m_restore = makeButton("winmax", ":/stylesheets/black/reduce.png");
    m_close = makeButton("winclose", ":/stylesheets/black/close.png");
    // Maximise and restore share one place in the corner; until showEvent() reads the real state,
    // the window counts as normal.
    m_restore->hide();

    // Adding the flag keeps the others, so a maximised window is still marked maximised while it
    // is minimised.
    connect(m_minimize, &QToolButton::clicked, this,
            [this] { window()->setWindowState(window()->windowState() | Qt::WindowMinimized); });
    connect(m_maximize, &QToolButton::clicked, this,
            [this] { window()->setWindowState(window()->windowState() | Qt::WindowMaximized); });
    connect(m_restore, &QToolButton::clicked, this,
            [this] { window()->setWindowState(window()->windowState() & ~kLargeStates); });
    connect(m_close, &QToolButton::clicked, this, [this] { window()->close(); });

    layout->addWidget(m_minimize);
    layout->addWidget(m_restore);
    layout->addWidget(m_maximize);
    layout->addWidget(m_close);
    setCornerWidget(m_corner, Qt::TopRightCorner);
}

void QMenuBarExt::updateButtons(Qt::WindowStates states)
{
    // Full screen counts as large too, so the restore button is the way out of both states.
    const bool large = states & kLargeStates;
    m_restore->setVisible(large);
    m_maximize->setVisible(!large);
}

void QMenuBarExt::showEvent(QShowEvent* event)
{
    // The native handle may not exist when the bar is constructed, so the connection waits for a
    // show. Dropping the previous connection keeps repeated shows from stacking up, and the direct
    // call picks up a state set before this one.
    if (QWindow* handle = window()->windowHandle()) {
        disconnect(m_stateConnection);
        m_stateConnection = connect(handle, &QWindow::windowStateChanged, this,
                                    [this](Qt::WindowState state) { updateButtons(state); });
        updateButtons(window()->windowState());
    }
    QMenuBar::showEvent(event);
}

void QMenuBarExt::mousePressEvent(QMouseEvent* event)
{
    // The anchor is a fraction, not pixels, so that it survives a change of window size during the
    // drag. A press at x = 400 in a window 1600 wide stores 0.25; once restored to 800 wide, the
    // window's left edge goes 200 pixels left of the pointer. A press on a menu title stores null,
    // which leaves the drag to the menu.
    const QWidget* win = window();
    if (actionAt(event->pos()) || win->width() <= 0 || win->height() <= 0)
        m_pressAnchor = QVector2D();
    else
        m_pressAnchor = QVector2D(float(event->pos().x()) / float(win->width()),
                                  float(event->pos().y()) / float(win->height()));
    QMenuBar::mousePressEvent(event);
}

void QMenuBarExt::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_pressAnchor.isNull()) {
        QMenuBar::mouseMoveEvent(event);
        return;
    }
    event->accept();
    QWidget* win = window();
    // A large window is only restored by this move event; the next one positions it, using the
    // size it has by then.
    if (win->windowState() & kLargeStates) {
        win->setWindowState(win->windowState() & ~kLargeStates);
        return;
    }
    if (onWayland()) {
        // Wayland clients cannot place their windows; the compositor takes the drag over.
        if (QWindow* handle = win->windowHandle())
            handle->startSystemMove();
        // With the anchor cleared, further moves go to the base class and a release near the
        // screen top does not maximise.
        m_pressAnchor = QVector2D();
        return;
    }
    win->move(event->globalPos().x() - roundHalfUpToInt(win->width() * double(m_pressAnchor.x())),
              event->globalPos().y() - roundHalfUpToInt(win->height() * double(m_pressAnchor.y())));
}

void QMenuBarExt::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the end of a window drag maximises: a click on a menu title of a
    // window that touches the top of the screen must not.
    if (!m_pressAnchor.isNull() && event->globalPos().y() < 2)
        window()->setWindowState(window()->windowState() | Qt::WindowMaximized);
    m_pressAnchor = QVector2D();
    QMenuBar::mouseReleaseEvent(event);
}

void QMenuBarExt::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget* win = window();
    if (win->windowState() & kLargeStates)
        win->setWindowState(win->windowState() & ~kLargeStates);
    else
        win->setWindowState(win->windowState() | Qt::WindowMaximized);
    // QWidget's default handler calls mousePressEvent(), so the anchor is taken again after the
    // state change.
    QWidget::mouseDoubleClickEvent(event);
}
