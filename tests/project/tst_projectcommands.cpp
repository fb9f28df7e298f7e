/*
 * Runs the project commands the way a person or a host program would and compares the tabs, files,
 * dialogs, notices and backups they leave. The session folder and the fixture plug-ins last for
 * the whole run, while init() gives each case a fresh file folder, history and set of tabs, which
 * cleanup() takes down again. Answers and FileAnswers reply to message boxes and file dialogs, and
 * ModalAnswer to the format dialog; they must exist before the command is called, because the
 * command waits for its reply.
 */
#include "project/HostNotice.h"
#include "project/LastFolder.h"
#include "project/ProjectTabs.h"

#include "core/Layer.h"
#include "core/Metatypes.h"
#include "dialogs/SamplingFormatDialog.h"
#include "engine/HistoryModel.h"
#include "tests/fixtures/EventRecorder.h"
#include "tests/project/FixtureFilePlugins.h"
#include "tests/project/NoticeServer.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/TestProject.h"
#include "widgets/QComboBoxExt.h"

#include "pluginapi/ILayer.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using TestSupport::FixtureFilePlugins;
using TestSupport::NoticeServer;

namespace {

// Shared by the WAV files, the layers and the expected values, so a format that changes on the way
// shows up as a mismatch. The mask 3 sets two bits, one for each of the two channels.
SamplingFormat stereo48k()
{
    SamplingFormat format;
    format.sampleRate = 48000;
    format.channels = 2;
    format.channelsMask = 3;
    return format;
}

// Builds the path from the same session properties the program runs with. It has to follow the
// naming of the real backups, or the tests that expect a backup to be gone would pass without
// looking at the right file.
QString backupFile(quint32 number)
{
    return QDir(qApp->property("sessionpath").toString())
        .filePath(QStringLiteral("session_%1_project_%2.kvx").arg(qApp->property("sessionid").toString()).arg(number));
}

// Matches by prefix alone, so backups of any session id or project number in the folder are
// counted.
QStringList backupFiles()
{
    return QDir(qApp->property("sessionpath").toString()).entryList({QStringLiteral("session_*")}, QDir::Files);
}

// Answers the questions in turn ("Yes", "No" or "Cancel"; No once the
// answers are used up), Ok to every other box, and keeps every request as
// "title|text".
struct Answers
{
    QStringList asked;
    // The responder owns a copy of the answers and is mutable so that it can use them up one by
    // one. It also holds a pointer to this object to record what was asked, so the object must
    // stay where it is until its destructor removes the responder.
    explicit Answers(QStringList answers = {})
    {
        Prompt::setResponder([this, answers](const Prompt::Request& request) mutable {
            asked << request.title + QLatin1Char('|') + request.text;
            // Recorded above but answered without taking from the list, so an error box between
            // two questions does not shift the answers.
            if (request.kind != Prompt::Kind::Question)
                return QMessageBox::Ok;
            const QString answer = answers.isEmpty() ? QStringLiteral("No") : answers.takeFirst();
            return answer == QLatin1String("Yes")      ? QMessageBox::Yes
                   : answer == QLatin1String("Cancel") ? QMessageBox::Cancel
                                                       : QMessageBox::No;
        });
    }
    // There is one responder at a time, not a stack: a later Answers replaces an earlier one, and
    // this clears whichever is installed.
    ~Answers() { Prompt::setResponder({}); }
};

// Answers the file dialogs in turn (empty: cancelled) and keeps the requests.
struct FileAnswers
{
    QList<Prompt::FileRequest> requests;
    // Works like Answers: the list is copied into the responder and used up in order. Once it is
    // empty the dialog counts as cancelled, so an unexpected extra dialog cannot pick a file.
    explicit FileAnswers(QStringList answers)
    {
        Prompt::setFileResponder([this, answers](const Prompt::FileRequest& request) mutable {
            requests << request;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    ~FileAnswers() { Prompt::setFileResponder({}); }
};

// Goes through the program's own encoder, so the tests pin the code, the path and the order of
// notices but not their byte layout.
QByteArray notice(qint16 code, const QString& path)
{
    return HostNotice::message(code, path);
}

} // namespace

// The project commands on real project files, the fixture WAV plug-ins and
// the undo history: new, open, parse, save, save as, close and close all,
// with their questions, dialogs, host notices and session backups.
class TestProjectCommands : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, unlike m_files below, so that a backup left behind by one
    // case is still there for cleanup() to find.
    QTemporaryDir m_session;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<FixtureFilePlugins> m_fixture;
    // Declared before m_tabs, so it is also destroyed after the tabs when the test object goes.
    std::unique_ptr<HistoryModel> m_history;
    std::unique_ptr<ProjectTabs> m_tabs;

    QString file(const QString& name) const { return m_files->filePath(name); }
    // The index is a tab's present position. Closing a tab moves the later ones down, so fetch the
    // project again after that, or remember its number as close() does.
    ProjectState& project(int tab) { return m_tabs->projects()[tab]; }

    // A stereo WAV file of 4800 frames.
    QString writeWav(const QString& name)
    {
        const QString path = file(name);
        // An empty result means that writing failed; tests that depend on the file check for it.
        // 4800 frames at 48 kHz are a tenth of a second.
        if (!m_fixture->writeWav(path, stereo48k(), TestSupport::sineFrames(stereo48k(), 4800, 440.0), 16, false))
            return QString();
        return path;
    }

    // A stereo project of one 4800-frame layer in a new tab, under `path`.
    int addTab(const QString& path, bool modified = false)
    {
        ProjectState state = m_tabs->newProjectState();
        state.setFormat(stereo48k());
        const LayerPtr layer = Layer::create(stereo48k(), QStringLiteral("A"), true, false, 1, 1.0f,
                                             QColor(Qt::white), 0, QString(), false, true);
        // One channel's worth of a constant value. The loop below writes the same buffer to
        // channel 0 and then to channel 1.
        const std::vector<float> samples(4800, 0.25f);
        for (int channel = 0; channel < 2; ++channel)
            layer->writeSamples(samples.data(), Range{0, 4800}, channel, true);
        state.layerRoot.layer(LayerRoot::Project)->appendChild(layer, false);
        state.layerRoot.setActiveLayer(layer);
        state.filePath = path;
        // The tab has its own state from here on, so the lines below go through project(tab) and
        // not through the local one.
        const int tab = m_tabs->addProject(state);
        // Setting the field directly tells nobody, so the title and the backup are brought up to
        // date by hand afterwards.
        project(tab).modified = modified;
        m_tabs->updateTabTitle(tab);
        m_tabs->backup(tab);
        return tab;
    }

    // A project file of one layer, written without a tab.
    QString writeProjectFile(const QString& name)
    {
        const int tab = addTab(file(QStringLiteral("source.wav")));
        const QString path = file(name);
        const bool written = m_tabs->writeBinaryProject(project(tab), path);
        // Forced, so no question comes up, and the caller is back to the number of tabs it had
        // before. The project number this tab took stays used.
        m_tabs->close(tab, true);
        return written ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // Defaults and session folder are set before any tabs are built, as those write their
        // backups there.
        TestSupport::setProjectDefaults();
        qApp->setProperty("sessionpath", m_session.path());
        m_fixture = std::make_unique<FixtureFilePlugins>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    }

    void init()
    {
        // A new folder for each case, so a file written by one data row cannot make another row
        // pass.
        m_files = std::make_unique<QTemporaryDir>();
        // Gives the open dialog a known starting folder, which openOrParseInANewTab() checks in
        // the request.
        LastFolder::store(m_files->path());
        // The plug-ins outlive a single case, and close() switches on a failing export in one of
        // them.
        m_fixture->reset();
        // The undo history registers on the bus before the tabs, as the main
        // window builds them.
        m_history = std::make_unique<HistoryModel>();
        m_tabs = std::make_unique<ProjectTabs>();
        m_tabs->setFilePlugins(m_fixture->plugins());
    }

    void cleanup()
    {
        {
            // Closing what a test left open asks nothing of a person.
            Answers no;
            // Done while the responder is installed and before the history goes, the reverse of
            // the order in init().
            m_tabs.reset();
        }
        m_history.reset();
        Prompt::setFileResponder({});
        // Holds for each case, whatever it tested: once the tabs are gone, no backup may remain in
        // the session folder.
        QCOMPARE(backupFiles(), QStringList());
    }

    // -----------------------------------------------------------------
    // New project

    void newProjectProposesAFormat_data()
    {
        QTest::addColumn<bool>("copyFirst");
        QTest::addColumn<SamplingFormat>("proposed");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QVariant>("storedRate");
        SamplingFormat mono;
        mono.sampleRate = 48000;
        mono.channels = 1;
        mono.channelsMask = 4;
        // 480000 frames at 48 kHz are ten seconds, the length proposed when nothing has been
        // copied.
        QTest::newRow("settings' defaults") << false << mono << qint64(480000) << QVariant("48000");
        // Here both format and length come from the copied selection: 96000 frames are two
        // seconds.
        QTest::newRow("format last copied") << true << stereo48k() << qint64(96000) << QVariant("48000");
        // No format holds such a rate: the shipped one stands in.
        QTest::newRow("a rate beyond every format") << false << mono << qint64(480000) << QVariant("1e300");
    }

    void newProjectProposesAFormat()
    {
        QFETCH(bool, copyFirst);
        QFETCH(SamplingFormat, proposed);
        QFETCH(qint64, length);
        QFETCH(QVariant, storedRate);
        // Has to stay in scope until newProject() below has read the rate.
        const TestSupport::AppPropertyScope scope{{"defaultsamplerate", storedRate}};
        // Remembers the format of a selection and then closes its tab, so the proposal can come
        // from nothing but the remembered format.
        if (copyFirst) {
            const int tab = addTab(file(QStringLiteral("copied.kvp")));
            const std::vector<float> samples(96000, 0.5f);
            const LayerPtr selection = project(tab).layerRoot.layer(LayerRoot::Selection);
            for (int channel = 0; channel < 2; ++channel)
                selection->writeSamples(samples.data(), Range{0, 96000}, channel, true);
            QVERIFY(m_tabs->saveClipboardFormat());
            QVERIFY(m_tabs->close(tab, true));
        }
        // With no tab open there is nothing to take a format from. The failed call must also leave
        // the remembered one alone, which the second row then relies on.
        QVERIFY(!m_tabs->saveClipboardFormat());

        SamplingFormat shown;
        qint64 shownLength = -1;
        QString title;
        QString button;
        // Starts as true, and the length above as -1, so the checks below fail if the dialog's
        // callback did not run.
        bool modeShown = true;
        TestSupport::ModalAnswer<SamplingFormatDialog> answer(
            [&](SamplingFormatDialog* dialog) {
                // The values are copied while the dialog is open; it may be gone once newProject()
                // returns.
                shown = dialog->chosenFormat();
                shownLength = dialog->chosenLength();
                title = dialog->windowTitle();
                button = dialog->acceptButton()->text();
                // The dialog may have no mode box at all, which is as good as a hidden one here.
                modeShown = dialog->modeBox() && dialog->modeBox()->isVisible();
            },
            TestSupport::ModalAnswer<SamplingFormatDialog>::Close::Accept);
        QVERIFY(m_tabs->newProject());
        QVERIFY(answer.found());
        QCOMPARE(shown, proposed);
        QCOMPARE(shownLength, length);
        QCOMPARE(title, QStringLiteral("New Project Format"));
        QCOMPARE(button, QStringLiteral("Create"));
        QVERIFY(!modeShown);

        QCOMPARE(m_tabs->count(), 1);
        const ProjectState& state = project(0);
        QCOMPARE(state.filePath, QStringLiteral("Untitled-%1").arg(state.number));
        QCOMPARE(state.format, proposed);
        // Creating the project is itself the first step, at row 0, and counts as unmodified:
        // closing it right away has nothing to save.
        QCOMPARE(state.history.size(), 1);
        QCOMPARE(state.history.at(0).name(), QStringLiteral("New"));
        QCOMPARE(state.historyRow, 0);
        QVERIFY(!state.modified);
        QCOMPARE(m_tabs->tabText(0), QStringLiteral("Untitled-%1").arg(state.number));
        const QList<LayerPtr> layers = state.layerRoot.layer(LayerRoot::Project)->children(2);
        QCOMPARE(layers.size(), 1);
        QCOMPARE(layers[0]->name(), QStringLiteral("Layer 1"));
        QCOMPARE(layers[0]->format(), proposed);
        QCOMPARE(layers[0]->range(false), (Range{0, length}));
        QCOMPARE(state.layerRoot.layer(LayerRoot::Active), layers[0]);
        QVERIFY(QFileInfo::exists(backupFile(state.number)));
    }

    void newProjectCancelled()
    {
        TestSupport::ModalAnswer<SamplingFormatDialog> answer(
            {}, TestSupport::ModalAnswer<SamplingFormatDialog>::Close::Reject);
        // The check of found() after this proves that the dialog did come up, so the refusal is
        // due to the cancel and not to an earlier failure.
        QVERIFY(!m_tabs->newProject());
        QVERIFY(answer.found());
        QCOMPARE(m_tabs->count(), 0);
        QCOMPARE(backupFiles(), QStringList());
    }

    // -----------------------------------------------------------------
    // Open and parse

    void openOrParseInANewTab_data()
    {
        QTest::addColumn<bool>("viaDialog");
        QTest::addColumn<QString>("name");
        QTest::newRow("project file, dialog") << true << "song.kvp";
        QTest::newRow("project file, parse") << false << "song.kvp";
        QTest::newRow("audio file, dialog") << true << "take.wav";
        QTest::newRow("audio file, parse") << false << "take.wav";
    }

    void openOrParseInANewTab()
    {
        QFETCH(bool, viaDialog);
        QFETCH(QString, name);
        // Writing the project file opens and closes a tab of its own, so the case still starts
        // with none. The spy and the responders come after it and see nothing of this preparation.
        const QString path = name.endsWith(QLatin1String(".wav")) ? writeWav(name) : writeProjectFile(name);
        QVERIFY(!path.isEmpty());
        QSignalSpy recent(m_tabs.get(), &ProjectTabs::recentFileUpdated);
        Answers answers;
        FileAnswers files({path});
        QVERIFY(viaDialog ? m_tabs->open() : m_tabs->parse(path));
        QCOMPARE(answers.asked, QStringList());
        // The responder is installed for parse() too, so a count of 0 shows that no dialog was
        // asked for.
        QCOMPARE(files.requests.size(), viaDialog ? 1 : 0);
        if (viaDialog) {
            QCOMPARE(files.requests[0].caption, QStringLiteral("Open Project"));
            QCOMPARE(files.requests[0].directory, m_files->path());
            QVERIFY(files.requests[0].filter.startsWith(QStringLiteral("All Supported Formats (")));
            QCOMPARE(LastFolder::read(), m_files->path());
        }

        QCOMPARE(m_tabs->count(), 1);
        const ProjectState& state = project(0);
        QCOMPARE(state.filePath, path);
        QCOMPARE(state.layerRoot.layer(LayerRoot::Project)->children(2).size(), 1);
        QCOMPARE(state.history.last().name(), QStringLiteral("Open"));
        // Only the dialog's step goes through the undo history.
        QCOMPARE(state.modified, viaDialog);
        // The mark follows the modified flag: "song.kvp*" after the dialog, "song.kvp" after
        // parse().
        QCOMPARE(m_tabs->tabText(0), name + (viaDialog ? QStringLiteral("*") : QString()));
        QCOMPARE(recent.size(), 1);
        QCOMPARE(recent[0][0].toString(), path);
        QVERIFY(QFileInfo::exists(backupFile(state.number)));
    }

    void openDialogStartsInAnExistingFolder()
    {
        // The stored folder does not exist. The request must then carry an empty folder and not
        // the stale path.
        LastFolder::store(file(QStringLiteral("gone")));
        FileAnswers files({QString()});
        QVERIFY(!m_tabs->open());
        QCOMPARE(files.requests.size(), 1);
        QCOMPARE(files.requests[0].directory, QString());
        QCOMPARE(m_tabs->count(), 0);
    }

    void unreadableFilesAddNoTab_data()
    {
        QTest::addColumn<bool>("viaDialog");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("asked");
        const QString unsupportedFormat =
            QStringLiteral("Unsupported Format|The file you selected could not be read (unsupported format).");
        const QString unsupportedExtension =
            QStringLiteral("Unsupported Extension|The file you selected is not supported.");
        // The same file gets different messages by route: the dialog's way reports an unreadable
        // format, while parse() turns the extension down beforehand.
        QTest::newRow("dialog, unknown extension") << true << "notes.xyz" << QStringList{unsupportedFormat};
        QTest::newRow("dialog, no WAV inside") << true << "fake.wav" << QStringList{unsupportedFormat};
        QTest::newRow("parse, unknown extension") << false << "notes.xyz" << QStringList{unsupportedExtension};
        QTest::newRow("parse, missing audio file") << false << "gone.wav" << QStringList{unsupportedFormat};
        // A missing project file is refused without any message, unlike the missing audio file
        // above.
        QTest::newRow("parse, missing project file") << false << "gone.kvp" << QStringList();
        QTest::newRow("parse, no project inside") << false << "fake.kvp"
                                                  << QStringList{QStringLiteral("Unsupported|Unsupported file format.")};
    }

    void unreadableFilesAddNoTab()
    {
        QFETCH(bool, viaDialog);
        QFETCH(QString, name);
        QFETCH(QStringList, asked);
        const QString path = file(name);
        // Names starting with "gone" are left uncreated to stand for missing files. The others
        // exist but hold text that no reader accepts.
        if (!name.startsWith(QLatin1String("gone"))) {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("plain text, no audio and no project");
        }
        // Asking for a state uses up a number itself, which is where the 1 in the last check comes
        // from.
        const quint32 before = m_tabs->newProjectState().number;
        Answers answers;
        FileAnswers files({path});
        QVERIFY(!(viaDialog ? m_tabs->open() : m_tabs->parse(path, 0, 0, QStringLiteral("Host"))));
        QCOMPARE(answers.asked, asked);
        QCOMPARE(m_tabs->count(), 0);
        QCOMPARE(backupFiles(), QStringList());
        // Only the number is used up, and only once the file was to be read.
        const quint32 used = name.endsWith(QLatin1String(".xyz")) && !viaDialog ? 0 : 1;
        // If the number before was 5, a file refused by its extension leaves 6 as the next one. A
        // file that was tried takes 6 for itself, so the next is 7.
        QCOMPARE(m_tabs->newProjectState().number, before + 1 + used);
    }

    void parseChoosesWhereTheFileGoes_data()
    {
        QTest::addColumn<int>("sessionType");
        QTest::addColumn<bool>("tabOpen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("merged");
        // Type 0 opens a tab of its own and type 1 merges into the current project; type 2 is
        // covered by replaceClosesTheHostsTabs().
        QTest::newRow("edit with a tab open") << 0 << true << "take.wav" << false;
        QTest::newRow("merge") << 1 << true << "take.wav" << true;
        // With nothing to merge into, the file opens in a tab of its own. A project file does so
        // as well, even with a tab open.
        QTest::newRow("merge without a tab") << 1 << false << "take.wav" << false;
        QTest::newRow("merge of a project file") << 1 << true << "song.kvp" << false;
    }

    void parseChoosesWhereTheFileGoes()
    {
        QFETCH(int, sessionType);
        QFETCH(bool, tabOpen);
        QFETCH(QString, name);
        QFETCH(bool, merged);
        const QString path = name.endsWith(QLatin1String(".wav")) ? writeWav(name) : writeProjectFile(name);
        QVERIFY(!path.isEmpty());
        if (tabOpen)
            addTab(file(QStringLiteral("open.kvp")));
        const int historySize = tabOpen ? project(0).history.size() : 0;
        // Created after the preparation, so the events counted below belong to parse() alone.
        EventRecorder events;
        Answers answers;
        QVERIFY(m_tabs->parse(path, 0, sessionType));
        QCOMPARE(answers.asked, QStringList());
        // One tab after a merge or when none was open before, otherwise the old tab and the new
        // one.
        QCOMPARE(m_tabs->count(), merged || !tabOpen ? 1 : 2);
        const ProjectState& state = project(m_tabs->currentIndex());
        if (merged) {
            // The file became the first layer of the open project, unsaved
            // work without a step of its own.
            const QList<LayerPtr> layers = state.layerRoot.layer(LayerRoot::Project)->children(1);
            QCOMPARE(layers.size(), 2);
            QCOMPARE(layers[0]->name(), name);
            QCOMPARE(state.layerRoot.layer(LayerRoot::Active), layers[0]);
            QCOMPARE(state.filePath, file(QStringLiteral("open.kvp")));
            QVERIFY(state.modified);
            QCOMPARE(state.history.size(), historySize);
            QCOMPARE(events.count(LayerContentChange), 1);
            // The announced change spans the imported audio, frames 0 to 4800.
            QCOMPARE(events.contentChanges[0].start, qint64(0));
            QCOMPARE(events.contentChanges[0].length, qint64(4800));
            QCOMPARE(events.count(LayerActivate), 1);
            QVERIFY(events.historyNames.isEmpty());
        } else {
            QCOMPARE(state.filePath, path);
            QVERIFY(!state.modified);
        }
    }

    void parseForAHost()
    {
        NoticeServer server;
        QVERIFY(server.isListening());
        const QString path = writeWav(QStringLiteral("host.wav"));
        // The host's name holds markup on purpose; the check below expects it to be stored
        // unchanged.
        QVERIFY(m_tabs->parse(path, 4800, 0, QStringLiteral("Studio <b>A</b>"), server.name()));
        QCOMPARE(server.takeSent(), (QList<QByteArray>{notice(HostNotice::OpeningStarted, path),
                                                       notice(HostNotice::Opened, path)}));
        const ProjectState& state = project(0);
        QCOMPARE(state.hostFile, path);
        QCOMPARE(state.hostName, QStringLiteral("Studio <b>A</b>"));
        QCOMPARE(state.hostServer, server.name());
        // Read from its start, whatever start was given.
        QCOMPARE(state.layerRoot.layer(LayerRoot::Project)->range(false), (Range{0, 4800}));

        // A merge into a project does not make it the host's.
        addTab(file(QStringLiteral("own.kvp")));
        // The host still gets its two notices for a merge, though the project keeps no link to its
        // file.
        QVERIFY(m_tabs->parse(path, 0, 1, QStringLiteral("Studio"), server.name()));
        QCOMPARE(project(1).hostFile, QString());
        QCOMPARE(server.takeSent().size(), 2);
    }

    void replaceClosesTheHostsTabs_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Yes") << "Yes";
        QTest::newRow("No") << "No";
    }

    void replaceClosesTheHostsTabs()
    {
        QFETCH(QString, answer);
        const QString path = writeWav(QStringLiteral("host.wav"));
        // A tab with unsaved changes that is not the host's. Replacing must neither close it nor
        // ask about it.
        addTab(file(QStringLiteral("other.kvp")), true);
        // Type 0 opens the same file again instead of going to its tab, which makes two host tabs
        // and three tabs in all.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(m_tabs->parse(path, 0, 0, QStringLiteral("Studio")));
            project(m_tabs->currentIndex()).modified = true;
        }
        // Identifies the tab by its number, since its position alone would not show which project
        // survived.
        const quint32 kept = project(0).number;
        Answers answers({answer});
        QCOMPARE(m_tabs->parse(path, 0, 2, QStringLiteral("Studio")), answer == QLatin1String("Yes"));
        // One question, none about the unsaved changes of the tabs it closes.
        QCOMPARE(answers.asked, QStringList{QStringLiteral("Replace Project|Replace with new data from Studio ?")});
        if (answer == QLatin1String("Yes")) {
            // The two host tabs are gone and one new tab has come, next to the unrelated one. Two
            // backups below show that the closed tabs took theirs with them.
            QCOMPARE(m_tabs->count(), 2);
            QCOMPARE(project(0).number, kept);
            QCOMPARE(project(1).hostFile, path);
            QVERIFY(!project(1).modified);
            QCOMPARE(backupFiles().size(), 2);
        } else {
            QCOMPARE(m_tabs->count(), 3);
        }
    }

    // -----------------------------------------------------------------
    // Save

    void save_data()
    {
        QTest::addColumn<QString>("opened");  // the tab's path
        QTest::addColumn<bool>("damaged");    // read from a damaged file
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<QString>("chosen");  // the dialog's answer; empty: no dialog expected
        QTest::addColumn<QString>("written");
        QTest::newRow("imported audio file asks") << "take.wav" << false << false << "song.kvp" << "song.kvp";
        QTest::newRow("session backup asks") << "session.kvx" << false << false << "song.kvp" << "song.kvp";
        QTest::newRow("new project asks") << "Untitled-3" << false << false << "song.kvp" << "song.kvp";
        // The one row without a dialog: the path already names a project file that was read
        // completely.
        QTest::newRow("project file") << "song.kvp" << false << false << "" << "song.kvp";
        // The original may hold more than could be read, so saving must not write over it without
        // asking.
        QTest::newRow("damaged project file asks") << "song.kvp" << true << false << "fixed.kvp" << "fixed.kvp";
        QTest::newRow("save as asks") << "song.kvp" << false << true << "other.kvp" << "other.kvp";
        QTest::newRow("name without suffix") << "take.wav" << false << false << "name" << "name.kvp";
        // The suffix is added, not exchanged: "name.wav" becomes "name.wav.kvp", so the audio file
        // of that name is not overwritten.
        QTest::newRow("name with another suffix") << "take.wav" << false << false << "name.wav" << "name.wav.kvp";
        QTest::newRow("XML project") << "take.wav" << false << false << "song.kvx" << "song.kvx";
    }

    void save()
    {
        QFETCH(QString, opened);
        QFETCH(bool, damaged);
        QFETCH(bool, saveAs);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QDir(m_files->path()).mkdir(QStringLiteral("elsewhere"));
        // Differs from the folder the file is saved to, so the later check of LastFolder can tell
        // that the save has changed it.
        LastFolder::store(file(QStringLiteral("elsewhere")));
        const int tab = addTab(file(opened), true);
        project(tab).partlyRead = damaged;
        QSignalSpy recent(m_tabs.get(), &ProjectTabs::recentFileUpdated);
        Answers answers;
        FileAnswers files({chosen.isEmpty() ? QString() : file(chosen)});
        QVERIFY(saveAs ? m_tabs->saveAs() : m_tabs->save());
        QCOMPARE(answers.asked, QStringList());
        QCOMPARE(files.requests.size(), chosen.isEmpty() ? 0 : 1);
        if (!chosen.isEmpty()) {
            const Prompt::FileRequest& request = files.requests[0];
            QCOMPARE(request.mode, Prompt::FileMode::Save);
            QCOMPARE(request.caption, QStringLiteral("Save Project"));
            // The request's directory also carries the proposed file name: the last folder plus
            // the old name without its suffix, so "take.wav" proposes "elsewhere/take".
            QCOMPARE(request.directory,
                     file(QStringLiteral("elsewhere")) + QDir::separator() + QFileInfo(opened).completeBaseName());
            QCOMPARE(request.filter, QStringLiteral("%1 Project (*.kvp)").arg(QCoreApplication::applicationName()));
            QCOMPARE(LastFolder::read(), m_files->path());
        }

        const QString path = file(written);
        QVERIFY(QFileInfo(path).isFile());
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray head = saved.read(64);
        if (written.endsWith(QLatin1String(".kvx"))) {
            QVERIFY(head.contains("<kvxml"));
            // An XML project keeps its samples outside the file, in a folder named after it.
            QVERIFY(QFileInfo(file(QStringLiteral("song/layer0.pcm"))).isFile());
        } else {
            QVERIFY(head.startsWith("KVP02"));
        }
        QCOMPARE(project(tab).filePath, path);
        QVERIFY(!project(tab).modified);
        // Cleared by the save, since the file now written is complete. Otherwise the save further
        // down would ask again.
        QVERIFY(!project(tab).partlyRead);
        QCOMPARE(m_tabs->tabText(tab), written);
        QCOMPARE(recent.size(), 1);
        QCOMPARE(recent[0][0].toString(), path);
        // The backup knows the name: a crash now recovers the project as saved.
        QFile backup(backupFile(project(tab).number));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY(backup.readAll().contains(QByteArray(" path=\"") + path.toUtf8() + '"'));

        // Under its project name, the next save asks nothing.
        if (written.endsWith(QLatin1String(".kvp"))) {
            // The count of dialogs must stay what it was after the first save.
            QVERIFY(m_tabs->save(tab));
            QCOMPARE(files.requests.size(), chosen.isEmpty() ? 0 : 1);
        }
    }

    void saveFails_data()
    {
        QTest::addColumn<QString>("chosen"); // empty: the dialog is cancelled
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("cancelled") << "" << QStringList();
        QTest::newRow("binary writer fails") << "missing/song.kvp"
                                             << QStringList{QStringLiteral("Error Writing File|The project could not be "
                                                                           "written to %1.")};
        QTest::newRow("XML writer fails") << "missing/song.kvx"
                                          << QStringList{QStringLiteral("Error Writing File|The project could not be "
                                                                        "written to %1.")};
    }

    void saveFails()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, asked);
        const int tab = addTab(file(QStringLiteral("take.wav")), true);
        QSignalSpy recent(m_tabs.get(), &ProjectTabs::recentFileUpdated);
        Answers answers;
        FileAnswers files({chosen.isEmpty() ? QString() : file(chosen)});
        QVERIFY(!m_tabs->save());
        // The path is filled in here because the _data slot runs before init() has made this row's
        // folder.
        for (QString& each : asked)
            each = each.arg(file(chosen));
        QCOMPARE(answers.asked, asked);
        // A failed or cancelled save leaves path, modified flag and title as they were, so the
        // work still counts as unsaved.
        QCOMPARE(project(tab).filePath, file(QStringLiteral("take.wav")));
        QVERIFY(project(tab).modified);
        QCOMPARE(m_tabs->tabText(tab), QStringLiteral("take.wav*"));
        QCOMPARE(recent.size(), 0);
        // The writers must not create the folder that was missing.
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("missing"))));
    }

    // The file dialog asked about "name"; the project file "name.kvp" it
    // becomes is replaced only when the user says so.
    void saveAskBeforeReplacingTheNameWithTheSuffix_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("kept") << "No";
        QTest::newRow("replaced") << "Yes";
    }

    void saveAskBeforeReplacingTheNameWithTheSuffix()
    {
        QFETCH(QString, answer);
        const QString target = file(QStringLiteral("name.kvp"));
        {
            QFile existing(target);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            // Recognisable contents, so the refused case can prove that not a byte was changed.
            existing.write("someone else's file");
        }
        const int tab = addTab(file(QStringLiteral("take.wav")), true);
        Answers answers({answer});
        // The chosen name has no suffix. The file dialog therefore could not warn about
        // "name.kvp", and the command has to ask by itself.
        FileAnswers files({file(QStringLiteral("name"))});
        QCOMPARE(m_tabs->save(), answer == QLatin1String("Yes"));
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY(answers.asked[0].startsWith(QStringLiteral("Save Project|")));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        if (answer == QLatin1String("Yes")) {
            QVERIFY(bytes.startsWith("KVP02"));
            QCOMPARE(project(tab).filePath, target);
        } else {
            QCOMPARE(bytes, QByteArray("someone else's file"));
            QCOMPARE(project(tab).filePath, file(QStringLiteral("take.wav")));
            QVERIFY(project(tab).modified);
        }
    }

    // -----------------------------------------------------------------
    // Close

    void close_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("failExport");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QList<int>>("notices");

        const QString update = QStringLiteral("Close Project|Update Studio File ?");
        // Questions name the project by its file name without the suffix: "a.kvp" gives "Save a
        // ?".
        const QString saveA = QStringLiteral("Close Project|Save a ?");
        const QList<int> none;
        QTest::newRow("unmodified") << false << false << false << false << QStringList() << QStringList() << true
                                    << none;
        QTest::newRow("Save: Yes") << false << true << false << false << QStringList{"Yes"} << QStringList{saveA}
                                   << true << none;
        QTest::newRow("Save: No") << false << true << false << false << QStringList{"No"} << QStringList{saveA}
                                  << true << none;
        QTest::newRow("Save: Cancel") << false << true << false << false << QStringList{"Cancel"}
                                      << QStringList{saveA} << false << none;
        // Forcing skips both questions although there are changes, but the host is still told that
        // its project was closed.
        QTest::newRow("forced") << true << true << true << false << QStringList() << QStringList() << true
                                << QList<int>{HostNotice::Closed};
        QTest::newRow("host: No, No") << true << true << false << false << QStringList{"No", "No"}
                                      << QStringList{update, saveA} << true << QList<int>{HostNotice::Closed};
        // The two questions are separate: writing the host's file back does not save the project.
        // The notices show the order, with the export finished before the close is reported.
        QTest::newRow("host: Yes, No") << true << true << false << false << QStringList{"Yes", "No"}
                                       << QStringList{update, saveA} << true
                                       << QList<int>{HostNotice::ExportBackStarted, HostNotice::ExportBackDone,
                                                     HostNotice::Closed};
        // A failed export stops the close: the tab stays, the question about saving does not
        // follow, and the host hears of the start but of no end.
        QTest::newRow("host: Yes, failing update")
            << true << true << false << true << QStringList{"Yes"}
            << QStringList{update, QStringLiteral("Error Writing File|The file you selected could not be written.")}
            << false << QList<int>{HostNotice::ExportBackStarted};
        QTest::newRow("host: Cancel") << true << true << false << false << QStringList{"Cancel"}
                                      << QStringList{update} << false << none;
        // Nothing changed since the host's file was read: it is left alone.
        QTest::newRow("host: unchanged") << true << false << false << false << QStringList() << QStringList()
                                         << true << QList<int>{HostNotice::Closed};
    }

    void close()
    {
        QFETCH(bool, host);
        QFETCH(bool, modified);
        QFETCH(bool, force);
        QFETCH(bool, failExport);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, closed);
        QFETCH(QList<int>, notices);
        NoticeServer server;
        QVERIFY(server.isListening());
        const QString hostFile = writeWav(QStringLiteral("host.wav"));
        // Set for each row, so the export fails just in the row that asks for it.
        m_fixture->object(1)->setProperty("failExport", failExport);
        // The tab closed is not the current one.
        const int tab = addTab(file(QStringLiteral("a.kvp")), modified);
        addTab(file(QStringLiteral("b.kvp")), true);
        // Read before closing, when the index still leads to this tab; the backup's name is built
        // from it afterwards.
        const quint32 number = project(tab).number;
        if (host) {
            project(tab).hostFile = hostFile;
            project(tab).hostName = QStringLiteral("Studio");
            project(tab).hostServer = server.name();
            // Edits are what make the host's file outdated, so the two flags go together here.
            // Without edits the question about updating must not come up.
            project(tab).hostFileOutdated = modified;
        }
        Answers answer(answers);
        // No answers at all: a file dialog would be cancelled and then show up in the count of
        // requests.
        FileAnswers files({});
        QCOMPARE(m_tabs->close(tab, force), closed);
        QCOMPARE(answer.asked, asked);
        QCOMPARE(files.requests.size(), 0);
        QCOMPARE(m_tabs->count(), closed ? 1 : 2);
        QCOMPARE(QFileInfo::exists(backupFile(number)), !closed);
        // Yes to "Save" saved that tab, not the current one.
        QCOMPARE(QFileInfo::exists(file(QStringLiteral("a.kvp"))), answers.contains(QStringLiteral("Yes"))
                                                                       && !host);
        // The current tab has changes too, but closing another one must not write it.
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("b.kvp"))));
        QList<QByteArray> expected;
        for (int code : notices)
            expected << notice(qint16(code), hostFile);
        QCOMPARE(server.takeSent(), expected);
    }

    // A WAV file given on the command line (its parent's name makes it a
    // host's file) is written back only with edits it lacks: closed as it
    // was opened or as it was last written back, nothing asks about it and
    // its bytes stay.
    void hostFileWrittenBackOnlyWhenEdited()
    {
        const QString path = writeWav(QStringLiteral("take.wav"));
        const auto bytes = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray original = bytes();
        // The helper returns nothing when the file cannot be read, so without this check two
        // failed reads would compare as equal.
        QVERIFY(!original.isEmpty());
        // The unedited round comes first, because the edited one writes the file back and its
        // bytes may then differ.
        for (bool edited : {false, true}) {
            QVERIFY(m_tabs->parse(path, 0, 0, QStringLiteral("bash")));
            const int tab = m_tabs->currentIndex();
            QVERIFY(!project(tab).hostFileOutdated);
            if (edited) {
                project(tab).markModified();
                // Brings the host's file up to date before the close, which is why no question
                // about updating it follows.
                QVERIFY(m_tabs->exportProjectBack(tab));
                QVERIFY(!project(tab).hostFileOutdated);
            }
            Answers answers;
            QVERIFY(m_tabs->close(tab));
            // The edit still asks to be saved as a project, nothing more.
            QCOMPARE(answers.asked, edited ? QStringList{QStringLiteral("Close Project|Save take ?")} : QStringList());
            QCOMPARE(m_tabs->count(), 0);
            if (!edited)
                QCOMPARE(bytes(), original);
        }
    }

    void closeAllStopsAtTheFirstRefusal_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("left");
        // The tabs are closed from the last one: c goes, the cancel at b stops the rest, and a and
        // b remain.
        QTest::newRow("No, Cancel") << QStringList{"No", "Cancel"} << 2;
        QTest::newRow("No to all") << QStringList{"No", "No", "No"} << 0;
    }

    void closeAllStopsAtTheFirstRefusal()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, left);
        for (const char* name : {"a.kvp", "b.kvp", "c.kvp"})
            addTab(file(QString::fromLatin1(name)), true);
        Answers answer(answers);
        QCOMPARE(m_tabs->closeAll(), left == 0);
        // As many questions as answers shows that nothing more is asked after the refusal.
        QCOMPARE(answer.asked.size(), answers.size());
        QCOMPARE(answer.asked.first(), QStringLiteral("Close Project|Save c ?"));
        QCOMPARE(m_tabs->count(), left);
        QCOMPARE(backupFiles().size(), left);
        // With two tabs left, the last one is b, the tab whose close was cancelled.
        if (left > 0)
            QCOMPARE(project(left - 1).filePath, file(QStringLiteral("b.kvp")));
        else
            QVERIFY(!m_tabs->close());
    }
};

// Creates the application object before the tests run, which the widgets, the dialogs and the
// properties set on qApp need.
QTEST_MAIN(TestProjectCommands)
#include "tst_projectcommands.moc"
