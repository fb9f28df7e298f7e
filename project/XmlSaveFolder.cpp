/*
 * Derives a save's file names from the document path and renames a committed save into place. A
 * staged document in the data folder marks the commit: while it exists, finishPending moves the
 * staged samples first and that document last, so a run cut short can be repeated.
 * discardStagedSamples does not check the mark, so calling it while a committed save is pending
 * would destroy that save's samples.
 */
#include "project/XmlSaveFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>

namespace {

const QString StagedSuffix = QStringLiteral(".new");

// Staged sample files: "layer<n>.pcm.new".
QStringList stagedSamples(const QString& folder)
{
    static const QRegularExpression s_name(QStringLiteral("^layer[0-9]+\\.pcm\\.new$"));
    QStringList names;
    const QStringList candidates =
        QDir(folder).entryList({QStringLiteral("layer*.pcm.new")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : candidates) {
        if (s_name.match(name).hasMatch())
            names << name;
    }
    return names;
}

// rename(2) itself: it replaces the target in one step, where QFile::rename
// refuses an existing target.
bool renameOver(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, qt_error_string(errno));
    return false;
}

} // namespace

XmlSaveFolder::XmlSaveFolder(const QString& documentPath)
    : m_document(documentPath)
{
    const QFileInfo info(documentPath);
    // The complete base name drops just the last suffix: "a.b.xml" gets the folder "a.b".
    m_folder = info.absoluteDir().filePath(info.completeBaseName());
}

QString XmlSaveFolder::samplePath(int number) const
{
    return m_folder + QStringLiteral("/layer%1.pcm").arg(number);
}

QString XmlSaveFolder::stagedSamplePath(int number) const
{
    return samplePath(number) + StagedSuffix;
}

QString XmlSaveFolder::stagedDocumentPath() const
{
    return m_folder + QStringLiteral("/.document") + StagedSuffix;
}

bool XmlSaveFolder::finishPending(QString* error) const
{
    const QString staged = stagedDocumentPath();
    if (!QFileInfo(staged).isFile())
        return true;
    // Samples that an interrupted run already renamed no longer match, so a repeat takes up the
    // rest.
    for (const QString& name : stagedSamples(m_folder)) {
        const QString from = m_folder + QLatin1Char('/') + name;
        if (!renameOver(from, from.left(from.size() - StagedSuffix.size()), error))
            return false;
    }
    // Renamed earlier, the mark would be gone and the next call would skip samples still staged.
    return renameOver(staged, m_document, error);
}

void XmlSaveFolder::discardStagedSamples() const
{
    for (const QString& name : stagedSamples(m_folder))
        QFile::remove(m_folder + QLatin1Char('/') + name);
}
