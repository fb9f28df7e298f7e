#include "app/MainWindow.h"

#include "app/LayoutFile.h"
#include "app/StyleSheet.h"
#include "app/WidgetPresets.h"
#include "core/AppProperties.h"
#include "core/SaveFileCommit.h"
#include "widgets/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QSaveFile>
#include <QShowEvent>
#include <QWindow>

namespace {

// The state records of layout files carry this version.
constexpr int LayoutStateVersion = 0;

QString layoutFilter()
{
    return MainWindow::tr("%1 Layout (*.layout)").arg(QCoreApplication::applicationName());
}

// Whether the platform runs in a tablet mode; none of ours reports one.
bool platformInTabletMode()
{
    return false;
}

} // namespace

void MainWindow::loadLayout()
{
    const QString path = Prompt::openFileName(this, tr("Load Layout"), QString(), layoutFilter());
    if (!path.isEmpty())
        loadLayout(path);
}

void MainWindow::loadLayout(QString path)
{
    QByteArray geometry;
    QByteArray state;
    if (!LayoutFile::read(path, &geometry, &state))
        return;
    // A file that is no layout changes nothing: the toolkit checks a state
    // record as it restores it and keeps the arrangement it refuses, so the
    // state goes first, and back when the geometry is refused; once the
    // geometry is in place the state is restored again, for the docks'
    // sizes to fit the restored window.
    const QByteArray previousState = saveState(LayoutStateVersion);
    if (!restoreState(state, LayoutStateVersion))
        return;
    if (!restoreGeometry(geometry)) {
        restoreState(previousState, LayoutStateVersion);
        return;
    }
    restoreState(state, LayoutStateVersion);
}

void MainWindow::saveLayout()
{
    const QString path =
        Prompt::saveFileName(this, tr("Save Layout"), QStringLiteral("default.layout"), layoutFilter());
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray bytes = LayoutFile::join(saveGeometry(), saveState(LayoutStateVersion));
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && commitSaveFile(file);
    if (!saved)
        Prompt::warning(this, tr("Save Layout"), tr("Could not save the layout file."));
}

void MainWindow::applyStyleSheet(bool tablet)
{
    // Setting the same sheet again would only polish every widget again.
    const QString sheet = StyleSheet::fromResources(tablet);
    if (qApp->styleSheet() != sheet) {
        // The toolkit lays a changed sheet over the old one by polishing
        // each widget once for itself and once more for every ancestor,
        // which held the event loop for a quarter of a second; taking the
        // old sheet off first and then setting the new one polishes each
        // widget twice, whatever its depth.
        if (!qApp->styleSheet().isEmpty())
            qApp->setStyleSheet(QString());
        qApp->setStyleSheet(sheet);
    }
    arrangeDocks(tablet);
}

void MainWindow::applyWidgetPresets()
{
    WidgetPresets::apply(this, QCoreApplication::instance());
}

void MainWindow::applyLayoutMode()
{
    const QString mode = appProperty("defaultlayoutmode").toString().toLower();
    const bool tablet = mode == QLatin1String("tablet") || (mode == QLatin1String("auto") && platformInTabletMode());
    (tablet ? m_actions.tablet : m_actions.desktop)->trigger();
}

void MainWindow::toggleFullscreen(bool on)
{
    // The window's own state lags behind its platform window's while the
    // platform's notice is on its way.
    const Qt::WindowStates current = windowHandle() ? windowHandle()->windowStates() : windowState();
    if (on) {
        if (current & Qt::WindowFullScreen)
            return;
        m_fullscreenByAction = true;
        m_maximizedBeforeFullscreen = current & Qt::WindowMaximized;
        if (!m_maximizedBeforeFullscreen)
            setProperty("windowgeometry", geometry());
        setWindowState(current | Qt::WindowFullScreen);
        return;
    }
    const Qt::WindowStates left = current & ~Qt::WindowFullScreen;
    if (!m_fullscreenByAction) {
        setWindowState(left);
        return;
    }
    m_fullscreenByAction = false;
    if (m_maximizedBeforeFullscreen) {
        setWindowState(left | Qt::WindowMaximized);
        return;
    }
    // A platform that left full screen for a maximized window keeps it so.
    setWindowState(left);
    if (!(left & Qt::WindowMaximized))
        setGeometry(property("windowgeometry").toRect());
}

QRect MainWindow::fullScreenLeftRectangle() const
{
    const QRect normal = normalGeometry();
    return normal.isValid() ? normal : property("windowgeometry").toRect();
}

void MainWindow::showEvent(QShowEvent* event)
{
    // A member slot: a unique connection cannot tell two lambdas apart.
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::windowStateChanged, this, &MainWindow::followWindowState, Qt::UniqueConnection);
    QMainWindowExt::showEvent(event);
}

void MainWindow::followWindowState(Qt::WindowState state)
{
    m_actions.fullscreen->setChecked(state & Qt::WindowFullScreen);
}
