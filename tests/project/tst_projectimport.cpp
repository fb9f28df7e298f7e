/*
 * Drives ProjectTabs::importFile() and the importLayer() command with audio files written into a
 * temporary directory, while fixture plug-ins are steered through properties to report odd
 * formats, spectral markers or failures. The direct tests hand in a ProjectState and check the
 * outcome and what was merged into it; the command tests run on a TestProject and also check the
 * announced events. Questions, file choices and the remixer are answered by objects that must be
 * in place before the import starts, because it waits for those answers. init() and cleanup()
 * surround each test and table row with fresh tabs and no leftover file responder.
 */
#include "project/LastFolder.h"
#include "project/ProjectTabs.h"

#include "core/ChannelMapping.h"
#include "core/Layer.h"
#include "dialogs/ChannelRemixerDialog.h"
#include "tests/project/FixtureFilePlugins.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/TestProject.h"

#include "pluginapi/ILayer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using TestSupport::FixtureFilePlugins;
using RemixAnswer = TestSupport::ModalAnswer<ChannelRemixerDialog>;

namespace {

// The mask is derived from the channel count, so two formats built here from the same rate and
// count compare equal. The tests use that to check a whole format at once.
SamplingFormat audioFormat(double rate, int channels)
{
    SamplingFormat format;
    format.sampleRate = rate;
    format.channels = channels;
    format.channelsMask = ChannelMapping::defaultMask(SamplingFormat::Audio, channels);
    return format;
}

// Lists the .pcm files in the directory that initTestCase() stores as "sessionpath". Tests of
// refused imports compare this list to show that no half-made sample file stays behind.
QStringList sessionFiles()
{
    return QDir(qApp->property("sessionpath").toString()).entryList({QStringLiteral("*.pcm")}, QDir::Files);
}

// Answers the questions in turn (No once the answers are used up) and keeps
// every request as "title|text".
struct Answers
{
    QStringList asked;
    // The responder captures this object and works on its own copy of the answers, so the object
    // has to stay alive and in place for as long as prompts can appear.
    Answers(QStringList answers)
    {
        Prompt::setResponder([this, answers](const Prompt::Request& request) mutable {
            asked << request.title + QLatin1Char('|') + request.text;
            // A plain message is recorded but uses up no answer. With {"Yes"}, a message shown
            // before a question still leaves the "Yes" for that question.
            if (request.kind != Prompt::Kind::Question)
                return QMessageBox::Ok;
            // The empty check comes first because takeFirst() must not be called on an empty list.
            // Any answer other than "Yes" counts as No.
            return !answers.isEmpty() && answers.takeFirst() == QLatin1String("Yes") ? QMessageBox::Yes
                                                                                      : QMessageBox::No;
        });
    }
    // Removes the responder before its captured pointer to this object goes stale, also when a
    // failed check leaves the test early.
    ~Answers() { Prompt::setResponder({}); }
};

// The events the import command sends, in order.
class ImportEvents : public IEvent
{
public:
    ImportEvents() : IEvent(QStringLiteral("ImportEvents")) {}
    // One entry per announcement in order of arrival, so a single comparison checks both which
    // events came and their sequence. The other fields hold just the latest payload of their kind.
    QList<int> ids;
    LayerRange changed;
    LayerPtr activated;
    MarkerList markers;
    QString historyName;

    void onLayerContentChange(int id, const LayerRange& range) override
    {
        ids << id;
        changed = range;
    }
    void onLayerChange(int id, const LayerPtr& layer) override
    {
        ids << id;
        activated = layer;
    }
    void onMarkerListChange(int id, const MarkerList& list) override
    {
        ids << id;
        markers = list;
    }
    // Records the id alone; the contents of the spectral list are checked through importFile() in
    // the direct tests.
    void onSpectralMarkerListChange(int id, const SpectralMarkerList&) override { ids << id; }
    void onHistoryRecord(int id, const HistoryEntry& entry) override
    {
        ids << id;
        historyName = entry.name();
    }
};

// The constants have the "title|text" form that Answers records. This prefix has to be defined
// before the strings built from it, since globals in one source file are initialised in order of
// definition.
const QString ErrorReading = QStringLiteral("Error Reading File|");
const QString InvalidFormat =
    ErrorReading + QStringLiteral("The file you selected could not be properly read (invalid sampling format).");
const QString NoData = ErrorReading + QStringLiteral("The file you selected contains no data.");
const QString NotConverted = ErrorReading + QStringLiteral("The file you selected could not be converted.");
const QString Unsupported =
    QStringLiteral("Unsupported Format|The file you selected could not be read (unsupported format).");
const QString ResampleQuestion = QStringLiteral(
    "Resample|The file format doesn't match the project format.\nResample to match the project format ?");

} // namespace

// Import of audio files through the fixture file plug-ins: limits, format
// conversions, the merge of markers and metadata, refused reports, and the
// import command with its announcements.
class TestProjectImport : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run, so a .pcm file left over by one test would show up in the
    // sessionFiles() check of a later one.
    QTemporaryDir m_session;
    QTemporaryDir m_files;
    // Loaded once in initTestCase() and put back by reset() before each test.
    // laterPluginImports(), for example, leaves failImport set on two plug-ins and relies on that
    // reset.
    std::unique_ptr<FixtureFilePlugins> m_fixture;
    // Declared after the fixture whose plug-ins it is given, so it is destroyed first. The command
    // tests work on the tabs of their TestProject instead.
    std::unique_ptr<ProjectTabs> m_tabs;

    QObject* plugin(int index) const { return m_fixture->object(index); }

    // A 24-bit file of `frames` frames with a region at one second and a
    // title, and a spectral marker reported at one second.
    QString writeTake(const SamplingFormat& format, qint64 frames = 1000)
    {
        // The path is the same on each call, so a new take replaces the last one. The tests expect
        // the imported layer to carry this file name.
        const QString path = m_files.filePath(QStringLiteral("take.wav"));
        // Position and length follow the rate: at 44100 Hz the region is {44100, 22050}. With the
        // default 1000 frames it lies beyond the end of the audio, and the import is still
        // expected to keep it.
        const MarkerList markers{Marker(7, Range{qint64(format.sampleRate), qint64(format.sampleRate) / 2}, "second")};
        if (!m_fixture->writeWav(path, format, TestSupport::sineFrames(format, frames, 100.0), 24, false, markers,
                                 MetaData{{QStringLiteral("INAM"), QStringLiteral("Take")}}))
            return QString();
        const QVariantList spectral{format.sampleRate, 1000.0, 200.0, 100.0, QStringLiteral("band")};
        // The inner QVariant keeps the five values together as one marker; the property is a list
        // of markers. Both plug-ins get it, so the result is the same whichever of them does the
        // import.
        for (int i = 0; i < 2; ++i)
            plugin(i)->setProperty("reportSpectralMarkers", QVariantList{QVariant(spectral)});
        return path;
    }

private slots:
    void initTestCase()
    {
        TestSupport::setProjectDefaults();
        // Has to be set before a test imports anything, because sessionFiles() looks for the
        // sample files under this property.
        qApp->setProperty("sessionpath", m_session.path());
        m_fixture = std::make_unique<FixtureFilePlugins>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    }

    void init()
    {
        // QtTest calls init() before each test function and each table row, so properties set on
        // the plug-ins for one row don't reach the next.
        m_fixture->reset();
        m_tabs = std::make_unique<ProjectTabs>();
        m_tabs->setFilePlugins(m_fixture->plugins());
    }

    void cleanup()
    {
        // The responders set by the command tests capture locals by reference. QtTest runs
        // cleanup() also after a failed check, so no responder outlives the test whose variables
        // it uses.
        Prompt::setFileResponder({});
        m_tabs.reset();
    }

    // Each row gives the file, the project, the answers and the expected result. Declined rows
    // carry 0 as final rate and channel count, which are never compared because the test returns
    // before that.
    void importConvertsToLimitsAndProject_data()
    {
        QTest::addColumn<double>("fileRate");
        QTest::addColumn<int>("fileChannels");
        QTest::addColumn<double>("projectRate"); // 0: a new project without a format
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("remix"); // -1 no remix dialog, 0 cancelled, 1 accepted
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<double>("finalRate");
        QTest::addColumn<int>("finalChannels");

        const QString limit = QStringLiteral("Cannot Import File|");
        const QString rate = limit + QStringLiteral("The sample rate (384000) is unsupported.<br/>Resample ?");
        const QString channels = limit + QStringLiteral("The number of channels (16) is unsupported.<br/>Remix ?");
        // One question covers both limits. The "Yes" to it leads on to the remixer without a
        // second question.
        const QString both = limit
                             + QStringLiteral("The sample rate (384000) and number of channels (16) are "
                                              "unsupported.<br/>Resample ?");
        QTest::newRow("96 kHz stereo opened") << 96000.0 << 2 << 0.0 << QStringList() << -1 << QStringList() << true
                                              << 96000.0 << 2;
        // Only the rate is over the limit here, so the file is resampled to 192000 Hz and no
        // remixer appears.
        QTest::newRow("384 kHz, resampled") << 384000.0 << 2 << 0.0 << QStringList{"Yes"} << -1 << QStringList{rate}
                                            << true << 192000.0 << 2;
        QTest::newRow("384 kHz, declined") << 384000.0 << 2 << 0.0 << QStringList{"No"} << -1 << QStringList{rate}
                                           << false << 0.0 << 0;
        QTest::newRow("16 channels, remixed") << 48000.0 << 16 << 0.0 << QStringList{"Yes"} << 1
                                              << QStringList{channels} << true << 48000.0 << 12;
        QTest::newRow("16 channels, remix cancelled") << 48000.0 << 16 << 0.0 << QStringList{"Yes"} << 0
                                                      << QStringList{channels} << false << 0.0 << 0;
        QTest::newRow("384 kHz and 16 channels") << 384000.0 << 16 << 0.0 << QStringList{"Yes"} << 1
                                                 << QStringList{both} << true << 192000.0 << 12;
        // Matching an existing project format opens the remixer even though both sides have two
        // channels, hence remix is 1 and the expected matrix is 2 by 2.
        QTest::newRow("44.1 into 48 kHz, resampled") << 44100.0 << 2 << 48000.0 << QStringList{"Yes"} << 1
                                                     << QStringList{ResampleQuestion} << true << 48000.0 << 2;
        QTest::newRow("44.1 into 48 kHz, declined") << 44100.0 << 2 << 48000.0 << QStringList{"No"} << -1
                                                    << QStringList{ResampleQuestion} << false << 0.0 << 0;
        QTest::newRow("44.1 into 48 kHz, remix cancelled") << 44100.0 << 2 << 48000.0 << QStringList{"Yes"} << 0
                                                           << QStringList{ResampleQuestion} << false << 0.0 << 0;
    }

    void importConvertsToLimitsAndProject()
    {
        QFETCH(double, fileRate);
        QFETCH(int, fileChannels);
        QFETCH(double, projectRate);
        QFETCH(QStringList, answers);
        QFETCH(int, remix);
        QFETCH(QStringList, asked);
        QFETCH(bool, imported);
        QFETCH(double, finalRate);
        QFETCH(int, finalChannels);

        const QString file = writeTake(audioFormat(fileRate, fileChannels));
        QVERIFY(!file.isEmpty());
        ProjectState state = m_tabs->newProjectState();
        // Rate 0 stands for a project whose format is unset. The import then gives the project its
        // format, metadata and source bits; otherwise the file has to adapt to the project.
        const bool firstImport = projectRate == 0.0;
        if (!firstImport)
            state.setFormat(audioFormat(projectRate, 2));
        // Shows which side wins: a first import replaces this entry with the file's metadata, a
        // later one keeps it and ignores the file's.
        state.metaData.insert(QStringLiteral("ICMT"), QStringLiteral("mine"));
        const ProjectState before = state;

        Answers prompts(answers);
        QPair<int, int> remixed(0, 0);
        // Set up before importFile(), which doesn't return while the modal dialog is open. The
        // matrix size is read while the dialog still exists; (0, 0) remains if it never shows.
        RemixAnswer remixAnswer([&](ChannelRemixerDialog* dialog) {
            remixed = qMakePair(dialog->matrix().inputs, dialog->matrix().outputs);
        }, remix == 1 ? RemixAnswer::Close::Accept : RemixAnswer::Close::Reject);
        // Every refusal in this table is the user's: it ends quietly.
        QCOMPARE(int(m_tabs->importFile(state, file, FixtureFilePlugins::WavFilter)),
                 int(imported ? ProjectTabs::ImportOutcome::Imported : ProjectTabs::ImportOutcome::Declined));
        QCOMPARE(prompts.asked, asked);
        QCOMPARE(remixAnswer.found(), remix != -1);
        // Inputs are the file's channels, outputs the target's. For a new project 16 channels
        // become min(16, 12) = 12; with a project format the target is its 2 channels.
        if (remix != -1)
            QCOMPARE(remixed, qMakePair(fileChannels, firstImport ? qMin(fileChannels, 12) : 2));

        const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
        if (!imported) {
            // A refusal must leave the state as it was, down to the metadata, even when the user
            // had already agreed to resample and then cancelled the remixer.
            QVERIFY(state.format == before.format);
            QVERIFY(project->children(0).isEmpty());
            QVERIFY(state.markers.isEmpty());
            QVERIFY(state.spectralMarkers.isEmpty());
            QCOMPARE(state.metaData, before.metaData);
            // Expecting an empty list, not just an unchanged one, also requires that earlier rows
            // left nothing in the shared directory.
            QCOMPARE(sessionFiles(), QStringList());
            return;
        }
        const SamplingFormat expected = audioFormat(finalRate, finalChannels);
        QVERIFY(state.format == expected);
        QVERIFY(state.layerRoot.format() == expected);
        QCOMPARE(project->children(0).size(), 1);
        const LayerPtr layer = project->children(0).first();
        QVERIFY(layer->format() == expected);
        QCOMPARE(layer->name(), QStringLiteral("take.wav"));
        // Lengths scale by this ratio and are rounded. 44100 to 48000 Hz turns 1000 frames into
        // 1088.4, so 1088; 384000 to 192000 Hz gives 500.
        const double ratio = finalRate / fileRate;
        QCOMPARE(layer->range(false), (Range{0, qRound64(1000 * ratio)}));
        QCOMPARE(state.layerRoot.layer(LayerRoot::Active), layer);
        // Only a later import leaves the new layer's range to announce.
        QCOMPARE(project->hasModifiedRange(), !firstImport);

        // The region stays at one second after conversion: {44100, 22050} in the file becomes
        // {48000, 24000} in the project. Its number 7 is replaced by 0, the first number in a
        // project without markers.
        const qint64 second = qint64(finalRate);
        QCOMPARE(state.markers, MarkerList{Marker(0, Range{second, second / 2}, "second")});
        // All four numbers are expected to scale by the ratio. At 0.5, 1000, 200 and 100 become
        // 500, 100 and 50.
        QCOMPARE(state.spectralMarkers,
                 SpectralMarkerList{SpectralMarker(fileRate * ratio, 1000.0 * ratio, 200.0 * ratio, 100.0 * ratio,
                                                   "band")});
        if (firstImport) {
            QCOMPARE(state.metaData, (MetaData{{QStringLiteral("INAM"), QStringLiteral("Take")}}));
            // The bit depth writeTake() wrote is taken over only when the file defines the
            // project; a later import leaves the value at 0.
            QCOMPARE(state.sourceBits, 24);
        } else {
            QCOMPARE(state.metaData, before.metaData);
            QCOMPARE(state.sourceBits, 0);
        }
        QCOMPARE(state.sourceFloat, false);
    }

    // A marker counts as a duplicate when position and length match, whatever its number or
    // description. The project's own entry then stays.
    void importMergesMarkers()
    {
        const SamplingFormat format = audioFormat(48000, 2);
        const QString file = m_files.filePath(QStringLiteral("markers.wav"));
        // "same point" and "same region" match project markers and are dropped. "again" matches
        // "new", which was added just before it, so the file's markers are also checked against
        // each other.
        const MarkerList fileMarkers{Marker(1, Range{1000, 0}, "same point"), Marker(2, Range{3000, 0}, "new"),
                                     Marker(3, Range{2000, 500}, "same region"), Marker(4, Range{3000, 0}, "again"),
                                     Marker(5, Range{4000, 10}, "new region")};
        QVERIFY(m_fixture->writeWav(file, format, TestSupport::sineFrames(format, 100, 100.0), 16, false, fileMarkers));
        const QVariantList a{1.0, 2.0, 3.0, 4.0, QStringLiteral("a")};
        const QVariantList b{5.0, 6.0, 7.0, 8.0, QStringLiteral("b")};
        plugin(1)->setProperty("reportSpectralMarkers", QVariantList{QVariant(a), QVariant(b), QVariant(a)});

        ProjectState state = m_tabs->newProjectState();
        state.setFormat(format);
        // The highest number, 5, is not on the last marker. New markers are numbered from the
        // highest plus one, which gives 6 and 7 in the expected list.
        state.markers = {Marker(5, Range{1000, 0}, "mine"), Marker(2, Range{2000, 500}, "mine too")};
        // Equal in its four numbers to the reported b, which is therefore dropped despite the
        // different text. The twice-reported a is added once.
        state.spectralMarkers = {SpectralMarker(5, 6, 7, 8, "mine")};
        QVERIFY(m_tabs->importFile(state, file, FixtureFilePlugins::WavFilter) == ProjectTabs::ImportOutcome::Imported);
        QCOMPARE(state.markers, (MarkerList{Marker(5, Range{1000, 0}, "mine"), Marker(2, Range{2000, 500}, "mine too"),
                                            Marker(6, Range{3000, 0}, "new"), Marker(7, Range{4000, 10}, "new region")}));
        QCOMPARE(state.spectralMarkers,
                 (SpectralMarkerList{SpectralMarker(5, 6, 7, 8, "mine"), SpectralMarker(1, 2, 3, 4, "a")}));
    }

    void laterPluginImports()
    {
        const QString file = writeTake(audioFormat(48000, 2));
        // A failing plug-in must not end the import while another one can read the file. Only when
        // both fail is the file Unreadable, also under a differently written filter name.
        plugin(0)->setProperty("failImport", true);
        ProjectState state = m_tabs->newProjectState();
        QVERIFY(m_tabs->importFile(state, file, FixtureFilePlugins::WavFilter) == ProjectTabs::ImportOutcome::Imported);
        plugin(1)->setProperty("failImport", true);
        ProjectState other = m_tabs->newProjectState();
        QVERIFY(m_tabs->importFile(other, file, FixtureFilePlugins::WavFilter) == ProjectTabs::ImportOutcome::Unreadable);
        QVERIFY(m_tabs->importFile(other, file, QStringLiteral("Microsoft WAV (*.WAV)"))
                == ProjectTabs::ImportOutcome::Unreadable);
    }

    // A row alters the reported format, the size of the target or the plug-in's result. Bad
    // formats and empty targets are expected to show one message, a plain failure none.
    void misbehavingReportsAreRefused_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::addColumn<QVariantMap>("report");
        QTest::addColumn<QVariant>("targetBytes");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("plug-in fails") << QVariantMap() << QVariant() << true << QStringList();
        QTest::newRow("rate 0") << QVariantMap{{"sampleRate", 0.0}} << QVariant() << false << QStringList{InvalidFormat};
        QTest::newRow("no channels") << QVariantMap{{"channels", 0}} << QVariant() << false << QStringList{InvalidFormat};
        QTest::newRow("mask 0") << QVariantMap{{"channelsMask", 0}} << QVariant() << false << QStringList{InvalidFormat};
        QTest::newRow("sample type 3") << QVariantMap{{"sampleType", 3}} << QVariant() << false
                                       << QStringList{InvalidFormat};
        // NaN compares false with everything, so a test such as "rate <= 0" would let it through.
        // Infinity passes such a test too, which is why both have rows of their own.
        QTest::newRow("rate not a number") << QVariantMap{{"sampleRate", nan}} << QVariant() << false
                                           << QStringList{InvalidFormat};
        QTest::newRow("infinite rate") << QVariantMap{{"sampleRate", infinity}} << QVariant() << false
                                       << QStringList{InvalidFormat};
        QTest::newRow("negative rate") << QVariantMap{{"sampleRate", -48000.0}} << QVariant() << false
                                       << QStringList{InvalidFormat};
        QTest::newRow("65 channels") << QVariantMap{{"channels", 65}} << QVariant() << false
                                     << QStringList{InvalidFormat};
        QTest::newRow("empty target") << QVariantMap() << QVariant(0) << false << QStringList{NoData};
        // Stereo frames of 4-byte samples take 8 bytes, so 7 bytes hold no whole frame and count
        // as no data.
        QTest::newRow("less than a frame") << QVariantMap() << QVariant(7) << false << QStringList{NoData};
    }

    void misbehavingReportsAreRefused()
    {
        QFETCH(QVariantMap, report);
        QFETCH(QVariant, targetBytes);
        QFETCH(bool, fails);
        QFETCH(QStringList, asked);
        const QString file = writeTake(audioFormat(48000, 2));
        plugin(1)->setProperty("reportFormat", report);
        plugin(1)->setProperty("targetBytes", targetBytes);
        plugin(1)->setProperty("failImport", fails);
        ProjectState state = m_tabs->newProjectState();
        Answers prompts({});
        QVERIFY(m_tabs->importFile(state, file, FixtureFilePlugins::WavFilter) == ProjectTabs::ImportOutcome::Unreadable);
        QCOMPARE(prompts.asked, asked);
        // The refused report must not leak into the project: its format stays unset, so the next
        // file can still define it.
        QVERIFY(ProjectState::isUnset(state.format));
        QVERIFY(state.layerRoot.layer(LayerRoot::Project)->children(0).isEmpty());
        QVERIFY(state.metaData.isEmpty());
        QCOMPARE(sessionFiles(), QStringList());
    }

    // Runs the whole command: file dialog, import, merge, events, history entry and backup. The
    // file already has the project's format, so no prompt is expected.
    void importCommandAnnouncesTheLayer()
    {
        TestSupport::TestProject project(audioFormat(48000, 2));
        const LayerPtr first = project.addLayer(QStringLiteral("A"), TestSupport::sineFrames(project.format(), 100, 50));
        project.state().markers = {Marker(3, Range{10, 0}, "mine")};
        project.publish();
        ProjectTabs& tabs = project.tabs();
        tabs.setFilePlugins(m_fixture->plugins());
        int backups = 0;
        // Counts the calls and returns true each time, since the count is at least 1 after the
        // increment.
        tabs.setBackupWriter([&backups](const ProjectState&) { return ++backups > 0; });
        const QString file = writeTake(audioFormat(48000, 2));
        // Stored first so that the dialog's starting directory can be checked against it below.
        LastFolder::store(m_files.path());
        Prompt::FileRequest seen;
        Prompt::setFileResponder([&](const Prompt::FileRequest& request) {
            seen = request;
            return file;
        });
        // Created after the project is set up and published, so the recorded list starts with what
        // importLayer() sends.
        ImportEvents events;
        Answers prompts({});

        QVERIFY(tabs.importLayer());
        QCOMPARE(seen.mode, Prompt::FileMode::Open);
        QCOMPARE(seen.caption, QStringLiteral("Import"));
        QCOMPARE(seen.directory, m_files.path());
        QCOMPARE(seen.filter, tabs.importFilterList(false).join(QStringLiteral(";;")));
        QCOMPARE(LastFolder::read(), m_files.path());
        QVERIFY(prompts.asked.isEmpty());

        const LayerPtr group = project.root().layer(LayerRoot::Project);
        QCOMPARE(group->children(0).size(), 2);
        // The new layer goes in front of the existing ones, which moves "A" to index 1.
        const LayerPtr imported = group->children(0).first();
        QCOMPARE(imported->name(), QStringLiteral("take.wav"));
        QCOMPARE(group->children(0).at(1), first);
        // The order is part of the check: content, activation and both marker lists are announced
        // before the history entry.
        QCOMPARE(events.ids, (QList<int>{LayerContentChange, LayerActivate, MarkerListChange,
                                         SpectralMarkerListChange, HistoryRecord}));
        QCOMPARE(events.changed.layer, group);
        QCOMPARE(events.changed.start, qint64(0));
        // The announced range covers the 1000 imported frames, not the 100 of the layer already
        // there.
        QCOMPARE(events.changed.length, qint64(1000));
        QCOMPARE(events.activated, imported);
        // The project's marker has number 3, so the file's region, number 7 in the file, becomes
        // 4.
        QCOMPARE(events.markers, (MarkerList{Marker(3, Range{10, 0}, "mine"), Marker(4, Range{48000, 24000}, "second")}));
        QCOMPARE(events.markers, project.state().markers);
        QCOMPARE(events.historyName, QStringLiteral("Import"));
        QCOMPARE(backups, 1);
        // importFile() leaves the modified range on the project layer for a later import; the
        // command announces it and must clear it, or the same range would be announced again.
        QVERIFY(!group->hasModifiedRange());
    }

    // The user's "No" to a question, or a cancelled remixer, ends the
    // command without a word: the file itself was fine.
    void declinedImportCommandEndsQuietly_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("remixShown");
        QTest::newRow("resample declined") << QStringList{"No"} << false;
        QTest::newRow("remixer cancelled") << QStringList{"Yes"} << true;
    }

    // Both ways of declining must look the same from outside: false, no event, no further message,
    // no new file and no added layer.
    void declinedImportCommandEndsQuietly()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, remixShown);
        TestSupport::TestProject project(audioFormat(48000, 2));
        project.addLayer(QStringLiteral("A"), TestSupport::sineFrames(project.format(), 100, 50));
        project.publish();
        ProjectTabs& tabs = project.tabs();
        tabs.setFilePlugins(m_fixture->plugins());
        const QString file = writeTake(audioFormat(44100, 2));
        Prompt::setFileResponder([&](const Prompt::FileRequest&) { return file; });
        // Taken after the project has its layer and compared with later, so files belonging to
        // that layer don't disturb the check.
        const QStringList filesBefore = sessionFiles();
        ImportEvents events;
        Answers prompts(answers);
        // Needs no look into the dialog, hence no callback. In the "No" row the remixer never
        // opens and found() has to be false.
        RemixAnswer remix(nullptr, RemixAnswer::Close::Reject);

        QVERIFY(!tabs.importLayer());
        QCOMPARE(prompts.asked, QStringList{ResampleQuestion});
        QCOMPARE(remix.found(), remixShown);
        QVERIFY(events.ids.isEmpty());
        QCOMPARE(sessionFiles(), filesBefore);
        QCOMPARE(project.root().layer(LayerRoot::Project)->children(0).size(), 1);
    }

    // Two plug-ins offer different filters that both match take.wav, and each fails in its own
    // way. The command shows each reason as it moves on, then the general message once nothing is
    // left to try.
    void importCommandShowsEachFailureInTurn()
    {
        TestSupport::TestProject project(audioFormat(48000, 2));
        project.addLayer(QStringLiteral("A"), TestSupport::sineFrames(project.format(), 100, 50));
        project.publish();
        ProjectTabs& tabs = project.tabs();
        tabs.setFilePlugins(m_fixture->plugins());
        plugin(0)->setProperty("importFilters", QStringList{QStringLiteral("A wave (*.wav)")});
        plugin(0)->setProperty("reportFormat", QVariantMap{{"channels", 0}});
        plugin(1)->setProperty("importFilters", QStringList{QStringLiteral("B wave (*.wav)")});
        plugin(1)->setProperty("targetBytes", 0);
        const QString file = writeTake(audioFormat(48000, 2));
        Prompt::setFileResponder([&](const Prompt::FileRequest&) { return file; });
        const QStringList filesBefore = sessionFiles();
        ImportEvents events;
        Answers prompts({});

        QVERIFY(!tabs.importLayer());
        QCOMPARE(prompts.asked, (QStringList{InvalidFormat, NoData, Unsupported}));
        QVERIFY(events.ids.isEmpty());
        QCOMPARE(sessionFiles(), filesBefore);

        // A file that no filter names, and a cancelled dialog.
        Prompt::setFileResponder([&](const Prompt::FileRequest&) { return m_files.filePath("take.flac"); });
        // The first import left three messages, so index 3 is the one for this file. Just the
        // general message comes, as no plug-in was tried.
        QVERIFY(!tabs.importLayer());
        QCOMPARE(prompts.asked.mid(3), QStringList{Unsupported});
        Prompt::setFileResponder([&](const Prompt::FileRequest&) { return QString(); });
        QVERIFY(!tabs.importLayer());
        // An empty path means the dialog was cancelled: the command fails but adds no fifth
        // message.
        QCOMPARE(prompts.asked.size(), 4);
        QCOMPARE(project.root().layer(LayerRoot::Project)->children(0).size(), 1);
    }

    // Lets the file be read and makes writing the converted samples fail, which must undo the
    // import completely.
    void conversionWithoutRoomRecordsNothing()
    {
        TestSupport::TestProject project(audioFormat(48000, 2));
        project.addLayer(QStringLiteral("A"), TestSupport::sineFrames(project.format(), 100, 50));
        project.publish();
        ProjectTabs& tabs = project.tabs();
        tabs.setFilePlugins(m_fixture->plugins());
        // Two plug-ins offering the same filter would list it, and try it, twice.
        plugin(0)->setProperty("importFilters", QStringList());
        // One second at 44.1 kHz fits under the limit; the same second at 48 kHz does not.
        const QString file = writeTake(audioFormat(44100, 2), 44100);
        Prompt::setFileResponder([&](const Prompt::FileRequest&) { return file; });
        const QStringList filesBefore = sessionFiles();
        ImportEvents events;
        Answers prompts({"Yes"});
        RemixAnswer remix(nullptr, RemixAnswer::Close::Accept);
        // Starts as true so that the check after the block can only pass with the value the
        // command returned.
        bool imported = true;
        {
            // At 8 bytes a stereo frame the source needs 352800 bytes and fits under 360800;
            // converted to 48000 frames it needs 384000 and doesn't. The block ends the limit
            // before the checks run.
            TestSupport::FileSizeLimit limit(44100 * 8 + 8000);
            QVERIFY(limit.isOk());
            imported = tabs.importLayer();
        }
        QVERIFY(!imported);
        QVERIFY(remix.found());
        // The file was read: no "Unsupported Format" after the failed conversion.
        QCOMPARE(prompts.asked, (QStringList{ResampleQuestion, NotConverted}));
        QVERIFY(events.ids.isEmpty());
        QCOMPARE(sessionFiles(), filesBefore);
        QCOMPARE(project.root().layer(LayerRoot::Project)->children(0).size(), 1);
        // The file's "second" marker was reported, but markers may be merged only after the
        // conversion has succeeded.
        QVERIFY(project.state().markers.isEmpty());
    }
};

// The test class has Q_OBJECT in a .cpp file, so its moc output must be included after the class
// definition.
QTEST_MAIN(TestProjectImport)
#include "tst_projectimport.moc"
