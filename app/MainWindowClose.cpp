#include "app/MainWindow.h"

#include "app/SettingsStore.h"
#include "core/GuardedSettings.h"
#include "project/ProjectTabs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_projectTabs && !m_projectTabs->closeAll()) {
        event->ignore();
        return;
    }
    std::unique_ptr<GuardedSettings> store = SettingsStore::openStore(QCoreApplication::instance());
    const bool maximized = isMaximized();
    // A maximized window keeps the last normal geometry for the next start;
    // a full-screen one stores the rectangle it left, not the screen's.
    const QRect normal = isFullScreen() ? fullScreenLeftRectangle() : QRect(pos(), size());
    if (!maximized && normal.isValid()) {
        store->setValue(QStringLiteral("defaultwindowleft"), normal.x());
        store->setValue(QStringLiteral("defaultwindowtop"), normal.y());
        store->setValue(QStringLiteral("defaultwindowwidth"), normal.width());
        store->setValue(QStringLiteral("defaultwindowheight"), normal.height());
    }
    store->setValue(QStringLiteral("defaultwindowmaximize"), maximized);
    QMainWindowExt::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    QMainWindowExt::dragEnterEvent(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
    QMainWindowExt::dragMoveEvent(event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    const QList<QUrl> urls = event->mimeData()->urls();
    // Files merge only into the project this drop opened: when the first
    // file cannot be opened, the next one opens instead of merging into
    // whatever project was current.
    bool opened = false;
    for (const QUrl& url : urls) {
        const int mode = opened ? 1 : 0;
        const bool done = m_projectHooks.parse && m_projectHooks.parse(url.toLocalFile(), 0, mode, QString(), QString());
        opened = opened || done;
    }
    QMainWindowExt::dropEvent(event);
}
