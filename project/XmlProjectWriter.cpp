// Writing the XML project document and, in save mode, its sample files.

#include "project/XmlProjectFile.h"

#include "project/ProjectProgress.h"
#include "project/ProjectState.h"
#include "project/SampleCopy.h"
#include "project/XmlSaveFolder.h"

#include "core/Layer.h"
#include "core/MarkedSaveFile.h"
#include "platform/ProcessLiveness.h"

#include "pluginapi/ILayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// The shortest text that reads back as the very same double.
QString doubleText(double value)
{
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

// The shortest text that reads back as the very same float.
QString floatText(float value)
{
    for (int digits = 1; digits < 9; ++digits) {
        const QString text = QLocale::c().toString(double(value), 'g', digits);
        if (QLocale::c().toFloat(text) == value)
            return text;
    }
    return QLocale::c().toString(double(value), 'g', 9);
}

// XML 1.0 holds no control characters but tab, line feed and carriage
// return, no lone surrogate and neither U+FFFE nor U+FFFF: a text holding
// one would stop every reader at it.
QString xmlText(const QString& text)
{
    QString result = text;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const ushort unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        const bool control = unit < 0x20 && unit != 0x09 && unit != 0x0A && unit != 0x0D;
        if (control || QChar::isSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF)
            result[i] = QChar(QChar::ReplacementCharacter);
    }
    return result;
}

qint64 frameBytesOf(const LayerPtr& layer)
{
    return qint64(layer->format().floatsPerFrame()) * qint64(sizeof(float));
}

// Bytes of the frames a layer stores; 0 without a sample file.
qint64 sampleBytes(const LayerPtr& layer)
{
    if (layer->fileName().isEmpty())
        return 0;
    return qMax<qint64>(0, layer->range(false).length) * frameBytesOf(layer);
}

// Copies `bytes` bytes of the layer's samples to `target` and syncs them.
bool copySamples(const LayerPtr& layer, qint64 bytes, const QString& target, QString* error)
{
    QFile source(layer->fileName());
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = source.errorString();
        return false;
    }
    QFile copy(target);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = copy.errorString();
        return false;
    }
    if (SampleCopy::copy(source, copy, bytes, error) != SampleCopy::Result::Copied)
        return false;
    if (!copy.flush()) {
        *error = copy.errorString();
        return false;
    }
    if (::fsync(copy.handle()) != 0) {
        *error = qt_error_string(errno);
        return false;
    }
    return true;
}

void writeNodeSettings(QXmlStreamWriter& xml, const LayerPtr& node)
{
    const SamplingFormat format = node->format();
    xml.writeAttribute(QStringLiteral("name"), xmlText(node->name()));
    xml.writeAttribute(QStringLiteral("enabled"), node->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("solo"), node->isSolo() ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("polarity"), QString::number(node->polarity()));
    xml.writeAttribute(QStringLiteral("multiplier"), floatText(node->multiplier()));
    xml.writeAttribute(QStringLiteral("color"), QString::number(node->color().rgb() | 0xFF000000u));
    xml.writeAttribute(QStringLiteral("sampletype"), QString::number(format.sampleType));
    xml.writeAttribute(QStringLiteral("samplerate"), doubleText(format.sampleRate));
    xml.writeAttribute(QStringLiteral("channelstype"), QString::number(format.channelsType));
    xml.writeAttribute(QStringLiteral("channels"), QString::number(format.channels));
    xml.writeAttribute(QStringLiteral("channelsmask"), QString::number(quint64(format.channelsMask)));
}

// The document of `state` for `path`, built in memory; in save mode each
// layer's samples are copied into the data folder first. Empty, with the
// reason, when a copy or the document fails.
QByteArray buildDocument(const ProjectState& state, const QString& path, bool saving, QWidget* parent,
                         const XmlSaveFolder& data, QStringList* namedFiles, quint64 journalKey, QString* error)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    // Built in memory and written at once: the writer's many small writes
    // cost more than the document's own bytes.
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("kvxml"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeAttribute(QStringLiteral("processid"), QString::number(QCoreApplication::applicationPid()));
    // With the id, the start time tells this process from a later one given
    // the same id, whatever program either runs.
    if (!saving) {
        static const qint64 s_started = processStartTime(QCoreApplication::applicationPid());
        if (s_started >= 0)
            xml.writeAttribute(QStringLiteral("processstart"), QString::number(s_started));
        if (journalKey != 0)
            xml.writeAttribute(QStringLiteral("journal"), QString::number(journalKey, 16));
    }
    xml.writeStartElement(QStringLiteral("project"));
    const SamplingFormat& format = state.format;
    xml.writeAttribute(QStringLiteral("sampletype"), QString::number(format.sampleType));
    xml.writeAttribute(QStringLiteral("samplerate"), doubleText(format.sampleRate));
    xml.writeAttribute(QStringLiteral("channelstype"), QString::number(format.channelsType));
    xml.writeAttribute(QStringLiteral("channels"), QString::number(format.channels));
    xml.writeAttribute(QStringLiteral("channelsmask"), QString::number(quint64(format.channelsMask)));
    xml.writeAttribute(QStringLiteral("software"),
                       xmlText(QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                                           QCoreApplication::applicationVersion())));
    xml.writeAttribute(QStringLiteral("path"), xmlText(state.filePath));

    const QList<LayerPtr> nodes = state.layerRoot.layer(LayerRoot::Project)->children(2);
    ProjectProgress progress(saving ? parent : nullptr, QCoreApplication::translate("ProjectTabs", "Saving..."),
                             nodes.size(), 700);
    int number = 0;
    for (const LayerPtr& node : nodes) {
        progress.advance();
        if (node->isGroup()) {
            xml.writeEmptyElement(QStringLiteral("layergroup"));
            writeNodeSettings(xml, node);
            xml.writeAttribute(QStringLiteral("open"), node->isOpen() ? QStringLiteral("1") : QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("count"), QString::number(node->children(0).size()));
            continue;
        }
        const qint64 bytes = sampleBytes(node);
        QString samples = bytes > 0 ? QFileInfo(node->fileName()).absoluteFilePath() : QString();
        if (saving && bytes > 0) {
            if (!copySamples(node, bytes, data.stagedSamplePath(number), error))
                return QByteArray();
            samples = data.samplePath(number++);
        }
        if (namedFiles && bytes > 0)
            namedFiles->append(node->fileName());
        xml.writeEmptyElement(QStringLiteral("layer"));
        writeNodeSettings(xml, node);
        xml.writeAttribute(QStringLiteral("start"), QString::number(node->range(false).start));
        xml.writeAttribute(QStringLiteral("path"), xmlText(samples.isEmpty() ? QString() : folder.relativeFilePath(samples)));
        // A backup gives the size its recovery relies on: a journal that
        // would make the file any other size is not this backup's.
        if (!saving && bytes > 0) {
            if (const auto* plain = dynamic_cast<const Layer*>(node.data()))
                xml.writeAttribute(QStringLiteral("bytes"),
                                   QString::number(plain->storedRange().length * frameBytesOf(node)));
        }
    }

    QStringList keys = state.metaData.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : qAsConst(keys)) {
        xml.writeEmptyElement(QStringLiteral("metadata"));
        xml.writeAttribute(QStringLiteral("rifftag"), xmlText(key));
        xml.writeAttribute(QStringLiteral("content"), xmlText(state.metaData.value(key)));
    }
    for (const Marker& marker : state.markers) {
        xml.writeEmptyElement(QStringLiteral("marker"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(marker.id));
        xml.writeAttribute(QStringLiteral("position"), QString::number(marker.position));
        xml.writeAttribute(QStringLiteral("length"), QString::number(marker.length));
        xml.writeAttribute(QStringLiteral("description"), xmlText(marker.description));
    }
    for (const SpectralMarker& marker : state.spectralMarkers) {
        xml.writeEmptyElement(QStringLiteral("spectralmarker"));
        xml.writeAttribute(QStringLiteral("time"), doubleText(marker.time));
        xml.writeAttribute(QStringLiteral("freq"), doubleText(marker.freq));
        xml.writeAttribute(QStringLiteral("width"), doubleText(marker.width));
        xml.writeAttribute(QStringLiteral("height"), doubleText(marker.height));
        xml.writeAttribute(QStringLiteral("description"), xmlText(marker.description));
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // A writer on a string declares no encoding: the bytes are UTF-8 and say so.
    const QByteArray document = text.replace(0, text.indexOf(QLatin1String("?>")) + 2,
                                             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")).toUtf8();

    if (xml.hasError()) {
        *error = QStringLiteral("the document cannot be written");
        return QByteArray();
    }
    return document;
}

} // namespace

bool XmlProjectFile::write(const ProjectState& state, const QString& path, WriteMode mode, QWidget* parent,
                           QStringList* namedFiles, quint64 journalKey)
{
    if (!ProjectFileRules::isWritableTree(state.layerRoot.layer(LayerRoot::Project), path))
        return false;
    const bool saving = mode == WriteMode::Save;
    // A save writes the whole new project beside the old one first; see
    // XmlSaveFolder for the order that keeps one of them whole.
    const XmlSaveFolder data(path);
    MarkedSaveFile file(saving ? data.stagedDocumentPath() : path);
    QString newFolder; // made by this save, removed again when it fails
    auto fail = [&](const QString& error) {
        qCWarning(lcProjectFiles).noquote() << "cannot write" << path << "-" << error;
        file.cancelWriting();
        if (saving)
            data.discardStagedSamples();
        if (!newFolder.isEmpty())
            QDir().rmdir(newFolder);
        return false;
    };
    const QFileInfo info(path);
    if (saving) {
        // Only the data folder is made: a document's own folder must exist.
        if (!QFileInfo(data.path()).isDir()) {
            if (!QDir().mkdir(data.path()))
                return fail(QStringLiteral("cannot create the folder ") + data.path());
            newFolder = data.path();
        }
        // A save made before and not yet in place is finished first, and what
        // one that was never made left is dropped.
        QString error;
        if (!data.finishPending(&error)) {
            // Its staged files are that save's: they stay for the next try.
            qCWarning(lcProjectFiles).noquote() << "cannot write" << path << "-" << error;
            return false;
        }
        data.discardStagedSamples();
    }
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());

    QString error;
    const QByteArray document =
        buildDocument(state, path, saving, parent, data, namedFiles, journalKey, &error);
    if (document.isEmpty())
        return fail(error);
    if (file.write(document) != document.size())
        return fail(file.errorString());
    if (mode == WriteMode::Backup && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(file.errorString());
    // The staged document takes the permissions of the one it will replace.
    if (saving && info.exists() && !file.setPermissions(QFile::permissions(path)))
        return fail(file.errorString());
    if (!file.commit(&error))
        return fail(error);
    if (saving && !data.finishPending(&error)) {
        // Made, not yet in place: opening the document finishes it.
        qCWarning(lcProjectFiles).noquote() << "cannot put the save of" << path << "in place -" << error;
        return false;
    }
    return true;
}

QByteArray XmlProjectFile::backupDocument(const ProjectState& state, const QString& path, QStringList* namedFiles,
                                          quint64 journalKey)
{
    if (!ProjectFileRules::isWritableTree(state.layerRoot.layer(LayerRoot::Project), path))
        return QByteArray();
    QString error;
    const QByteArray document =
        buildDocument(state, path, false, nullptr, XmlSaveFolder(path), namedFiles, journalKey, &error);
    if (document.isEmpty())
        qCWarning(lcProjectFiles).noquote() << "cannot write" << path << "-" << error;
    return document;
}
