#include "app/MainWindow.h"

#include "app/Logging.h"
#include "app/PluginUtilities.h"
#include "core/AppProperties.h"
#include "core/FileListing.h"
#include "engine/DataManager.h"

#include "pluginapi/IDevicePlugin.h"
#include "pluginapi/IFilePlugin.h"
#include "pluginapi/IProcessPlugin.h"
#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>
#include <QSet>

#include <memory>

namespace {

const char* const Casted = "casted";

// Plug-in libraries carry the platform's suffix; nothing else is probed.
const QString LibraryEnding = QStringLiteral(".so");

// Each probe maps the file and reads its metadata, so a folder of junk must
// not cost a probe per file; and a cut in one kind's folder (or in the rest
// of the plug-in folder) never drops the plug-ins of another kind.
FileListingLimits pluginListing()
{
    FileListingLimits limits;
    limits.maxEntries = 20000;
    limits.maxFiles = 256;
    limits.fileEnding = LibraryEnding;
    limits.ownBudgets = QStringList{QStringLiteral("Devices"), QStringLiteral("Files"), QStringLiteral("Process"),
                                    QStringLiteral("Tools")};
    return limits;
}

// A path inside the folder, both canonical: a link that leads out of the
// plug-in folder never brings a library of elsewhere into the program.
bool liesInside(const QString& canonicalPath, const QString& canonicalFolder)
{
    return !canonicalPath.isEmpty() && canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// An "include" setting's entries: a map of its attributes and its text.
QString settingEntry(const QVariant& setting, const char* key)
{
    if (setting.type() == QVariant::Map)
        return setting.toMap().value(QLatin1String(key)).toString();
    return setting.toHash().value(QLatin1String(key)).toString();
}

} // namespace

void MainWindow::loadPlugins()
{
    const QString folder = appProperty("pluginspath").toString();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QStringList files;
    if (!canonicalFolder.isEmpty())
        listFilesRecursive(canonicalFolder, files, pluginListing());

    QSet<QString> taken;
    for (const QString& file : qAsConst(files)) {
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (!liesInside(canonical, canonicalFolder)) {
            LOG_DEBUG("MainWindow::loadPlugins") << file << " leads out of the plug-in folder: skipped";
            continue;
        }
        // Reading a FIFO or a device for the library's metadata would block
        // start-up, or never end.
        if (!QFileInfo(canonical).isFile()) {
            qWarning().noquote() << "plug-in folder:" << file << "is no regular file: skipped";
            continue;
        }
        // Two names of one library would load, and initialise, one object twice.
        if (taken.contains(canonical))
            continue;
        taken.insert(canonical);
        auto loader = std::make_unique<QPluginLoader>(file);
        if (!loader->instance()) {
            if (loader->isLoaded())
                loader->unload();
            continue;
        }
        loader->setProperty(Casted, false);
        LOG_DEBUG("MainWindow::loadPlugins") << QFileInfo(file).fileName() << " instanced";
        m_pluginLoaders.append(loader.release());
    }

    QCoreApplication* application = QCoreApplication::instance();
    const QList<QByteArray> settings = application->dynamicPropertyNames();
    for (const QByteArray& key : settings) {
        if (!key.startsWith("include"))
            continue;
        const QVariant setting = application->property(key.constData());
        const QString path = settingEntry(setting, "path");
        const QString content = settingEntry(setting, "content");
        if (path.isEmpty() || content.isEmpty())
            continue;
        // Two blanks in a row give an empty name, which every library matches.
        for (const QString& name : content.split(QLatin1Char(' '))) {
            for (QPluginLoader* loader : qAsConst(m_pluginLoaders)) {
                const QString libraryPath = loader->fileName();
                if (loader->property(Casted).toBool() || !libraryPath.contains(path, Qt::CaseInsensitive)
                    || !libraryPath.contains(name, Qt::CaseInsensitive))
                    continue;
                loader->setProperty(Casted, castPlugin(loader->instance(), libraryPath));
            }
        }
    }

    int count = 0;
    for (QPluginLoader* loader : qAsConst(m_pluginLoaders)) {
        if (!loader->property(Casted).toBool())
            loader->setProperty(Casted, castPlugin(loader->instance(), loader->fileName()));
        if (loader->property(Casted).toBool())
            ++count;
    }
    qInfo().noquote() << QString::number(count) + QStringLiteral(" Plugins loaded");
}

bool MainWindow::castPlugin(QObject* instance, const QString& filePath)
{
    LOG_DEBUG("MainWindow::castPlugin") << "casting " << QFileInfo(filePath).fileName() << "...";
    if (!instance)
        return false;
    if (auto* plugin = qobject_cast<IFilePlugin*>(instance)) {
        fillUtilities(plugin);
        if (plugin->initialize(filePath, this))
            m_filePlugins.append(plugin);
        return true;
    }
    if (auto* plugin = qobject_cast<IDevicePlugin*>(instance)) {
        fillUtilities(plugin);
        if (plugin->initialize(filePath, this))
            m_devicePlugins.append(plugin);
        return true;
    }
    if (auto* plugin = qobject_cast<IToolPlugin*>(instance)) {
        fillUtilities(plugin);
        if (plugin->initialize(filePath, this)) {
            // After the last tool of its group, so the tools of a group stay together.
            const QString group = plugin->group();
            int position = m_toolPlugins.size();
            for (int i = 0; i < m_toolPlugins.size(); ++i) {
                if (m_toolPlugins.at(i)->group() == group)
                    position = i + 1;
            }
            m_toolPlugins.insert(position, plugin);
        }
        return true;
    }
    if (auto* plugin = qobject_cast<IProcessPlugin*>(instance)) {
        fillUtilities(plugin);
        if (plugin->initialize(filePath, this)) {
            addProcessActions(plugin);
            m_processPlugins.append(plugin);
        }
        return true;
    }
    return false;
}

void MainWindow::addProcessActions(IProcessPlugin* plugin)
{
    const QString submenu = plugin->submenu();
    const QStringList texts = plugin->actions();
    for (const QString& text : texts) {
        QMenu* target = nullptr;
        const QList<QAction*> entries = m_processMenu.actions();
        for (QAction* entry : entries) {
            if (entry->menu() && entry->text() == submenu)
                target = entry->menu();
        }
        if (!target)
            target = submenu.isEmpty() ? &m_processMenu : m_processMenu.addMenu(submenu);
        auto* action = new QAction(text, this);
        connect(
            action, &QAction::triggered, this,
            [this, plugin, text] {
                if (m_dataManager)
                    m_dataManager->executeProcess(plugin, text);
            },
            Qt::DirectConnection);
        target->addAction(action);
    }
}

void MainWindow::fillUtilities(IUtil* table)
{
    fillPluginUtilities(table);
}

void MainWindow::releasePluginWidgets()
{
    // The tool plug-ins' buttons, option bars and menus are parts of the
    // plug-in objects: once the window's bars hold them, deleting the bars
    // after unloading would run code that is gone.
    for (QPluginLoader* loader : qAsConst(m_pluginLoaders)) {
        auto* tool = qobject_cast<IToolPlugin*>(loader->instance());
        if (!tool)
            continue;
        const QList<QWidget*> widgets{tool->toolButton(), tool->toolBar(), tool->menu()};
        for (QWidget* widget : widgets) {
            if (widget && widget->parentWidget())
                widget->setParent(nullptr);
        }
    }
}
