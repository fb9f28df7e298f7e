// Reading the XML project document. Its names and numbers come from outside:
// a layer takes only a file its folder holds, and every number is checked
// before the tree or a layer relies on it.

#include "project/XmlProjectFile.h"

#include "project/LayerTreeBuilder.h"
#include "project/ProjectProgress.h"
#include "project/ProjectState.h"
#include "project/SampleCopy.h"

#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/SampleJournal.h"
#include "core/SessionFolder.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a layer or group element gives.
struct NodeFields
{
    QString name;
    bool enabled = false;
    bool solo = false;
    int polarity = 1;
    float multiplier = 0.0f;
    QColor color;
    SamplingFormat format;
    qint64 start = 0;
    bool open = false;
    qint64 count = 0;
    QString path;
    // The size of the sample file that a backup relies on; -1: not given.
    qint64 bytes = -1;
};

// Fills the state in one pass over the document and serves a single read(). Each handler looks at
// the attributes of the element the XML reader stands on and returns whether reading may go on.
// Trouble has three grades: damage() ends the loop but keeps what was read, lose() costs one layer
// its samples while reading goes on, and m_failed gives up the whole document.
class Reader
{
public:
    Reader(ProjectState& state, QFile& file, const QString& path, XmlProjectFile::ReadMode mode, QWidget* parent,
           XmlProjectFile::FileClaims* claims)
        : m_state(state),
          m_file(file),
          m_mode(mode),
          m_parent(parent),
          m_claims(claims ? claims : &m_ownClaims),
          m_info(path),
          m_tree(state.layerRoot.layer(LayerRoot::Project))
    {
        m_xml.setDevice(&m_file);
    }

    ProjectRead read();

private:
    bool readProject();
    bool readNode(bool isGroup);
    bool readMetaData();
    bool readMarker();
    bool readSpectralMarker();

    // The path of the layer's samples: a copy in the session folder (copy
    // mode) or the named file itself, in the session folder (in place).
    // Empty when the layer keeps no samples.
    QString copiedFile(const QString& name, qint64 frameBytes, qint64 backupBytes);
    QString takenFile(const QString& name, qint64 frameBytes, qint64 backupBytes);
    QString movedIntoSession(const QString& path);
    // Puts `target` (the file named `samplePath`, or a copy of it) back as
    // the document saw it, should a step the document does not hold have
    // changed it (see SampleJournal); false, with the layer lost, when that
    // fails.
    bool rolledBack(const QString& samplePath, const QString& target, qint64 frameBytes, qint64 backupBytes);

    QString text(const char* name);
    // Gives 0 for an attribute that is absent or no number, so callers cannot tell that from a
    // written 0. Where the difference matters, as for "bytes", the attribute is parsed with an ok
    // flag instead.
    qint64 integer(const char* name) { return attribute(name).toLongLong(); }
    QStringRef attribute(const char* name) { return m_xml.attributes().value(QLatin1String(name)); }
    SamplingFormat formatAttributes();
    bool damage(const QString& why);
    void lose(const QString& why);

    ProjectState& m_state;
    QFile& m_file;
    const XmlProjectFile::ReadMode m_mode;
    QWidget* m_parent;
    // Stands in when the caller shares no claims, so a file named twice within this one document
    // is still noticed.
    XmlProjectFile::FileClaims m_ownClaims;
    XmlProjectFile::FileClaims* m_claims;
    const QFileInfo m_info;
    QXmlStreamReader m_xml;
    LayerTreeBuilder m_tree;
    QString m_sessionFolder;
    // Stays 0 when the root carries no usable "journal" attribute.
    quint64 m_journalKey = 0;
    bool m_damaged = false;
    bool m_lost = false;
    bool m_failed = false;
    QString m_sessionCopyError; // why the read failed, told once the progress dialog is gone
};

void showNotAProject(QWidget* parent)
{
    Prompt::critical(parent, QStringLiteral("Error Opening Project"),
                     QStringLiteral("You can try recovering the project using the .pcm files"));
}

// Checks the two opening elements, then hands each child of `project` to its handler until one
// returns false or the input ends. Except after a failed session copy, the tree is finished and
// the outcome settled from the flags, even when the loop stopped early.
ProjectRead Reader::read()
{
    const bool root = m_xml.readNextStartElement() && m_xml.name() == QLatin1String("kvxml")
        && attribute("version") == QLatin1String("1.0");
    if (root)
        m_journalKey = attribute("journal").toULongLong(nullptr, 16);
    // `project` is entered but not skipped: the loop below walks its children, and
    // readNextStartElement() returns false at its end tag or at an XML error.
    if (!root || !m_xml.readNextStartElement() || m_xml.name() != QLatin1String("project")) {
        qCWarning(lcProjectFiles).noquote() << m_info.filePath() << "is no project document";
        showNotAProject(m_parent);
        return ProjectRead::Failed;
    }
    // An unusable project element leaves out all the nodes but still reaches the common ending, so
    // the result is Partial rather than Failed.
    if (readProject()) {
        ProjectProgress progress(m_parent, QCoreApplication::translate("ProjectTabs", "Opening..."), m_file.size(), 0);
        while (m_xml.readNextStartElement()) {
            progress.setValue(m_file.pos());
            const QStringRef name = m_xml.name();
            // An element of an unknown name leaves this true and is skipped like one that was
            // handled.
            bool go = true;
            if (name == QLatin1String("layer") || name == QLatin1String("layergroup"))
                go = readNode(name == QLatin1String("layergroup"));
            else if (name == QLatin1String("metadata"))
                go = readMetaData();
            else if (name == QLatin1String("marker"))
                go = readMarker();
            else if (name == QLatin1String("spectralmarker"))
                go = readSpectralMarker();
            if (!go)
                break;
            // The handlers read attributes without moving the reader. This takes it past the
            // matching end tag; otherwise the next call would meet that end tag and end the loop
            // after one element.
            m_xml.skipCurrentElement();
        }
        // The loop also ends when the XML is malformed or cut off, which shows here and nowhere
        // else. After a handler's own damage there is nothing to add.
        if (m_xml.hasError() && !m_damaged)
            damage(m_xml.errorString());
    }
    // Reached after the block above closed, so the progress dialog is gone before the message
    // comes up.
    if (m_failed) {
        ProjectFileRules::warnSessionCopy(m_parent, m_sessionCopyError);
        return ProjectRead::Failed;
    }
    // Well-formed XML can still fall short: a group with a count of 3 followed by two layers ends
    // here. When damage already stopped the loop, missing children are expected and not reported
    // again.
    if (!m_damaged && !m_tree.isComplete())
        damage(QStringLiteral("the document ends before every group got its layers"));
    LayerTreeBuilder::finish(m_state.layerRoot);
    return ProjectFileRules::readEnding(m_damaged || m_lost, &m_state.partlyRead, m_parent);
}

bool Reader::readProject()
{
    const SamplingFormat format = formatAttributes();
    // Taken before the format is judged, so the state keeps its file path even if the format is
    // refused. An overlong path marks damage, which is why the returns below look at m_damaged
    // instead of giving true.
    m_state.filePath = text("path");
    // A project never given a format is written without one.
    if (format.sampleRate == 0.0 && format.channels == 0)
        return !m_damaged;
    if (!ProjectFileRules::isUsableFormat(format))
        return damage(QStringLiteral("the project's format is not usable"));
    m_state.setFormat(format);
    return !m_damaged;
}

// Reads and checks one group or layer, then adds it to the tree. The elements are flat, so their
// order and the groups' counts alone decide each node's parent. Everything that can refuse the
// node cheaply comes before its samples are copied or taken over.
bool Reader::readNode(bool isGroup)
{
    if (m_tree.nextDepth() > ProjectFileRules::MaxLayerDepth)
        return damage(QStringLiteral("layers nested deeper than %1 levels").arg(ProjectFileRules::MaxLayerDepth));
    NodeFields fields;
    fields.name = text("name");
    fields.enabled = integer("enabled") != 0;
    fields.solo = integer("solo") != 0;
    // Anything but a negative number means normal polarity: -5 becomes -1, while 0 or a missing
    // attribute becomes 1.
    fields.polarity = integer("polarity") < 0 ? -1 : 1;
    fields.multiplier = attribute("multiplier").toFloat();
    fields.color = QColor::fromRgb(ProjectFileRules::opaqueColor(attribute("color").toUInt()));
    fields.format = formatAttributes();
    fields.start = integer("start");
    fields.open = integer("open") != 0;
    fields.count = integer("count");
    fields.path = text("path");
    // An absent size keeps the -1 that means "not given". A written negative is refused, so a
    // document cannot pass for one without a size.
    if (!attribute("bytes").isEmpty()) {
        bool ok = false;
        fields.bytes = attribute("bytes").toLongLong(&ok);
        if (!ok || fields.bytes < 0)
            return damage(QStringLiteral("a layer's size is no byte count"));
    }
    // text() returns an empty string after damage, so one test after all the attributes keeps a
    // half-read node out of the tree.
    if (m_damaged)
        return false;
    // Has to precede the frame size below, which copiedFile() divides by.
    if (!ProjectFileRules::isUsableFormat(fields.format) || !m_tree.accepts(fields.format))
        return damage(QStringLiteral("a node's format is not its group's"));

    if (isGroup) {
        if (fields.count < 0)
            return damage(QStringLiteral("a group has a negative count of layers"));
        const LayerPtr group = LayerGroup::create(fields.format, fields.name, fields.enabled, fields.solo,
                                                  fields.polarity, fields.multiplier, fields.color, fields.open, true);
        // The count tells the tree how many of the following nodes are this group's direct
        // children. damage() is evaluated only if add() refuses, and its false then becomes the
        // result.
        return m_tree.add(group, fields.count) || damage(QStringLiteral("a group refuses a group"));
    }
    if (!ProjectFileRules::isSamplePosition(fields.start))
        return damage(QStringLiteral("a layer starts out of reach"));
    const qint64 frameBytes = qint64(fields.format.floatsPerFrame()) * qint64(sizeof(float));
    const bool copy = m_mode == XmlProjectFile::ReadMode::Copy;
    // A layer that names no file is simply empty; it does not count as lost.
    const QString samples = fields.path.isEmpty() ? QString()
                            : copy                ? copiedFile(fields.path, frameBytes, fields.bytes)
                                                  : takenFile(fields.path, frameBytes, fields.bytes);
    // Set when a copy into the session folder failed. Returning without damage() leaves read() to
    // report that failure as the reason.
    if (m_failed)
        return false;
    LayerPtr layer = Layer::create(fields.format, fields.name, fields.enabled, fields.solo, fields.polarity,
                                   fields.multiplier, fields.color, fields.start, samples, false, true);
    // The layer is made again without samples instead of being dropped: its group counts on it,
    // and a missing child would shift the nodes that follow into the wrong place.
    if (!layer) {
        // An adopted file that fails to open stays where it is; a copy goes.
        if (copy)
            QFile::remove(samples);
        lose(QStringLiteral("the samples of layer %1 cannot be mapped").arg(fields.name));
        layer = Layer::create(fields.format, fields.name, fields.enabled, fields.solo, fields.polarity,
                              fields.multiplier, fields.color, fields.start, QString(), false, true);
    }
    return m_tree.add(layer) || damage(QStringLiteral("a group refuses a layer"));
}

// Checks the name, copies the whole frames into a new session file, and rolls that copy back if a
// journal asks for it. The named source is opened for reading only.
QString Reader::copiedFile(const QString& name, qint64 frameBytes, qint64 backupBytes)
{
    const QString base = m_info.completeBaseName() + QLatin1Char('/');
    const bool beside = ProjectFileRules::isPlainFileName(name);
    // For a document "song.xml" the base is "song/", so "take.pcm" and "song/layer1.pcm" can pass,
    // while "other/layer1.pcm" is refused.
    if (!beside && !(name.startsWith(base) && ProjectFileRules::isPlainFileName(name.mid(base.size())))) {
        lose(QStringLiteral("a layer names a file outside the project: ") + name);
        return QString();
    }
    const QString sourcePath = m_info.absoluteDir().filePath(name);
    QFile source;
    QString error;
    if (!SampleCopy::openRegular(source, sourcePath, &error)) {
        lose(error);
        return QString();
    }
    // Cuts an incomplete last frame: 1003 bytes at 8 bytes a frame give 125 frames, 1000 bytes. A
    // file shorter than one frame leaves the layer empty without marking a loss.
    const qint64 bytes = source.size() / frameBytes * frameBytes;
    if (bytes <= 0)
        return QString();
    QString copy;
    switch (SampleCopy::intoSession(source, bytes, &copy, &error)) {
    case SampleCopy::Result::Copied:
        // The journal is looked up by the source's name but applied to the copy. intoSession()
        // cleans up after its own failures only, so a finished copy that cannot be rolled back is
        // removed here.
        if (rolledBack(sourcePath, copy, frameBytes, backupBytes))
            return copy;
        QFile::remove(copy);
        return QString();
    // An unreadable source costs this layer alone; a session folder that takes no more bytes ends
    // the whole read as Failed.
    case SampleCopy::Result::SourceFailed: lose(error); return QString();
    case SampleCopy::Result::TargetFailed: break;
    }
    qCWarning(lcProjectFiles).noquote() << "cannot copy samples into the session folder:" << error;
    m_sessionCopyError = error;
    m_failed = true;
    return QString();
}

// Takes over the named file itself. The order matters: the claim is tested before the rollback, so
// a file that already belongs to a layer is not changed again, and the file is moved only after it
// was rolled back under the name its journal goes by.
QString Reader::takenFile(const QString& name, qint64 frameBytes, qint64 backupBytes)
{
    if (!ProjectFileRules::isPlainFileName(name)) {
        lose(QStringLiteral("a layer names a file outside the session: ") + name);
        return QString();
    }
    const QString path = m_info.absoluteDir().filePath(name);
    struct stat info = {};
    // Never through a link: the layer would own, and delete, what it leads to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        lose(QStringLiteral("no regular file ") + path);
        return QString();
    }
    // Device and inode identify the file whatever it is called, so two hard links to the same data
    // count as one file.
    const QPair<quint64, quint64> identity(quint64(info.st_dev), quint64(info.st_ino));
    if (m_claims->contains(identity)) {
        lose(QStringLiteral("a second layer names ") + path);
        return QString();
    }
    if (!rolledBack(path, path, frameBytes, backupBytes))
        return QString();
    // Asked again because the rollback may have changed the size. A file now shorter than one
    // frame is left where it is, unclaimed, and the layer is empty without being lost.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || qint64(info.st_size) < frameBytes)
        return QString();
    m_claims->insert(identity);
    if (m_sessionFolder.isEmpty())
        m_sessionFolder = SessionFolder::path();
    // Canonical paths let a folder reached through a link compare equal. They are empty for a
    // folder that does not exist, hence the isEmpty() test: two empty paths must not match.
    const QString session = QFileInfo(m_sessionFolder).canonicalFilePath();
    if (!session.isEmpty() && m_info.absoluteDir().canonicalPath() == session)
        return QDir(m_sessionFolder).filePath(name);
    return movedIntoSession(path);
}

bool Reader::rolledBack(const QString& samplePath, const QString& target, qint64 frameBytes, qint64 backupBytes)
{
    QString error;
    if (SampleJournal::rollBack(samplePath, m_journalKey, target, m_mode == XmlProjectFile::ReadMode::InPlace,
                                &error, frameBytes, backupBytes))
        return true;
    lose(QStringLiteral("cannot put back what an unfinished step changed: ") + error);
    return false;
}

// Reserves a unique name by creating an empty file, then renames the sample file over it. A rename
// cannot cross file systems; in that case the original stays, the reserved file is removed and the
// layer is lost.
QString Reader::movedIntoSession(const QString& path)
{
    QString target;
    QString error;
    const int fd = m_sessionFolder.isEmpty()
                       ? -1
                       : SessionFolder::createUniqueFile(m_sessionFolder, QStringLiteral("layer("),
                                                         QStringLiteral(").pcm"), &target, &error);
    if (fd < 0) {
        lose(QStringLiteral("cannot move %1 into the session folder: %2").arg(path, error));
        return QString();
    }
    ::close(fd);
    // The new name was made for it: the rename replaces that empty file.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    // Read before QFile::remove(), which may overwrite errno.
    error = qt_error_string(errno);
    QFile::remove(target);
    lose(QStringLiteral("cannot move %1 into the session folder: %2").arg(path, error));
    return QString();
}

bool Reader::readMetaData()
{
    const QString key = text("rifftag");
    const QString content = text("content");
    if (m_damaged)
        return false;
    m_state.metaData.insert(key, content);
    return true;
}

bool Reader::readMarker()
{
    Marker marker;
    marker.id = attribute("id").toInt();
    marker.position = integer("position");
    marker.length = integer("length");
    marker.description = text("description");
    if (m_damaged)
        return false;
    // Position and length are each held to the reach of a sample position, and a negative length
    // is refused separately. A refused marker ends the reading, but those appended before it stay.
    if (!ProjectFileRules::isSamplePosition(marker.position) || marker.length < 0
        || !ProjectFileRules::isSamplePosition(marker.length))
        return damage(QStringLiteral("a marker lies out of reach"));
    m_state.markers.append(marker);
    return true;
}

bool Reader::readSpectralMarker()
{
    SpectralMarker marker;
    marker.time = attribute("time").toDouble();
    marker.freq = attribute("freq").toDouble();
    marker.width = attribute("width").toDouble();
    marker.height = attribute("height").toDouble();
    marker.description = text("description");
    if (m_damaged)
        return false;
    m_state.spectralMarkers.append(marker);
    return true;
}

QString Reader::text(const char* name)
{
    const QStringRef value = attribute(name);
    // The limit is in bytes and a QString holds two per UTF-16 unit, so a limit of 1000 would
    // admit 500. The size is widened first so that doubling cannot overflow an int.
    if (qint64(value.size()) * 2 > ProjectFileRules::MaxStringBytes) {
        damage(QStringLiteral("a text of %1 characters").arg(value.size()));
        return QString();
    }
    return value.toString();
}

// Shared by the project, its groups and its layers. It judges nothing itself: callers pass the
// result to isUsableFormat().
SamplingFormat Reader::formatAttributes()
{
    SamplingFormat format;
    format.sampleType = attribute("sampletype").toInt();
    format.sampleRate = attribute("samplerate").toDouble();
    format.channelsType = attribute("channelstype").toInt();
    // Clamped before narrowing to 32 bits, so that an absurd count stays out of range: 4294967298
    // would otherwise wrap to 2 channels, but becomes MaxChannels + 1.
    format.channels = qint32(qBound<qint64>(-1, integer("channels"), ProjectFileRules::MaxChannels + 1));
    // Parsed as unsigned so that a mask with its top bit set is read and not turned into 0.
    format.channelsMask = qint64(attribute("channelsmask").toULongLong());
    return ProjectFileRules::withDefaultMask(format);
}

// Logs the first reason only, with the line where it arose; later calls merely keep the flag.
// Returns false in every case, so a handler can report and stop in one statement.
bool Reader::damage(const QString& why)
{
    if (!m_damaged)
        qCWarning(lcProjectFiles).noquote() << "damaged project document" << m_info.filePath() << "at line"
                                            << m_xml.lineNumber() << "-" << why;
    m_damaged = true;
    return false;
}

// Unlike damage(), logs each loss and lets reading go on; the flag still makes the final result
// Partial.
void Reader::lose(const QString& why)
{
    qCWarning(lcProjectFiles).noquote() << "project document" << m_info.filePath() << "-" << why;
    m_lost = true;
}

} // namespace

ProjectRead XmlProjectFile::read(ProjectState& state, const QString& path, ReadMode mode, QWidget* parent,
                                 FileClaims* claims)
{
    QFile file;
    QString error;
    if (!SampleCopy::openRegular(file, path, &error)) {
        qCInfo(lcProjectFiles).noquote() << "cannot read" << path << "-" << error;
        return ProjectRead::Failed;
    }
    // The file lives in this function and the reader is a temporary, so the device outlasts the
    // XML reader that uses it.
    return Reader(state, file, path, mode, parent, claims).read();
}
