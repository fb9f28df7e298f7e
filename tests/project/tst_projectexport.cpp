/*
 * Runs a project's export paths end to end against two fixture plug-ins that record what they are
 * handed, and checks the results, the prompts and the bytes sent to a local server. One fixture is
 * loaded for the whole run, while init() resets it and builds a fresh one-layer project before
 * each test function or data row. Tests then steer the plug-ins through dynamic properties such as
 * "exportFilters" and "failExport", call ProjectTabs, and read back the recorded export, the
 * prompts or the server's messages. cleanup() drops the project and requires that the session
 * folder holds no sample files.
 */
#include "project/HostNotice.h"
#include "project/LastFolder.h"
#include "project/ProjectTabs.h"

#include "core/Layer.h"
#include "tests/project/FixtureFilePlugins.h"
#include "tests/project/NoticeServer.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/TestProject.h"

#include "pluginapi/ILayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>
#include <memory>

using TestSupport::FixtureFilePlugins;
using TestSupport::NoticeServer;

namespace {

// The project, its samples and the WAV read back all share this format. The comparison after an
// export covers the whole SamplingFormat, so a change here moves both sides together.
SamplingFormat stereo48k()
{
    SamplingFormat format;
    format.sampleRate = 48000;
    format.channels = 2;
    format.channelsMask = 3;
    return format;
}

// Reads the folder from the application property at each call, so it gives a meaningful answer
// only once initTestCase() has set "sessionpath".
QStringList sessionFiles()
{
    return QDir(qApp->property("sessionpath").toString()).entryList({QStringLiteral("*.pcm")}, QDir::Files);
}

// Builds the expected bytes with the same HostNotice::message() that the project code can use, so
// comparisons against it show which notice arrived, not that the encoding is right. The layout
// itself is pinned by literal bytes in noticeBytesAtAServer().
QByteArray notice(qint16 code, const QString& path)
{
    return HostNotice::message(code, path);
}

} // namespace

// Export of a project's mix and the export back to a host's file through
// the fixture file plug-ins, the filter lists the file dialogs show, and the
// notices to a host's local server.
class TestProjectExport : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so both temporary folders outlive the fixture, the
    // project and the layer declared below them.
    QTemporaryDir m_session;
    QTemporaryDir m_files;
    std::unique_ptr<FixtureFilePlugins> m_fixture;
    std::unique_ptr<TestSupport::TestProject> m_project;
    LayerPtr m_layer;
    // Interleaved samples as given to the layer: 4000 stereo frames make 8000 floats. Offsets into
    // it are therefore frames times 2.
    std::vector<float> m_samples;

    // The index is the plug-in's place in the fixture, 0 or 1 in these tests, and is the same
    // index that lastExport() and exportCount() take.
    QObject* plugin(int index) const { return m_fixture->object(index); }

    // A published stereo project with one layer of 4000 frames from sample
    // `start`.
    void makeProject(qint64 start)
    {
        // May run a second time within one test, when a data row needs another start. It then
        // replaces the project init() made, so references taken earlier from state() or tabs()
        // must not be kept across the call.
        m_project = std::make_unique<TestSupport::TestProject>(stereo48k());
        m_samples = TestSupport::sineFrames(stereo48k(), 4000, 440.0);
        m_layer = m_project->addLayer(QStringLiteral("A"), m_samples);
        if (start != 0) {
            m_layer->moveBy(start);
            m_layer->resetChanges(0);
        }
        // Comes after the layer is added and moved, so what is published already has the layer at
        // its final start.
        m_project->publish();
        m_project->tabs().setFilePlugins(m_fixture->plugins());
    }
    ProjectState& state() { return m_project->state(); }
    ProjectTabs& tabs() { return m_project->tabs(); }

private slots:
    void initTestCase()
    {
        TestSupport::setProjectDefaults();
        // Has to be set before the first project is made, since init() builds one for each test
        // and sessionFiles() looks in this same folder.
        qApp->setProperty("sessionpath", m_session.path());
        m_fixture = std::make_unique<FixtureFilePlugins>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    }

    void init()
    {
        // Clears what the previous test left in the plug-ins, such as replaced filter lists or a
        // forced export failure, before the new project takes them over.
        m_fixture->reset();
        makeProject(0);
    }

    void cleanup()
    {
        // The responder set in exportDialog() captures that function's locals by reference, and
        // they are gone by now. It is cleared first so that no later dialog can call into them.
        Prompt::setFileResponder({});
        // The test's own hold on the layer must go before the folder is checked, because a layer
        // still held could keep its sample file alive. The check then catches session files that
        // outlive their project.
        m_layer.reset();
        m_project.reset();
        QCOMPARE(sessionFiles(), QStringList());
    }

    void importListPutsEveryPatternFirst()
    {
        // The plug-ins are given their filters in reverse alphabetical order, B before A, so the
        // expected lists show sorting across plug-ins rather than plug-in order.
        plugin(0)->setProperty("importFilters", QStringList{QStringLiteral("B (*.b)")});
        plugin(1)->setProperty("importFilters", QStringList{QStringLiteral("A (*.A *.a2)")});
        const QString project = QCoreApplication::applicationName() + QStringLiteral(" Project (*.kvp *.kvx)");
        // The combined entry lists the patterns in lower case (*.A becomes *.a) and in sorted
        // filter order, with a space before the closing bracket, while the single entries keep
        // their own spelling. The project entry stays ahead of the sorted ones. Passing false
        // removes both that entry and its patterns from the combined one.
        QCOMPARE(tabs().importFilterList(true),
                 QStringList({QStringLiteral("All Supported Formats (*.kvp *.kvx *.a *.a2 *.b )"), project,
                              QStringLiteral("A (*.A *.a2)"), QStringLiteral("B (*.b)")}));
        QCOMPARE(tabs().importFilterList(false),
                 QStringList({QStringLiteral("All Supported Formats (*.a *.a2 *.b )"), QStringLiteral("A (*.A *.a2)"),
                              QStringLiteral("B (*.b)")}));
        plugin(0)->setProperty("exportFilters", QStringList{QStringLiteral("Z (*.z)"), QStringLiteral("M (*.m)")});
        plugin(1)->setProperty("exportFilters", QStringList{QStringLiteral("A (*.a)")});
        // Export has no combined entry and no project entry. Z and M come from one plug-in and A
        // from the other, yet the result is one sorted list.
        QCOMPARE(tabs().exportFilterList(),
                 QStringList({QStringLiteral("A (*.a)"), QStringLiteral("M (*.m)"), QStringLiteral("Z (*.z)")}));
    }

    void matchingFilters_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        const QString project = QStringLiteral("Korvane Project (*.kvp *.kvx)");
        const QString a = QStringLiteral("A (*.A *.a2)");
        const QString wave = QStringLiteral("Wave (*.wav *.w*)");
        QTest::newRow("upper-case name, lower-case pattern") << "/music/SONG.A" << QStringList{a};
        QTest::newRow("upper-case pattern taken in lower case") << "song.a" << QStringList{a};
        QTest::newRow("second pattern") << "song.a2" << QStringList{a};
        // The result has one entry for each matching pattern, not for each filter: take.wav fits
        // both *.wav and *.w*, so the same filter appears twice.
        QTest::newRow("two patterns, two entries") << "take.wav" << QStringList{wave, wave};
        QTest::newRow("folder not matched") << "/x/y.wav/take.b" << QStringList();
        QTest::newRow("whole name only") << "song.a2.bak" << QStringList();
        QTest::newRow("project file, not the all-formats entry") << "p.kvx" << QStringList{project};
        // The combined entry in matchingFilters() holds *.txt2, which must not match notes.txt. A
        // pattern has to cover the whole name, not just its beginning.
        QTest::newRow("nothing") << "notes.txt" << QStringList();
    }

    void matchingFilters()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        const QStringList filters{QStringLiteral("All Supported Formats (*.kvp *.kvx *.a *.a2 *.wav *.w* *.txt2 )"),
                                  QStringLiteral("Korvane Project (*.kvp *.kvx)"), QStringLiteral("A (*.A *.a2)"),
                                  QStringLiteral("Wave (*.wav *.w*)")};
        QCOMPARE(ProjectTabs::matchingFilters(filters, file), expected);
    }

    void noticeBytesAtAServer()
    {
        NoticeServer server;
        QVERIFY(server.isListening());
        ProjectTabs::sendHostNotice(server.name(), HostNotice::ExportBackStarted, QStringLiteral("/a.wav"));
        // Two bytes of code (2), then four bytes of length, then the path as UTF-16, all
        // big-endian. The length counts bytes, not characters: "/a.wav" has 6 characters of 2
        // bytes, so it is 12, or 0C. Literal bytes are used so that a change in the encoder cannot
        // alter the expected value too.
        QCOMPARE(server.take().toHex(' ').toUpper(),
                 QByteArray("00 02 00 00 00 0C 00 2F 00 61 00 2E 00 77 00 61 00 76"));
    }

    void noticeNeedsAPlainServerName()
    {
        NoticeServer server;
        QVERIFY(server.isListening());
        ProjectTabs::sendHostNotice(QString(), HostNotice::Closed, QStringLiteral("/empty"));
        // The socket's own path would reach the server, were it not refused.
        ProjectTabs::sendHostNotice(server.fullName(), HostNotice::Closed, QStringLiteral("/path"));
        // The valid notice goes last on purpose. If either refused one had been sent, it would be
        // the first that take() returns, or would still be pending afterwards.
        ProjectTabs::sendHostNotice(server.name(), HostNotice::Opened, QStringLiteral("/named"));
        QCOMPARE(server.take(), notice(HostNotice::Opened, QStringLiteral("/named")));
        QVERIFY(!server.hasPending());
    }

    void noticeGoesOnlyToOurOwnSocket_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to our socket") << "link";
        QTest::newRow("a plain file") << "file";
        QTest::newRow("another user's socket") << "owner";
    }

    // Whoever named the server, a notice reaches only a socket file of this
    // user, never through a link.
    void noticeGoesOnlyToOurOwnSocket()
    {
        QFETCH(QString, kind);
        NoticeServer server;
        QVERIFY(server.isListening());
        const QByteArray socket = QFile::encodeName(server.fullName());
        QString name = server.name();
        // The process id keeps test runs going on at the same time from sharing one name in the
        // common temporary folder.
        const QString other = QStringLiteral("korvane-other-%1").arg(QCoreApplication::applicationPid());
        const QString otherPath = QDir::tempPath() + "/" + other;
        // QFile::link() does not replace an existing file, so a leftover from an aborted run with
        // the same process id would make the link case fail.
        QFile::remove(otherPath);
        if (kind == "link") {
            QVERIFY(QFile::link(server.fullName(), otherPath));
            name = other;
        } else if (kind == "file") {
            // The file is closed at the end of this branch but stays on disk, so the notice finds
            // an ordinary file under the name it was given.
            QFile file(otherPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // In the owner case the name stays the server's own and only the socket's owner
            // changes. Root can still connect to such a socket, so the ownership check alone can
            // hold the notice back. The user id is tested first, so chown() is tried only as root;
            // otherwise, or if it fails, the row is skipped.
            name = other;
        } else if (::getuid() != 0 || ::chown(socket.constData(), ::getuid() + 4242, gid_t(-1)) != 0) {
            QSKIP("only the superuser gives a socket to another user");
        }
        ProjectTabs::sendHostNotice(name, HostNotice::Opened, QStringLiteral("/a.wav"));
        // Runs after the send, which needs the entry in place, and before the comparison, since a
        // failing QCOMPARE returns at once and would leave the entry behind.
        QFile::remove(otherPath);
        QCOMPARE(server.takeSent(), QList<QByteArray>());
    }

    void exportStartsAtZeroWithShiftedMarkers_data()
    {
        QTest::addColumn<qint64>("layerStart");
        QTest::addColumn<qint64>("exportedStart");
        // Frames before 0 are cut off, so the export starts at 0 and not at -1000. A layer that
        // begins after 0 is exported from its own start, without leading silence.
        QTest::newRow("layer before 0") << qint64(-1000) << qint64(0);
        QTest::newRow("layer after 0") << qint64(500) << qint64(500);
    }

    void exportStartsAtZeroWithShiftedMarkers()
    {
        QFETCH(qint64, layerStart);
        QFETCH(qint64, exportedStart);
        makeProject(layerStart);
        const qint64 end = layerStart + 4000;
        // Only ranges with a length that lie wholly inside the export survive. With the layer at
        // -1000 the export covers 0 to 3000: marker 2 has no length, marker 3 starts at -1, and
        // marker 4 runs from 2995 to 3005. Marker 5 fills the range exactly, which shows that both
        // ends are inclusive limits.
        state().markers = {Marker(1, Range{600, 100}, "inside"), Marker(2, Range{700, 0}, "point"),
                           Marker(3, Range{exportedStart - 1, 10}, "sticks out before"),
                           Marker(4, Range{end - 5, 10}, "sticks out after"),
                           Marker(5, Range{exportedStart, end - exportedStart}, "all")};
        state().spectralMarkers = {SpectralMarker(800.5, 100, 20, 50, "inside"),
                                   SpectralMarker(double(exportedStart) - 0.5, 100, 20, 50, "before")};
        const QString target = m_files.filePath(QStringLiteral("mix.wav"));
        QVERIFY(tabs().exportFile(state(), target, FixtureFilePlugins::WavFilter, false));

        const QVariantMap handed = m_fixture->lastExport(1);
        const QVariantList markers = handed.value("markers").toList();
        QCOMPARE(markers.size(), 2);
        // Positions are handed over relative to the exported start: 600 stays 600 when the export
        // begins at 0 and becomes 100 when it begins at 500. Ids, lengths and labels are
        // unchanged.
        QCOMPARE(markers.at(0).toList(), QVariantList({1, 600 - exportedStart, 100, "inside"}));
        QCOMPARE(markers.at(1).toList(), QVariantList({5, 0, end - exportedStart, "all"}));
        QCOMPARE(handed.value("spectralMarkers").toList(),
                 QVariantList{QVariantList({800.5 - double(exportedStart), 100.0, 20.0, 50.0, "inside"})});
        // Zero bits means that no particular sample format is asked for, as opposed to the export
        // back of an imported file, which passes its own.
        QCOMPARE(handed.value("bits").toInt(), 0);
        QCOMPARE(handed.value("isFloat").toBool(), false);

        // The file holds the layer's frames from the exported start on, exactly (32-bit float).
        SamplingFormat read;
        const std::vector<float> samples = m_fixture->readWav(target, &read);
        QVERIFY(read == stereo48k());
        // For the layer at -1000 this is 1000 frames times 2 channels, so 2000 floats are missing
        // from the front and 6000 of 8000 remain. For the layer at 500 nothing is skipped.
        const size_t skipped = size_t(exportedStart - layerStart) * 2;
        QCOMPARE(samples.size(), m_samples.size() - skipped);
        QVERIFY(std::equal(samples.begin(), samples.end(), m_samples.begin() + qptrdiff(skipped)));
    }

    void nothingToExport_data()
    {
        QTest::addColumn<qint64>("layerStart");
        QTest::newRow("no layer") << qint64(0);
        QTest::newRow("wholly before 0") << qint64(-4000);
    }

    void nothingToExport()
    {
        QFETCH(qint64, layerStart);
        // A start of 0 marks the row that removes the layer. The other row moves it by -4000, so
        // its 4000 frames end exactly at 0 and none remain to export.
        if (layerStart == 0)
            state().layerRoot.layer(LayerRoot::Project)->removeChild(m_layer, 0);
        else
            m_layer->moveBy(layerStart);
        TestSupport::PromptRecorder prompts;
        QVERIFY(!tabs().exportFile(state(), m_files.filePath(QStringLiteral("none.wav")),
                                   FixtureFilePlugins::WavFilter, false));
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests[0].kind, Prompt::Kind::Warning);
        QCOMPARE(prompts.requests[0].title, QStringLiteral("Nothing to export"));
        QCOMPARE(prompts.requests[0].text, QStringLiteral("No data to export."));
        QCOMPARE(m_fixture->exportCount(0) + m_fixture->exportCount(1), 0);
    }

    void exportChoosesTheLastPluginAndReportsItsFailure()
    {
        TestSupport::PromptRecorder prompts;
        const QString target = m_files.filePath(QStringLiteral("two.wav"));
        QVERIFY(tabs().exportFile(state(), target, FixtureFilePlugins::WavFilter, false));
        QCOMPARE(m_fixture->exportCount(0), 0);
        QCOMPARE(m_fixture->exportCount(1), 1);

        // Filters are compared with their exact spelling. This one differs only in the case of its
        // pattern, so no plug-in takes it and the call fails without a prompt, unlike the failed
        // write below.
        QVERIFY(!tabs().exportFile(state(), target, QStringLiteral("Microsoft WAV (*.WAV)"), false));
        QVERIFY(prompts.requests.isEmpty());

        plugin(1)->setProperty("failExport", true);
        QVERIFY(!tabs().exportFile(state(), target, FixtureFilePlugins::WavFilter, false));
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests[0].kind, Prompt::Kind::Critical);
        QCOMPARE(prompts.requests[0].title, QStringLiteral("Error Writing File"));
        QCOMPARE(prompts.requests[0].text, QStringLiteral("The file you selected could not be written."));
    }

    void exportDialog()
    {
        plugin(0)->setProperty("exportFilters", QStringList{QStringLiteral("B (*.b)"), QStringLiteral("C (*.c)")});
        plugin(1)->setProperty("failExport", true);
        qApp->setProperty("defaultexportformat", QStringLiteral("B (*.b)"));
        // Only the last suffix is taken off for the suggested name, so "take.one.kvp" gives
        // "take.one".
        state().filePath = QStringLiteral("/projects/take.one.kvp");
        LastFolder::store(m_files.path());
        Prompt::FileRequest seen;
        QString preselected;
        QVariant guardMessage;
        struct sigaction guard = {};
        // Stands in for the file dialog and runs while it would be open. It therefore sees the
        // state that holds only during browsing: the message property and the SIGSEGV handler.
        // selectedFilter works both ways, bringing the preselected filter in and taking the chosen
        // one out.
        Prompt::setFileResponder([&](const Prompt::FileRequest& request) {
            seen = request;
            preselected = *request.selectedFilter;
            guardMessage = qApp->property("errormessage");
            // A null new action only queries the current handler, so the look itself changes
            // nothing.
            sigaction(SIGSEGV, nullptr, &guard);
            *request.selectedFilter = QString::fromLatin1(FixtureFilePlugins::WavFilter);
            return m_files.filePath(QStringLiteral("out/take.wav"));
        });
        TestSupport::PromptRecorder prompts;
        // The chosen folder is stored before the export runs, even one that fails.
        QVERIFY(!tabs().exportProject(-1));
        QCOMPARE(seen.mode, Prompt::FileMode::Save);
        QCOMPARE(seen.caption, QStringLiteral("Export File"));
        QCOMPARE(seen.directory, m_files.path() + QDir::separator() + QStringLiteral("take.one"));
        QCOMPARE(seen.filter, QStringLiteral("B (*.b);;C (*.c);;Microsoft WAV (*.wav)"));
        QCOMPARE(preselected, QStringLiteral("B (*.b)"));
        QCOMPARE(m_fixture->lastExport(1).value("filter").toString(), QString::fromLatin1(FixtureFilePlugins::WavFilter));
        QCOMPARE(LastFolder::read(), m_files.filePath(QStringLiteral("out")));
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(guardMessage.toString(),
                 QStringLiteral("A critical error happened during file browsing.<br/>Check shell extensions."));
        QVERIFY(guard.sa_handler != SIG_DFL);
        struct sigaction after = {};
        sigaction(SIGSEGV, nullptr, &after);
        // The handler must cover the dialog only. Left installed, it would blame a later crash
        // elsewhere on file browsing.
        QVERIFY(after.sa_handler == SIG_DFL);

        // A stored folder that is gone gives the documents folder; a cancelled dialog exports nothing.
        LastFolder::store(m_files.filePath(QStringLiteral("gone")));
        Prompt::setFileResponder([&](const Prompt::FileRequest& request) {
            seen = request;
            return QString();
        });
        QVERIFY(!tabs().exportProject(0));
        QCOMPARE(seen.directory, LastFolder::documentsFolder() + QDir::separator() + QStringLiteral("take.one"));
        // The count of 1 is the failed export from the first half, since an attempt counts even
        // when it fails. The cancelled dialog adds nothing.
        QCOMPARE(m_fixture->exportCount(1), 1);
    }

    void exportBackTakesTheLastSortedFilterWithTheSuffix_data()
    {
        QTest::addColumn<QString>("hostFile");
        QTest::addColumn<QString>("expected");
        // Sorted, the filters are AIFF, Files from, the plain WAV one, then Wave Files. The
        // lower-cased suffix with its dot is searched as a substring of the patterns, and the last
        // hit wins: ".wav" is in the last two, so Wave Files is taken. A name without a suffix
        // searches for "." alone, which every filter's patterns contain.
        QTest::newRow("capital suffix") << "take.WAV" << "Wave Files (*.bwf *.wav)";
        QTest::newRow("substring of a pattern") << "take.wa" << "Wave Files (*.bwf *.wav)";
        QTest::newRow("only one filter holds it") << "take.aif" << "AIFF (*.aif)";
        QTest::newRow("no suffix: any dot") << "take" << "Wave Files (*.bwf *.wav)";
        // ".old" occurs only in a description, so nothing matches. The empty expected value tells
        // the test to look for the unsupported-format prompt instead of an export.
        QTest::newRow("description not searched") << "take.old" << "";
    }

    void exportBackTakesTheLastSortedFilterWithTheSuffix()
    {
        QFETCH(QString, hostFile);
        QFETCH(QString, expected);
        plugin(0)->setProperty("exportFilters",
                               QStringList{QStringLiteral("Wave Files (*.bwf *.wav)"), QStringLiteral("AIFF (*.aif)")});
        plugin(1)->setProperty("exportFilters", QStringList{QStringLiteral("Microsoft WAV (*.wav)"),
                                                            QStringLiteral("Files from .old times (*.x)")});
        state().hostFile = m_files.filePath(hostFile);
        TestSupport::PromptRecorder prompts;
        QCOMPARE(tabs().exportProjectBack(-1), !expected.isEmpty());
        if (expected.isEmpty()) {
            QCOMPARE(prompts.requests.size(), 1);
            QCOMPARE(prompts.requests[0].kind, Prompt::Kind::Critical);
            QCOMPARE(prompts.requests[0].title, QStringLiteral("Unsupported Extension"));
            QCOMPARE(prompts.requests[0].text, QStringLiteral("The export format is not supported."));
            QCOMPARE(m_fixture->exportCount(0) + m_fixture->exportCount(1), 0);
            return;
        }
        QVERIFY(prompts.requests.isEmpty());
        QCOMPARE(m_fixture->lastExport(0).value("filter").toString(), expected);
        QCOMPARE(m_fixture->lastExport(0).value("target").toString(), state().hostFile);
    }

    void exportBackNeedsAHostFileAndFilters()
    {
        TestSupport::PromptRecorder prompts;
        // Each call fails for a different reason: no host file, then no export filters, then an
        // index with no project behind it. All of them must stay silent, in contrast to an
        // unsupported suffix, which prompts.
        QVERIFY(!tabs().exportProjectBack(-1));
        state().hostFile = m_files.filePath(QStringLiteral("take.wav"));
        plugin(0)->setProperty("exportFilters", QStringList());
        plugin(1)->setProperty("exportFilters", QStringList());
        QVERIFY(!tabs().exportProjectBack(-1));
        QVERIFY(!tabs().exportProjectBack(1));
        QVERIFY(prompts.requests.isEmpty());
    }

    void exportBackSendsItsNoticesAndKeepsTheModifiedFlag_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("fails");
        QTest::newRow("unmodified") << false << false;
        QTest::newRow("modified") << true << false;
        QTest::newRow("failing export") << true << true;
    }

    void exportBackSendsItsNoticesAndKeepsTheModifiedFlag()
    {
        QFETCH(bool, modified);
        QFETCH(bool, fails);
        NoticeServer server;
        QVERIFY(server.isListening());
        const QString host = m_files.filePath(QStringLiteral("take.wav"));
        state().hostFile = host;
        state().hostServer = server.name();
        state().modified = modified;
        plugin(1)->setProperty("failExport", fails);
        TestSupport::PromptRecorder prompts;
        QCOMPARE(tabs().exportProjectBack(0), !fails);
        // The export back must leave the flag as it found it on success and on failure alike, so
        // writing the host's file does not count as saving the project.
        QCOMPARE(state().modified, modified);
        // The started notice is sent even when the export then fails. The done notice follows only
        // on success, so on failure the prompt takes its place and nothing more may be pending.
        QCOMPARE(server.take(), notice(HostNotice::ExportBackStarted, host));
        if (fails) {
            QCOMPARE(prompts.requests.size(), 1);
            QCOMPARE(prompts.requests[0].title, QStringLiteral("Error Writing File"));
        } else {
            QCOMPARE(server.take(), notice(HostNotice::ExportBackDone, host));
        }
        QVERIFY(!server.hasPending());
    }

    void exportBackPassesTheImportedSampleFormat()
    {
        // A 24-bit file opened into a new project; the export back writes 24-bit integers again.
        const QString host = m_files.filePath(QStringLiteral("host.wav"));
        QVERIFY(m_fixture->writeWav(host, stereo48k(), m_samples, 24, false));
        ProjectState opened = tabs().newProjectState();
        QVERIFY(tabs().importFile(opened, host, FixtureFilePlugins::WavFilter) == ProjectTabs::ImportOutcome::Imported);
        opened.hostFile = host;
        // No server listens under this name: the notices cost only the connection attempt.
        opened.hostServer = QStringLiteral("korvane-nobody-%1").arg(QCoreApplication::applicationPid());
        // The project from init() has index 0, so the added one is reached as index 1 in the calls
        // below.
        tabs().addProject(opened);

        QVERIFY(tabs().exportProjectBack(1));
        QCOMPARE(m_fixture->lastExport(1).value("bits").toInt(), 24);
        QCOMPARE(m_fixture->lastExport(1).value("isFloat").toBool(), false);
        // The same project exported to a chosen file gets 0 bits again, so the imported 24-bit
        // format is used only on the way back to the host.
        QVERIFY(tabs().exportFile(tabs().projects().at(1), m_files.filePath(QStringLiteral("plain.wav")),
                                  FixtureFilePlugins::WavFilter, false));
        QCOMPARE(m_fixture->lastExport(1).value("bits").toInt(), 0);
        QCOMPARE(m_fixture->lastExport(1).value("isFloat").toBool(), false);
        tabs().removeProject(1);
    }
};

// Creates the application object before any test runs, which initTestCase() relies on when it sets
// properties on qApp. The moc file is included below because the Q_OBJECT class is defined in this
// source file rather than in a header.
QTEST_MAIN(TestProjectExport)
#include "tst_projectexport.moc"
