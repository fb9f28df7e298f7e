// A WAV file's way through the program's real parts and back: opened
// through the file dialog and the WAV file plug-in, edited with the Eraser
// and the Amplifier through the edit manager, one step undone in the
// History panel, saved as a project file, closed and opened again.
//
// The WAV file's bytes are laid out here from the RIFF layout, not by the
// program's writer. The brushes use the project's default transform: 2048
// samples, hop 256 at 48 kHz.

#include "project/LastFolder.h"
#include "project/ProjectTabs.h"

#include "engine/HistoryModel.h"
#include "panels/HistoryPanel.h"
#include "tests/fixtures/EventRecorder.h"
#include "tests/plugins/BrushBar.h"
#include "tests/project/FixtureFilePlugins.h"
#include "tests/support/EditTestSupport.h"
#include "tests/support/ProjectDefaults.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace edittest;
using TestSupport::FixtureFilePlugins;

namespace {

constexpr qint64 Frames = 96000; // 2 s at 48 kHz
constexpr qint64 CuePosition = 72000;

// The Eraser's stroke: 0.2 s wide around sample 12000, so frames 28 to 66
// of hop 256; a dab writes one hop past the frames it covers.
constexpr double EraserTime = 12000.0;
constexpr qint64 EraserFirstSample = (47 - 19 - 1) * 256;
constexpr qint64 EraserEndSample = (47 + 19 + 1) * 256;
// The Amplifier's stroke, well clear of the Eraser's.
constexpr double AmplifierTime = 60000.0;

void appendU16(QByteArray* bytes, quint16 value)
{
    bytes->append(char(value & 0xff));
    bytes->append(char(value >> 8));
}

void appendU32(QByteArray* bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes->append(char((value >> shift) & 0xff));
}

// A chunk: its id, the body's size and the body, padded to an even size.
QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray bytes(id, 4);
    appendU32(&bytes, quint32(body.size()));
    bytes += body;
    if (body.size() % 2)
        bytes.append('\0');
    return bytes;
}

QByteArray zeroTerminated(const char* text)
{
    return QByteArray(text) + '\0';
}

// 16-bit stereo PCM at 48 kHz: "fmt " first, then the samples, one cue
// point with its label, and an INFO list of a title and a comment.
QByteArray wavFile(const std::vector<qint16>& interleaved)
{
    QByteArray format;
    appendU16(&format, 1);         // PCM
    appendU16(&format, 2);         // channels
    appendU32(&format, 48000);     // frames per second
    appendU32(&format, 48000 * 4); // bytes per second
    appendU16(&format, 4);         // bytes per frame
    appendU16(&format, 16);        // bits per sample

    QByteArray data;
    for (qint16 sample : interleaved)
        appendU16(&data, quint16(sample));

    QByteArray cue;
    appendU32(&cue, 1); // points
    appendU32(&cue, 1); // id
    appendU32(&cue, 0); // play order position
    cue += "data";
    appendU32(&cue, 0); // chunk start
    appendU32(&cue, 0); // block start
    appendU32(&cue, quint32(CuePosition));

    QByteArray label;
    appendU32(&label, 1); // cue id
    label += zeroTerminated("Verse");
    const QByteArray labels = QByteArray("adtl") + chunk("labl", label);
    const QByteArray info = QByteArray("INFO") + chunk("INAM", zeroTerminated("Round Trip"))
                            + chunk("ICMT", zeroTerminated("two texts"));

    const QByteArray body = QByteArray("WAVE") + chunk("fmt ", format) + chunk("data", data) + chunk("cue ", cue)
                            + chunk("LIST", labels) + chunk("LIST", info);
    return chunk("RIFF", body);
}

MouseEvent record(const MouseEvent& previous, double time, double hz, float pressure)
{
    MouseEvent event = previous;
    // 100 samples and 40 Hz per view pixel.
    event.advance(time, hz, 0.0, 0.0, 100.0, 40.0, pressure, 0);
    return event;
}

// A press and its release in place, as the display sends them.
void strokeAt(double time)
{
    MouseEvent event;
    event = record(event, time, 1000.0, 1.0f);
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
    event = record(event, time, 1000.0, 0.0f);
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
}

// Spectral units, 0.2 s by 1000 Hz, hardness 100.
void setUpWideBrush(IToolPlugin* tool)
{
    BrushBar::box(tool, BrushBar::Unit)->setCurrentIndex(1);
    BrushBar::type(tool, BrushBar::Width, QStringLiteral("0.2"));
    BrushBar::type(tool, BrushBar::Height, QStringLiteral("1000"));
    BrushBar::type(tool, BrushBar::Hardness, QStringLiteral("100"));
}

void chooseTool(IToolPlugin* tool)
{
    IEvent::send(nullptr, ToolPluginActivate, tool, nullptr);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameFloats(const float* a, const float* b, qint64 count)
{
    return std::memcmp(a, b, size_t(count) * sizeof(float)) == 0;
}

} // namespace

class TestProjectRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wavEditedSavedAndOpenedAgain();

private:
    QTemporaryDir m_session;
    QTemporaryDir m_files;
    std::unique_ptr<FixtureFilePlugins> m_fixture;
    QPluginLoader m_eraserLoader{QStringLiteral(KORVANE_GOLVET_PLUGIN)};
    QPluginLoader m_amplifierLoader{QStringLiteral(KORVANE_HASTRY_PLUGIN)};
    IToolPlugin* m_eraser = nullptr;
    IToolPlugin* m_amplifier = nullptr;
};

void TestProjectRoundTrip::initTestCase()
{
    TestSupport::setProjectDefaults();
    qApp->setProperty("sessionpath", m_session.path());
    qApp->setProperty("maxbuffersizemb", 300);
    m_fixture = std::make_unique<FixtureFilePlugins>();
    QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    m_eraser = loadTool(m_eraserLoader);
    QVERIFY2(m_eraser, qPrintable(m_eraserLoader.errorString()));
    m_amplifier = loadTool(m_amplifierLoader);
    QVERIFY2(m_amplifier, qPrintable(m_amplifierLoader.errorString()));
    LastFolder::store(m_files.path());
}

void TestProjectRoundTrip::cleanupTestCase()
{
    for (IToolPlugin* tool : {m_eraser, m_amplifier}) {
        if (tool)
            tool->resetSettings();
    }
    Prompt::setFileResponder({});
    Prompt::setResponder({});
}

void TestProjectRoundTrip::wavEditedSavedAndOpenedAgain()
{
    // A 1 kHz sine, the right channel a quarter period behind.
    std::vector<qint16> pcm(size_t(Frames * 2));
    std::vector<float> wav(pcm.size());
    for (qint64 i = 0; i < Frames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const double phase = 2.0 * M_PI * 1000.0 * double(i) / 48000.0 - channel * M_PI / 2.0;
            const size_t at = size_t(i * 2 + channel);
            pcm[at] = qint16(std::lround(0.5 * 32767.0 * std::sin(phase)));
            wav[at] = float(pcm[at]) / 32768.0f;
        }
    }
    const QString wavPath = m_files.filePath(QStringLiteral("take.wav"));
    {
        QFile file(wavPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(wavFile(pcm)) > 0);
    }
    const MetaData wavInfo{{QStringLiteral("INAM"), QStringLiteral("Round Trip")},
                           {QStringLiteral("ICMT"), QStringLiteral("two texts")}};

    // As the main window builds them: the undo history, the edit manager,
    // then the project tabs.
    HistoryModel history;
    DataManager manager;
    // Declared before the tabs, so that it answers the questions of their
    // closing also when the test fails.
    PromptRecorder boxes;
    auto tabs = std::make_unique<ProjectTabs>();
    tabs->setFilePlugins(m_fixture->plugins());
    HistoryPanel panel(&history);
    EventRecorder events;
    QStringList chosen{wavPath, m_files.filePath(QStringLiteral("song.kvp")),
                       m_files.filePath(QStringLiteral("song.kvp"))};
    Prompt::setFileResponder([&chosen](const Prompt::FileRequest&) {
        return chosen.isEmpty() ? QString() : chosen.takeFirst();
    });

    QVERIFY(tabs->open());
    QCOMPARE(tabs->count(), 1);
    {
        const ProjectState& state = tabs->projects().at(0);
        QCOMPARE(state.format.sampleRate, 48000.0);
        QCOMPARE(state.format.channels, 2);
        // The project numbers the markers it takes in.
        QCOMPARE(state.markers.size(), 1);
        QCOMPARE(state.markers[0].position, CuePosition);
        QCOMPARE(state.markers[0].length, qint64(0));
        QCOMPARE(state.markers[0].description, QStringLiteral("Verse"));
        QCOMPARE(state.metaData, wavInfo);
    }
    const MarkerList openedMarkers = tabs->projects().at(0).markers;
    const LayerPtr layer = tabs->projects().at(0).layerRoot.layer(LayerRoot::Active);
    QVERIFY(layer);
    QCOMPARE(layer->range(false), (Range{0, Frames}));
    QVERIFY(sameFloats(samplesOf(layer).data(), wav.data(), Frames * 2));

    chooseTool(m_eraser);
    setUpWideBrush(m_eraser);
    strokeAt(EraserTime);
    chooseTool(m_amplifier);
    setUpWideBrush(m_amplifier);
    strokeAt(AmplifierTime);
    QCOMPARE(events.historyNames, (QStringList{QStringLiteral("Open"), QStringLiteral("Eraser"), QStringLiteral("Amplifier")}));

    QToolButton* undo = nullptr;
    for (QToolButton* button : panel.findChildren<QToolButton*>()) {
        if (button->defaultAction() && button->defaultAction()->text() == QLatin1String("Undo"))
            undo = button;
    }
    QVERIFY(undo);
    QVERIFY(undo->defaultAction()->isEnabled());
    undo->defaultAction()->trigger();
    QCOMPARE(history.currentRow(), 1);

    // The Eraser's frames are silenced; everything else is the file's again.
    const std::vector<float> edited = samplesOf(layer);
    QCOMPARE(qint64(edited.size()), Frames * 2);
    QVERIFY(sameFloats(edited.data(), wav.data(), EraserFirstSample * 2));
    QVERIFY(sameFloats(edited.data() + EraserEndSample * 2, wav.data() + EraserEndSample * 2,
                       (Frames - EraserEndSample) * 2));
    QVERIFY(rms(std::vector<float>(edited.begin() + 11000 * 2, edited.begin() + 13000 * 2)) < 0.01);

    QList<std::vector<float>> beforeSave;
    QList<Range> rangesBeforeSave;
    for (const LayerPtr& each : tabs->projects().at(0).layerRoot.layer(LayerRoot::Project)->children(2)) {
        beforeSave << samplesOf(each);
        rangesBeforeSave << each->range(false);
    }
    QVERIFY(tabs->projects().at(0).modified);

    // An imported file is saved under a project name of the user's choice.
    QVERIFY(tabs->save());
    QCOMPARE(chosen.size(), 1);
    const QString projectPath = m_files.filePath(QStringLiteral("song.kvp"));
    const QByteArray saved = contents(projectPath);
    QVERIFY(saved.startsWith("KVP02"));
    QVERIFY(tabs->close());
    QCOMPARE(tabs->count(), 0);

    QVERIFY(tabs->open());
    QCOMPARE(tabs->count(), 1);
    const ProjectState& reopened = tabs->projects().at(0);
    QCOMPARE(reopened.filePath, projectPath);
    QCOMPARE(reopened.markers, openedMarkers);
    QCOMPARE(reopened.metaData, wavInfo);
    const QList<LayerPtr> layers = reopened.layerRoot.layer(LayerRoot::Project)->children(2);
    QCOMPARE(layers.size(), beforeSave.size());
    for (int i = 0; i < layers.size(); ++i) {
        QCOMPARE(layers[i]->range(false), rangesBeforeSave[i]);
        const std::vector<float> samples = samplesOf(layers[i]);
        QCOMPARE(samples.size(), beforeSave[i].size());
        QVERIFY(sameFloats(samples.data(), beforeSave[i].data(), qint64(samples.size())));
    }

    // Under its project name, saving asks nothing and writes the same bytes.
    QVERIFY(tabs->save());
    QVERIFY(chosen.isEmpty());
    QCOMPARE(contents(projectPath), saved);
    QCOMPARE(boxes.requests.size(), 0);
}

QTEST_MAIN(TestProjectRoundTrip)
#include "tst_projectroundtrip.moc"
