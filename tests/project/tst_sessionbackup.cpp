#include "project/ProjectTabs.h"
#include "project/SessionBackup.h"
#include "project/XmlProjectFile.h"

#include "core/SampleJournal.h"
#include "core/SessionFolder.h"

#include "tests/project/ProjectFileFixture.h"
#include "tests/support/ModalTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// A process id that no process has any more.
qint64 goneProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), QStringList());
    if (!process.waitForStarted())
        return 0;
    const qint64 id = process.processId();
    process.waitForFinished();
    return id;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void replaceContents(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Leaves the backup of `state` at `path` as a process killed after writing
// it would: every file it names stays on disk, and its writer is gone.
void leaveOrphan(ProjectState&& state, const QString& path)
{
    QStringList named;
    QVERIFY(XmlProjectFile::write(state, path, XmlProjectFile::WriteMode::Backup, nullptr, &named));
    for (const QString& file : qAsConst(named))
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".kept").constData()), 0);
    state = ProjectState();
    for (const QString& file : qAsConst(named))
        QVERIFY(QFile::rename(file + ".kept", file));
    QByteArray document = contents(path);
    document.replace(QByteArray("processid=\"") + QByteArray::number(QCoreApplication::applicationPid()) + '"',
                     QByteArray("processid=\"") + QByteArray::number(goneProcessId()) + '"');
    replaceContents(path, document);
}

// The journal key a backup document carries.
quint64 journalKeyOf(const QByteArray& document)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("journal=\"([0-9a-f]+)\"")).match(QString::fromUtf8(document));
    return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : 0;
}

// A journal of `key` that says its file had `base` bytes, and keeps nothing.
QByteArray emptyJournal(quint64 key, quint64 base)
{
    QByteArray bytes("KVJRNL1\n");
    for (const quint64 value : {key, base}) {
        char out[8];
        qToLittleEndian(value, out);
        bytes.append(out, 8);
    }
    return bytes;
}

QStringList historyNames(const ProjectState& state)
{
    QStringList names;
    for (const HistoryEntry& entry : state.history)
        names << entry.name();
    return names;
}

} // namespace

// The session backup of every open project, the sample files it keeps on
// disk, and the recovery of the backups a crashed run left.
class TestSessionBackup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SessionFolderFixture> m_session;
    std::unique_ptr<PromptRecorder> m_prompts;

    QString backupName(const QString& session, quint32 number) const
    {
        return m_session->filePath(QStringLiteral("session_%1_project_%2.kvx").arg(session).arg(number));
    }

    QStringList layerFiles() const
    {
        return m_session->files().filter(QRegularExpression(QStringLiteral("^layer\\(.*\\)\\.pcm$")));
    }

private slots:
    void init()
    {
        m_session = std::make_unique<SessionFolderFixture>();
        m_prompts = std::make_unique<PromptRecorder>();
        qApp->setProperty("sessionid", QStringLiteral("now"));
    }

    void cleanup()
    {
        m_prompts.reset();
        m_session.reset();
    }

    // One backup per project, in the session folder under this session's
    // id and the project's number; a negative tab is the current one.
    void backupOfEachTab()
    {
        ProjectTabs tabs;
        QVERIFY(!tabs.backup());
        tabs.addProject(nestedProject(100, tabs.newProjectState().number));
        tabs.addProject(nestedProject(100, tabs.newProjectState().number));
        QVERIFY(tabs.backup(0));
        QVERIFY(tabs.backup(-3));
        QVERIFY(!tabs.backup(2));
        QCOMPARE(m_session->files().filter(QStringLiteral(".kvx")),
                 QStringList({"session_now_project_1.kvx", "session_now_project_2.kvx"}));
        const QByteArray document = contents(backupName(QStringLiteral("now"), 2));
        for (const LayerPtr& layer : tabs.projects().at(1).layerRoot.layer(LayerRoot::Project)->children(2)) {
            if (!layer->fileName().isEmpty())
                QVERIFY(document.contains("path=\"" + QFileInfo(layer->fileName()).fileName().toUtf8() + '"'));
        }
    }

    // Without a "sessionpath" the backup goes to the default session folder.
    void backupWithoutSessionPath()
    {
        qApp->setProperty("sessionpath", QString());
        ProjectTabs tabs;
        ProjectState state = tabs.newProjectState();
        tabs.addProject(state);
        QVERIFY(tabs.backup());
        QVERIFY(QFile::exists(QDir(SessionFolder::path()).filePath(QStringLiteral("session_now_project_1.kvx"))));
        QFile::remove(QDir(SessionFolder::path()).filePath(QStringLiteral("session_now_project_1.kvx")));
    }

    // A layer that replaces its sample file, and one removed from the
    // project, leave the files the last backup names on disk until the next
    // backup; removing the tab lets the files it kept go.
    void filesOfTheLastBackupStay()
    {
        ProjectTabs tabs;
        tabs.addProject(nestedProject(100, tabs.newProjectState().number));
        const LayerPtr g1 = tabs.projects().at(0).layerRoot.layer(LayerRoot::Project)->children(0).at(0);
        LayerPtr l1 = g1->children(2).at(1);
        LayerPtr l2 = g1->children(2).at(2);
        QVERIFY(tabs.backup());
        const QString backedUp1 = QFileInfo(l1->fileName()).fileName();
        const QString backedUp2 = QFileInfo(l2->fileName()).fileName();

        // A new start reallocates: the layer moves to a new file.
        l1->setRange(Range{l1->range(false).start - 10, 50});
        const QString current = QFileInfo(l1->fileName()).fileName();
        QVERIFY(current != backedUp1);
        QVERIFY(g1->removeChild(l2, 0));
        // As a history step would take it: the group's backup lets it go too.
        g1->resetChanges(0);
        l2.reset();
        QVERIFY(layerFiles().contains(backedUp1));
        QVERIFY(layerFiles().contains(backedUp2));

        QVERIFY(tabs.backup());
        QVERIFY(!layerFiles().contains(backedUp1));
        QVERIFY(!layerFiles().contains(backedUp2));
        QVERIFY(layerFiles().contains(current));

        g1->children(0).at(0)->removeChild(l1, 0);
        g1->children(0).at(0)->resetChanges(0);
        l1.reset();
        QVERIFY(layerFiles().contains(current));
        tabs.removeProject(0);
        QVERIFY(!layerFiles().contains(current));
    }

    // After a crash with two open projects, one of them in a sub-folder,
    // each is recovered into a tab of its own with everything it held,
    // "Recover" as its history and its path kept, takes over the files its
    // backup names (moved into the session folder from the sub-folder), and
    // is backed up under this session before its old backup is removed. A
    // backup whose writer runs stays as it is; a backup that is no document
    // says so once and stays.
    void recoverAfterCrash()
    {
        qApp->setProperty("sessionid", QStringLiteral("old"));
        QList<ProjectSnapshot> expected;
        {
            ProjectState untitled = nestedProject(300, 4);
            untitled.filePath = QStringLiteral("Untitled-4");
            expected << ProjectSnapshot::of(untitled);
            leaveOrphan(std::move(untitled), backupName(QStringLiteral("old"), 4));
        }
        QVERIFY(QDir(m_session->path()).mkdir(QStringLiteral("sub")));
        {
            ProjectState saved = nestedProject(200, 9);
            saved.filePath = QStringLiteral("/music/song.kvp");
            saved.markers.clear();
            expected.prepend(ProjectSnapshot::of(saved));
            // Its files go into the sub-folder beside it.
            const QString sub = m_session->filePath(QStringLiteral("sub"));
            const QString backup = QDir(sub).filePath(QStringLiteral("session_older_project_9.kvx"));
            QStringList named;
            QVERIFY(XmlProjectFile::write(saved, backup, XmlProjectFile::WriteMode::Backup, nullptr, &named));
            for (const QString& file : qAsConst(named))
                QCOMPARE(::link(QFile::encodeName(file).constData(),
                                QFile::encodeName(QDir(sub).filePath(QFileInfo(file).fileName())).constData()),
                         0);
            saved = ProjectState();
            QByteArray document = contents(backup);
            document.replace("path=\"../", "path=\"");
            document.replace(QByteArray("processid=\"") + QByteArray::number(QCoreApplication::applicationPid()),
                             QByteArray("processid=\"") + QByteArray::number(goneProcessId()));
            replaceContents(backup, document);
        }
        const QString live = backupName(QStringLiteral("live"), 1);
        {
            ProjectState running = nestedProject(50, 1);
            QVERIFY(XmlProjectFile::write(running, live, XmlProjectFile::WriteMode::Backup, nullptr));
        }
        const QByteArray liveBytes = contents(live);
        const QString notADocument = backupName(QStringLiteral("old"), 5);
        replaceContents(notADocument, "not a document");
        const QStringList filesBefore = layerFiles();

        qApp->setProperty("sessionid", QStringLiteral("new"));
        ProjectTabs tabs;
        QVERIFY(tabs.recover());

        QCOMPARE(tabs.count(), 2);
        QCOMPARE(m_prompts->requests.size(), 1);
        QCOMPARE(m_prompts->requests.at(0).title, QStringLiteral("Error Opening Project"));
        QStringList paths;
        QStringList takenFiles;
        for (int tab = 0; tab < 2; ++tab) {
            const ProjectState& state = tabs.projects().at(tab);
            QCOMPARE(ProjectSnapshot::of(state).differences(expected.at(tab)), QStringList());
            QCOMPARE(historyNames(state), QStringList(QStringLiteral("Recover")));
            QVERIFY(!state.partlyRead);
            // Recovered work was never saved.
            QVERIFY(state.modified);
            const Range range = state.layerRoot.layer(LayerRoot::Project)->range(false);
            QCOMPARE(state.transportPosition, qMax<qint64>(0, range.start));
            QCOMPARE(state.area, state.layerRoot.layer(LayerRoot::Project)->area(false).clippedFrom(0.0));
            paths << state.filePath;
            QVERIFY(QFile::exists(backupName(QStringLiteral("new"), state.number)));
            for (const LayerPtr& layer : state.layerRoot.layer(LayerRoot::Project)->children(2)) {
                if (!layer->fileName().isEmpty()) {
                    QCOMPARE(QFileInfo(layer->fileName()).absolutePath(), QFileInfo(m_session->path()).absoluteFilePath());
                    takenFiles << QFileInfo(layer->fileName()).fileName();
                }
            }
        }
        QCOMPARE(paths, QStringList({"/music/song.kvp", "Untitled-4"}));
        QCOMPARE(tabs.tabText(1), QStringLiteral("Untitled-4*"));
        QVERIFY(!QFile::exists(backupName(QStringLiteral("old"), 4)));
        QVERIFY(!QFile::exists(m_session->filePath(QStringLiteral("sub/session_older_project_9.kvx"))));
        QCOMPARE(QDir(m_session->filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList());
        QCOMPARE(contents(live), liveBytes);
        QCOMPARE(contents(notADocument), QByteArray("not a document"));
        // The old session's own files are the recovered layers' now; the
        // sub-folder's came in under new names.
        for (const QString& file : filesBefore)
            QVERIFY(takenFiles.contains(file));
        QCOMPARE(takenFiles.size(), filesBefore.size() + 2);

        // Closing asks before the recovered work and its backup go.
        m_prompts->requests.clear();
        QVERIFY(tabs.close(1));
        QCOMPARE(m_prompts->requests.size(), 1);
        QCOMPARE(m_prompts->requests.at(0).text, QStringLiteral("Save Untitled-4 ?"));
    }

    // A backup that malformed XML cut short gives what it holds, warns once
    // and is kept as ".partial", never offered again.
    void recoverPartOfABackup()
    {
        const QString path = backupName(QStringLiteral("old"), 3);
        leaveOrphan(nestedProject(100, 3), path);
        QByteArray document = contents(path);
        document.truncate(document.indexOf("<layer name=\"L2"));
        replaceContents(path, document);

        ProjectTabs tabs;
        QVERIFY(tabs.recover());
        QCOMPARE(tabs.count(), 1);
        QStringList names;
        for (const LayerPtr& node : tabs.projects().at(0).layerRoot.layer(LayerRoot::Project)->children(2))
            names << node->name();
        QCOMPARE(names, QStringList({"G1", "G2 \u00fcber <&> \"q\"", "L1"}));
        QVERIFY(tabs.projects().at(0).partlyRead);
        QCOMPARE(m_prompts->requests.size(), 1);
        QCOMPARE(m_prompts->requests.at(0).title, QStringLiteral("Damaged File"));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(contents(path + QStringLiteral(".partial")), document);
        QVERIFY(QFile::exists(backupName(QStringLiteral("now"), tabs.projects().at(0).number)));

        QVERIFY(tabs.recover());
        QCOMPARE(tabs.count(), 1);
    }

    // Until the recovered project has a backup of this session, the old
    // backup is all that names its files: it stays.
    void oldBackupStaysWithoutANewOne()
    {
        const QString path = backupName(QStringLiteral("old"), 3);
        leaveOrphan(nestedProject(100, 3), path);
        ProjectTabs tabs;
        tabs.setBackupWriter([](const ProjectState&) { return false; });
        QVERIFY(tabs.recover());
        QCOMPARE(tabs.count(), 1);
        QVERIFY(QFile::exists(path));
    }

    // A run killed in the middle of a step left its sample files changed in
    // place: recovery gives the project as the backup saw it, never the
    // step half applied, and the journals go with it. Opened as a copy, the
    // backup gives the same and leaves the files and journals alone.
    void recoverRollsBackAStepUnderWay()
    {
        qApp->setProperty("sessionid", QStringLiteral("old"));
        const QString path = backupName(QStringLiteral("old"), 2);
        ProjectState state = nestedProject(2000, 2);
        QVERIFY(SessionBackup::write(state, path));
        const ProjectSnapshot expected = ProjectSnapshot::of(state);
        QStringList files;
        QList<LayerPtr> layers;
        for (const LayerPtr& layer : state.layerRoot.layer(LayerRoot::Project)->children(2)) {
            if (!layer->fileName().isEmpty()) {
                files << layer->fileName();
                layers << layer;
            }
        }
        QCOMPARE(layers.size(), 2);
        // A write inside the first layer, a cut of the second one's end.
        const Range first = layers.at(0)->range(false);
        const std::vector<float> loud(size_t(400 * 2), 0.5f);
        QVERIFY(layers.at(0)->writeSamples(loud.data(), {first.start + 100, 400}, -1, true));
        const Range second = layers.at(1)->range(false);
        layers.at(1)->setRange({second.start, second.length / 2});
        QVERIFY(ProjectSnapshot::of(state).differences(expected) != QStringList());

        // What the kill leaves: the files and journals as they are now.
        QStringList left = files;
        for (const QString& file : qAsConst(files)) {
            if (QFile::exists(SampleJournal::pathFor(file)))
                left << SampleJournal::pathFor(file);
        }
        QCOMPARE(left.size(), 4);
        for (const QString& file : qAsConst(left))
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".kept").constData()), 0);
        layers.clear();
        state = ProjectState();
        SessionBackup::release(path);
        for (const QString& file : qAsConst(left))
            QVERIFY(QFile::rename(file + ".kept", file));
        QByteArray document = contents(path);
        document.replace(QByteArray("processid=\"") + QByteArray::number(QCoreApplication::applicationPid()) + '"',
                         QByteArray("processid=\"") + QByteArray::number(goneProcessId()) + '"');
        replaceContents(path, document);

        {
            ProjectState copy;
            QCOMPARE(XmlProjectFile::read(copy, path, XmlProjectFile::ReadMode::Copy, nullptr), ProjectRead::Complete);
            QCOMPARE(ProjectSnapshot::of(copy).differences(expected), QStringList());
        }
        for (const QString& file : qAsConst(left))
            QVERIFY(QFile::exists(file));

        qApp->setProperty("sessionid", QStringLiteral("new"));
        ProjectTabs tabs;
        QVERIFY(tabs.recover());
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(ProjectSnapshot::of(tabs.projects().at(0)).differences(expected), QStringList());
        QCOMPARE(m_session->files().filter(QStringLiteral(".journal")), QStringList());
    }

    // A journal of the backup's key whose size does not fit the layer the
    // backup gives (24 bytes that say 1 TiB) is never applied: the layer is
    // reported damaged, and its file is neither grown nor taken over.
    void recoverRefusesAJournalThatDoesNotFit()
    {
        const QString path = backupName(QStringLiteral("old"), 2);
        ProjectState state = nestedProject(2000, 2);
        QVERIFY(SessionBackup::write(state, path));
        const QByteArray document = contents(path);
        const quint64 key = journalKeyOf(document);
        QVERIFY(key != 0);
        QStringList files;
        for (const LayerPtr& layer : state.layerRoot.layer(LayerRoot::Project)->children(2)) {
            if (!layer->fileName().isEmpty())
                files << layer->fileName();
        }
        QCOMPARE(files.size(), 2);
        for (const QString& file : qAsConst(files))
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".kept").constData()), 0);
        state = ProjectState();
        SessionBackup::release(path);
        for (const QString& file : qAsConst(files))
            QVERIFY(QFile::rename(file + ".kept", file));
        const QByteArray samples = contents(files.first());
        const QString journal = SampleJournal::pathFor(files.first());
        replaceContents(journal, emptyJournal(key, quint64(1) << 40));
        replaceContents(path, QByteArray(document).replace(
                                  QByteArray("processid=\"") + QByteArray::number(QCoreApplication::applicationPid()),
                                  QByteArray("processid=\"") + QByteArray::number(goneProcessId())));

        qApp->setProperty("sessionid", QStringLiteral("new"));
        ProjectTabs tabs;
        QVERIFY(tabs.recover());
        QCOMPARE(tabs.count(), 1);
        QVERIFY(tabs.projects().at(0).partlyRead);
        QCOMPARE(m_prompts->requests.size(), 1);
        QCOMPARE(contents(files.first()), samples);
        QVERIFY(QFile::exists(journal));
        for (const LayerPtr& layer : tabs.projects().at(0).layerRoot.layer(LayerRoot::Project)->children(2))
            QVERIFY(layer->fileName() != files.first());
    }

    // A backup with much to sync goes in place on another thread; until it
    // is, a change in place of a file it names waits, so that the backup on
    // disk and its journal give exactly what it saw, whenever a crash comes.
    void backupSyncedInTheBackgroundKeepsWhatItSaw()
    {
        const QString path = backupName(QStringLiteral("now"), 1);
        ProjectState state(1);
        state.setFormat(stereo(48000.0, 0x3));
        const qint64 frames = SessionBackup::BackgroundSyncBytes / 8 + 1000;
        const LayerPtr layer = Layer::create(state.format, QStringLiteral("L"), true, false, 1, 1.0f, Qt::red, 0,
                                             QString(), false, true);
        auto fill = [&](float value) {
            const std::vector<float> values(size_t(frames * 2), value);
            QVERIFY(layer->writeSamples(values.data(), {0, frames}, -1, true));
        };
        fill(0.25f);
        state.layerRoot.layer(LayerRoot::Project)->appendChild(layer, false);
        QVERIFY(SessionBackup::write(state, path));
        const QString file = layer->fileName();

        fill(0.5f);
        const QByteArray seen = contents(file);
        QVERIFY(SessionBackup::write(state, path, SessionBackup::Completion::Later));
        fill(0.75f);
        QVERIFY(SessionBackup::finish(path));

        // A crash now: what recovery would make of the file.
        const QByteArray document = contents(path);
        QVERIFY(document.contains(QByteArray("bytes=\"") + QByteArray::number(seen.size()) + '"'));
        const QString copy = file + QStringLiteral(".copy");
        QVERIFY(QFile::copy(file, copy));
        QString error;
        QVERIFY2(SampleJournal::rollBack(file, journalKeyOf(document), copy, false, &error, 8, seen.size()),
                 qPrintable(error));
        QVERIFY(contents(copy) == seen);
        QFile::remove(copy);
        SessionBackup::release(path);
    }

    // Two backups naming one file: only the first takes it over.
    void noFileTakenTwice()
    {
        const QString first = backupName(QStringLiteral("old"), 1);
        leaveOrphan(nestedProject(100, 1), first);
        const QString second = backupName(QStringLiteral("other"), 2);
        QFile::copy(first, second);

        ProjectTabs tabs;
        QVERIFY(tabs.recover());
        QCOMPARE(tabs.count(), 2);
        int filled = 0;
        for (const ProjectState& state : tabs.projects()) {
            for (const LayerPtr& layer : state.layerRoot.layer(LayerRoot::Project)->children(2))
                filled += layer->fileName().isEmpty() ? 0 : 1;
        }
        QCOMPARE(filled, 2);
        QCOMPARE(m_prompts->requests.size(), 1);
        QVERIFY(tabs.projects().at(1).partlyRead);
    }
};

QTEST_MAIN(TestSessionBackup)
#include "tst_sessionbackup.moc"
