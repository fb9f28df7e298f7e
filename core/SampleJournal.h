#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

// The journal of a sample file that a session backup names: before the file
// changes in place, the bytes about to change are appended to
// "<sample file>.journal" and synced, so that a crash in the middle of a step
// can put the file back as the backup on disk saw it.
//
// A journal begins with the key of the backup it belongs to (a number the
// backup document carries, new at every write of it) and the file's size
// then; each record is an offset, a length and the bytes the file held
// there. Bytes are kept in whole blocks of BlockBytes (clipped to that size),
// each at most once per backup, so a step costs what it changes, however
// many small writes make it. A record a crash cut short is ignored: the
// change it preceded never began.
//
// One object per sample file, owned by it and serialised like its writes;
// isKept() may run in many threads between them. The static functions are
// for recovery and may run on any thread.
class SampleJournal
{
public:
    static constexpr qint64 BlockBytes = 256 * 1024;

    static QString pathFor(const QString& samplePath);

    // Whether [offset, offset + bytes) of a file of `fileBytes` bytes may
    // change without keeping anything first: the journal follows backup
    // generation `generation` and holds those bytes (or they lie past the
    // size it began with, or no backup names the file).
    bool isKept(quint64 generation, qint64 offset, qint64 bytes, qint64 fileBytes) const;

    // Follows backup generation `generation`, in which `key` is the key of
    // the backup that names the file (0: none). A new key starts the
    // journal afresh; the old journal is the backup registry's to remove.
    void follow(quint64 generation, quint64 key);

    // Appends the bytes of [offset, offset + bytes) not yet kept, read from
    // `mapped` (the file's mapping, `fileBytes` long), and syncs the
    // journal. `sizeChanges` begins the journal even when no byte needs
    // keeping, so that it holds the size the file had. False, with the
    // reason, when the journal cannot be written: it is then as it was.
    bool keep(const QString& samplePath, const char* mapped, qint64 fileBytes, qint64 offset, qint64 bytes,
              bool sizeChanges, QString* error);

    // Whether a journal file was begun for the present key.
    bool hasBegun() const { return m_base >= 0; }
    quint64 key() const { return m_key; }

    // Recovery of `samplePath` under a backup of key `key`: a journal of that
    // key is applied to `targetPath` (the sample file itself, or a copy of
    // it), which is cut or grown to the size the journal began with and
    // synced. With `removeJournal` the journal is removed once applied, or
    // at once when it belongs to another key or is not one. True when there
    // was nothing to apply or it was applied; false, with the reason, when
    // the target could not be put back.
    static bool rollBack(const QString& samplePath, quint64 key, const QString& targetPath, bool removeJournal,
                         QString* error);

private:
    quint64 m_generation = ~quint64(0);
    quint64 m_key = 0;
    qint64 m_base = -1;          // the file's size when the journal began; -1: not begun
    qint64 m_journalBytes = 0;   // bytes of the journal file
    QSet<qint64> m_keptBlocks;
};
