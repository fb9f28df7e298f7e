#pragma once

// What the main-window tests share: the program's settings as application
// properties, a plug-in tree of copied fixture libraries in a temporary
// folder, a capture of the log lines, the colour a widget paints, the
// contrast of two colours and the numeric fields that cut their text.

#include "app/SettingsStore.h"
#include "core/IEvent.h"
#include "widgets/QLineEditExt.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>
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

// The field's grab with its label and unit hidden (drawn in the window
// text colour, here made transparent), and its value too if `withValue` is
// false.
inline QImage grabHiding(QLineEditExt* field, bool withValue)
{
    const QPalette original = field->palette();
    QPalette hidden = original;
    hidden.setColor(QPalette::WindowText, Qt::transparent);
    field->setPalette(hidden);
    if (!withValue)
        field->setEchoMode(QLineEdit::NoEcho);
    const QImage image = field->grab().toImage();
    field->setEchoMode(QLineEdit::Normal);
    field->setPalette(original);
    return image;
}

// The columns (device pixels) where two grabs of one field differ.
inline QVector<bool> differingColumns(const QImage& a, const QImage& b)
{
    QVector<bool> columns(a.width(), false);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            columns[x] = columns[x] || a.pixel(x, y) != b.pixel(x, y);
    }
    return columns;
}

// What is wrong with where a numeric field draws its label, value and unit:
// they should be three runs of ink in that order, with a clean column
// between neighbours. Each run is where the grab changes as that text is
// hidden.
inline QString touchingTexts(QLineEditExt* field)
{
    field->clearFocus();
    field->deselect();
    if (field->text().isEmpty())
        return QString();
    const QImage drawn = field->grab().toImage();
    const QImage valueOnly = grabHiding(field, true);
    const QImage nothing = grabHiding(field, false);
    const QVector<bool> sideInk = differingColumns(drawn, valueOnly);
    const QVector<bool> valueInk = differingColumns(valueOnly, nothing);
    const int first = valueInk.indexOf(true);
    const int last = valueInk.lastIndexOf(true);
    if (first < 0)
        return QStringLiteral("no value drawn");
    QStringList faults;
    if (sideInk.mid(first, last - first + 1).contains(true))
        faults << QStringLiteral("label or unit over the value");
    if (field->isLabelShown() && !field->label().trimmed().isEmpty()) {
        const int labelEnd = sideInk.mid(0, first).lastIndexOf(true);
        if (labelEnd < 0)
            faults << QStringLiteral("no label left of the value");
        else if (labelEnd + 1 >= first)
            faults << QStringLiteral("label touches the value");
    }
    if (!field->unit().trimmed().isEmpty()) {
        const int unitStart = sideInk.indexOf(true, last + 1);
        if (unitStart < 0)
            faults << QStringLiteral("no unit right of the value");
        else if (last + 1 >= unitStart)
            faults << QStringLiteral("unit touches the value");
    }
    return faults.join(QLatin1String(", "));
}

// Every visible numeric field below `root` (one with a label, a unit or
// drag stepping; plain text fields may scroll) whose label, whole value and
// unit are wider, in the field's own font, than the room its line gives
// text: its contents without frame and padding, less the line edit's own
// side margins of 2 pixels and the cursor's pixel; and every one that draws
// these texts over or against each other.
inline QStringList clippedFields(QWidget* root)
{
    QStringList clipped;
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        auto* field = dynamic_cast<QLineEditExt*>(edit);
        if (!field || !field->isVisible())
            continue;
        if (field->label().isEmpty() && field->unit().isEmpty() && !field->isDragMode())
            continue;
        const QFontMetrics metrics(field->font());
        const QString label =
            field->label().isEmpty() || !field->isLabelShown() ? QString() : field->label() + QLatin1Char(' ');
        const QString unit = field->unit().isEmpty() ? QString() : QLatin1Char(' ') + field->unit();
        const int needed = metrics.horizontalAdvance(label) + metrics.horizontalAdvance(field->text())
                           + metrics.horizontalAdvance(unit) + 1;
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->contentsRect();
        option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() - 4;
        if (needed > room) {
            clipped << QStringLiteral("%1%2%3 (%4): needs %5, has %6")
                           .arg(label, field->text(), unit, field->toolTip())
                           .arg(needed)
                           .arg(room);
        }
        const QString touching = touchingTexts(field);
        if (!touching.isEmpty())
            clipped << QStringLiteral("%1%2%3 (%4): %5").arg(label, field->text(), unit, field->toolTip(), touching);
    }
    return clipped;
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
