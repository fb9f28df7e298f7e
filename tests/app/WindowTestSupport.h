#pragma once

// What the main-window tests share: the program's settings as application
// properties, a plug-in tree of copied fixture libraries in a temporary
// folder, a capture of the log lines, the colour a widget paints and the
// contrast of two colours.

#include "app/SettingsStore.h"
#include "core/IEvent.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace WindowTestSupport {

// The relative luminance of an sRGB colour, 0 to 1.
inline double luminance(const QColor& c)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The contrast of two colours as the web's accessibility guidelines define
// it, from the relative luminance of each: 1 to 21.
inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that covers most of the widget as it paints itself.
inline QColor paintedBackground(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        most = it.value() > counts.value(most) ? it.key() : most;
    return QColor(most);
}

// A project's format on the bus, as when a project opens: the window then
// enables its project commands (it starts with them disabled).
inline SamplingFormat publishProjectFormat(double rate = 48000.0, int channels = 1, qint64 mask = 4)
{
    SamplingFormat format;
    format.sampleRate = rate;
    format.channels = channels;
    format.channelsMask = mask;
    IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
    return format;
}

// The settings resource as application properties, as start-up leaves them,
// without any "include" setting (tests give their own), the plug-in folder
// `pluginsPath`, the session folder `sessionPath`, and no probe log.
inline bool loadSettings(const QString& pluginsPath, const QString& sessionPath)
{
    QCoreApplication* application = QCoreApplication::instance();
    QString edition;
    if (!SettingsStore::load(application, &edition))
        return false;
    for (const QByteArray& name : application->dynamicPropertyNames()) {
        if (name.startsWith("include") || name.startsWith("device") || name == "probelog" || name == "importqueue")
            application->setProperty(name.constData(), QVariant());
    }
    application->setProperty("pluginspath", pluginsPath);
    application->setProperty("sessionpath", sessionPath);
    return true;
}

// Adds an "include" setting, after those set before.
inline void addInclude(const QString& key, const QString& path, const QString& content)
{
    QVariantHash setting;
    setting.insert(QStringLiteral("path"), path);
    setting.insert(QStringLiteral("content"), content);
    QCoreApplication::instance()->setProperty(("include@" + key).toUtf8().constData(), setting);
}

inline QStringList probeLog(const QString& prefix)
{
    QStringList found;
    const QStringList log = QCoreApplication::instance()->property("probelog").toStringList();
    for (const QString& line : log) {
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    }
    return found;
}

// A temporary installation: "Plugins" and "session" folders below a fresh
// temporary folder, and a folder "elsewhere" beside them.
class PluginTree
{
public:
    PluginTree()
    {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("Plugins"));
        root.mkpath(QStringLiteral("session"));
        root.mkpath(QStringLiteral("elsewhere"));
    }

    QString plugins() const { return m_root.filePath(QStringLiteral("Plugins")); }
    QString session() const { return m_root.filePath(QStringLiteral("session")); }

    // `entry` is a path below Plugins, optionally prefixed:
    //   "Tools/amber_tool"       a copy of `library` as Tools/amber_tool.so
    //   "text:Tools/notes.txt"   a text file
    //   "out:Tools/amber_tool"   a link to a copy of `library` outside the tree
    //   "fifo:Tools/amber_tool"  a FIFO named Tools/amber_tool.so, never written
    //   "root:Tools/all"         a link to the root of the file system
    //   "named:Tools/amber.dll"  a copy of `library` under that very name
    //   "links:Tools/tree"       16 nested folders, each holding the next
    //                            ("n") and a link to it ("a")
    bool add(const QString& entry, const QString& library)
    {
        if (entry.startsWith(QLatin1String("named:"))) {
            const QString copy = plugins() + QLatin1Char('/') + entry.mid(6);
            QDir().mkpath(QFileInfo(copy).absolutePath());
            return QFile::copy(library, copy);
        }
        if (entry.startsWith(QLatin1String("links:"))) {
            QString folder = plugins() + QLatin1Char('/') + entry.mid(6);
            for (int level = 0; level < 16; ++level) {
                if (!QDir().mkpath(folder + QStringLiteral("/n"))
                    || !QFile::link(QStringLiteral("n"), folder + QStringLiteral("/a")))
                    return false;
                folder += QStringLiteral("/n");
            }
            return true;
        }
        if (entry.startsWith(QLatin1String("fifo:")) || entry.startsWith(QLatin1String("root:"))) {
            const QString path = plugins() + QLatin1Char('/') + entry.mid(5)
                                 + (entry.startsWith(QLatin1String("fifo:")) ? QStringLiteral(".so") : QString());
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (entry.startsWith(QLatin1String("root:")))
                return QFile::link(QStringLiteral("/"), path);
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        }
        if (entry.startsWith(QLatin1String("text:"))) {
            QFile file(plugins() + QLatin1Char('/') + entry.mid(5));
            QDir().mkpath(QFileInfo(file).absolutePath());
            return file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0;
        }
        if (entry.startsWith(QLatin1String("out:"))) {
            const QString name = entry.mid(4) + QStringLiteral(".so");
            const QString target = m_root.filePath(QStringLiteral("elsewhere/") + QFileInfo(name).fileName());
            const QString link = plugins() + QLatin1Char('/') + name;
            QDir().mkpath(QFileInfo(link).absolutePath());
            return QFile::copy(library, target) && QFile::link(target, link);
        }
        const QString copy = plugins() + QLatin1Char('/') + entry + QStringLiteral(".so");
        QDir().mkpath(QFileInfo(copy).absolutePath());
        return QFile::copy(library, copy);
    }

private:
    QTemporaryDir m_root;
};

// Collects every info, warning and critical line while it lives; debug lines
// pass on to the handler that was installed before.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines().clear();
        s_previous() = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous()); }

    QStringList lines() const
    {
        QMutexLocker locker(&s_mutex());
        return s_lines();
    }
    QStringList linesStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtDebugMsg) {
            if (s_previous())
                s_previous()(type, context, message);
            return;
        }
        QMutexLocker locker(&s_mutex());
        s_lines() << message;
    }
    static QStringList& s_lines()
    {
        static QStringList s_list;
        return s_list;
    }
    static QtMessageHandler& s_previous()
    {
        static QtMessageHandler s_handler = nullptr;
        return s_handler;
    }
    static QMutex& s_mutex()
    {
        static QMutex s_lock;
        return s_lock;
    }
};

} // namespace WindowTestSupport
