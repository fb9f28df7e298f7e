#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <vector>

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
    // keeping, so that it holds the size the file had. A journal begins as a
    // new file, synced, that a rename puts at the journal's name, whose
    // folder entry is then synced too: it never writes through a name that
    // holds anything but this program's journal. False, with the reason,
    // when the journal cannot be written: it is then as it was.
    bool keep(const QString& samplePath, const char* mapped, qint64 fileBytes, qint64 offset, qint64 bytes,
              bool sizeChanges, QString* error);
    // Whether the last keep() failed because the journal's name holds
    // something that is not this program's journal (a link, a folder, a
    // FIFO, another user's file, a file with other names): nothing was
    // written there, and no journal can be until it goes.
    bool isNameTaken() const { return m_nameTaken; }

    // Whether a journal file was begun for the present key.
    bool hasBegun() const { return m_base >= 0; }
    quint64 key() const { return m_key; }

    // Recovery of `samplePath` under a backup of key `key`: a journal of that
    // key is applied to `targetPath` (the sample file itself, or a copy of
    // it), which is cut or grown to the size the journal began with and
    // synced. Only a journal that fits is applied: a regular file of this
    // user with no other name (opened without following a link or waiting
    // on a FIFO) whose
    // size is a whole number of `frameBytes`-byte frames, equal to
    // `backupBytes` (the size the backup gives the file; -1: unknown),
    // whose whole records lie inside that size, and which holds every byte
    // it would add to the target. With `removeJournal` the journal is removed
    // once applied, or at once when it is one of another key. True when there
    // was nothing to apply (no key, no journal, something at the journal's
    // name that is no journal of this program: left alone) or it was
    // applied; false, with the reason, when the journal does not fit (the
    // target and the journal are left as they were) or the target could not
    // be put back.
    static bool rollBack(const QString& samplePath, quint64 key, const QString& targetPath, bool removeJournal,
                         QString* error, qint64 frameBytes = 1, qint64 backupBytes = -1);

    // Removes the journal of `samplePath` when it is a regular file of this
    // user (a second name of it keeps its bytes); anything else at its name
    // is left alone.
    static void removeFor(const QString& samplePath);

private:
    bool begin(const QString& path, const std::vector<char>& out, QString* error);
    bool append(const QString& path, const std::vector<char>& out, QString* error);

    quint64 m_generation = ~quint64(0);
    quint64 m_key = 0;
    qint64 m_base = -1;          // the file's size when the journal began; -1: not begun
    qint64 m_journalBytes = 0;   // bytes of the journal file
    // The journal file begun, told apart from anything put at its name since.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_nameTaken = false;
    QSet<qint64> m_keptBlocks;
};
