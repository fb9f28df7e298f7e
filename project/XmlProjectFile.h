#pragma once

#include "project/ProjectFileRules.h"

#include <QByteArray>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;
struct ProjectState;

// The XML project document, which is also the session backup: a `kvxml` root
// (version "1.0", the writer's process id and, in a backup, its start time
// as platform/ProcessLiveness.h reads it) holding one `project` element
// with the format and file path, then flat `layergroup` and `layer` elements
// in depth-first pre-order (a group carries the count of its direct
// children), then `metadata` (in sorted key order), `marker` and
// `spectralmarker` elements. The samples stay in raw sample files that
// `layer` elements name relative to the document's folder.
//
// Numbers are written in their shortest exact form, so they read back bit
// for bit; characters XML 1.0 cannot hold are written as U+FFFD.
//
// Message boxes and progress dialogs go over `parent`; without one there is
// no progress dialog. GUI thread only.
class XmlProjectFile
{
public:
    // Save: every layer's samples are copied to "<base>/layer<n>.pcm" beside
    // the document (base: its complete base name), numbered in pre-order
    // over the layers that have samples. Backup: the layers' own sample
    // files are named, nothing is copied.
    enum class WriteMode { Save, Backup };
    // Copy: each layer gets a copy of the file it names, which stays as it
    // is; only a plain name beside the document or "<base>/<name>" is
    // followed. InPlace: each layer takes over the file it names, a plain
    // name in the document's folder that is no link; files of a document
    // outside the session folder are moved into it first.
    enum class ReadMode { Copy, InPlace };

    // The files (device and inode) one recovery took over, so that no file
    // becomes two layers' own.
    using FileClaims = QSet<QPair<quint64, quint64>>;

    // Writes the document, replacing a file at `path` (and, in save mode,
    // the sample files) only once everything was written and synced; a save
    // that fails or is killed at any point leaves the old project or the new
    // one whole (see XmlSaveFolder). A backup is readable by its owner only.
    // False, leaving the old files as they were, when a write or a read of
    // samples fails or a layer lies deeper than
    // ProjectFileRules::MaxLayerDepth. `namedFiles`, when
    // given, receives the sample files the document names, as the layers
    // give their paths. A backup carries `journalKey` (see SampleJournal)
    // as the root's "journal" attribute, in hexadecimal, when it is not 0,
    // and each layer's sample file size as its "bytes" attribute, so that
    // recovery applies no journal that would make the file another size.
    // Changes nothing in the state.
    static bool write(const ProjectState& state, const QString& path, WriteMode mode, QWidget* parent,
                      QStringList* namedFiles = nullptr, quint64 journalKey = 0);
    // The document write() would write in backup mode, built without
    // writing anything, for a writer that makes its files durable first:
    // empty when a layer lies too deep (see write()).
    static QByteArray backupDocument(const ProjectState& state, const QString& path, QStringList* namedFiles,
                                     quint64 journalKey);

    // Fills `state`, a state just constructed, from the document: format,
    // file path, layer tree, active layer, metadata and markers. Failed, with
    // no message, when the file does not exist or cannot be opened; Failed
    // with the message "Error Opening Project" when it does not begin with
    // `kvxml` version "1.0" and `project`, or (copy mode) when samples cannot
    // be copied into the session folder. At damage (malformed XML, an
    // overlong text, a value out of reach, an unusable format, a node its
    // group refuses, a node deeper than ProjectFileRules::MaxLayerDepth,
    // groups left without their children) reading stops and what was valid
    // stays; a layer whose file cannot be taken (a name that
    // is not allowed, a missing or unreadable file, a link, a file named
    // twice) is kept empty and reading goes on. Either way the state is
    // marked partlyRead and "Damaged File" says so once: Partial. A channel
    // mask of 0, or none, reads as the default mask, as in the binary file
    // (ProjectFileRules::withDefaultMask). `claims`
    // (in-place mode) is shared by the documents of one recovery.
    //
    // A sample file with a journal of the document's "journal" key was
    // changed by a step the document does not hold: in place it is rolled
    // back and the journal removed, in copy mode the copy is rolled back. A
    // journal of another key is removed (in place) or ignored. A file that
    // cannot be rolled back is lost, like a missing one.
    static ProjectRead read(ProjectState& state, const QString& path, ReadMode mode, QWidget* parent,
                            FileClaims* claims = nullptr);
};
