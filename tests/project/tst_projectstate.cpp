/*
 * Checks how a project record gets its first values and what it keeps when it is copied or given
 * another format. The settings are properties of the application object, and a record takes them
 * up as it is constructed, so a test stores a setting first and builds the record afterwards.
 * Before each test and each data row init puts the shipped settings back, which keeps one row's
 * value out of the next. The copy and format tests fill a record with a small layer of known
 * samples and read them back at the end.
 */
#include "project/ProjectState.h"

#include "core/Convert.h"
#include "core/Layer.h"
#include "tests/support/ProjectDefaults.h"
#include "tests/support/TestProject.h"
#include "tests/support/TestSupport.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/WindowType.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

// The record of one open project: its defaults from the settings, the
// settings it refuses, its duplicate and its format update.
class TestProjectState : public QObject
{
    Q_OBJECT

private:
    static void setSetting(const char* name, const QString& value) { qApp->setProperty(name, value); }

    static LayerPtr layerWith(const SamplingFormat& format, const std::vector<float>& samples)
    {
        LayerPtr layer = Layer::create(format, QStringLiteral("A"), true, false, 1, 1.0f, QColor(Qt::red), 0,
                                       QString(), false, true);
        // The frame count follows from the sample count: three floats in a one-channel real format
        // make 3 frames, six floats in a two-channel one also make 3. The division drops a
        // remainder, so callers pass whole frames.
        layer->writeSamples(samples.data(), Range{0, qint64(samples.size()) / format.floatsPerFrame()}, -1, true);
        layer->resetChanges(0);
        return layer;
    }

private slots:
    void initTestCase() { qApp->setProperty("sessionpath", QDir::tempPath()); }

    // Qt Test calls init before every data row as well as before every test. The colour map rows
    // need that: they expect channels type 0 although the rows before them stored another
    // channelstype.
    void init() { TestSupport::setProjectDefaults(); }

    void defaultsFromTheShippedSettings()
    {
        const ProjectState state(7);
        QCOMPARE(state.filePath, QStringLiteral("Untitled-7"));
        QCOMPARE(state.number, 7u);
        QVERIFY(!state.modified);
        QVERIFY(state.hostFile.isEmpty() && state.hostName.isEmpty() && state.hostServer.isEmpty());
        QCOMPARE(state.sourceBits, 0);
        QVERIFY(!state.sourceFloat);
        QCOMPARE(state.format, SamplingFormat());
        QVERIFY(ProjectState::isUnset(state.format));
        QCOMPARE(state.channelsMode, ChannelsMode(0, true, false, true));
        QCOMPARE(state.transform.type, 1);
        QCOMPARE(state.transform.window, int(WindowType::BlackmanHarris));
        QCOMPARE(state.transform.size, 2048);
        QCOMPARE(state.transform.overlap, 8);
        QCOMPARE(state.transform.zeroPadding, 2);
        QVERIFY(state.transform.hasPlan());
        QCOMPARE(state.timeUnit, int(Convert::TimeDecimal));
        QCOMPARE(state.powerUnit, int(Convert::PowerDecibel));
        QCOMPARE(state.freqUnit, int(Convert::FreqHertz));
        QCOMPARE(state.freqScale, int(Convert::ScaleMel));
        QCOMPARE(state.filtering, int(Convert::FilteringCubic));
        QCOMPARE(state.layerRoot.format(), SamplingFormat());
        QVERIFY(state.layerRoot.layer(LayerRoot::Project)->isEmpty());
        QVERIFY(!state.layerRoot.layer(LayerRoot::Active));
        QVERIFY(state.metaData.isEmpty() && state.markers.isEmpty() && state.spectralMarkers.isEmpty());
        QVERIFY(state.history.isEmpty());
        QCOMPARE(state.historyRow, 0);
        // Compared as one list, so the expected values follow this order: only the two marker
        // switches and the centre lock start switched on.
        const QList<bool> switches = {state.gridEnabled,   state.markersEnabled, state.spectralMarkersEnabled,
                                      state.lockBottomTo0, state.lockCenterTo0,  state.snapEnabled,
                                      state.compositeEnabled};
        QCOMPARE(switches, (QList<bool>{false, true, true, false, true, false, false}));
        QCOMPARE(state.lowdB, -90.0f);
        QCOMPARE(state.highdB, -18.0f);
        QCOMPARE(state.gamma, 0.5f);
        QCOMPARE(state.timeSharpen, 0.0f);
        QCOMPARE(state.freqSharpen, 0.0f);
        QCOMPARE(state.colormap, 2); // CubeHelix9
        QCOMPARE(state.area, Area());
        QCOMPARE(state.powerRange, (FRange{-1.0, 1.0}));
        QCOMPARE(state.displacement, QVector2D());
        QCOMPARE(state.splitterRatio, 0.15f);
        QCOMPARE(state.transportPosition, qint64(0));
    }

    // Columns a row does not aim at hold the shipped results 1, 0 and 2, so each row also shows
    // that its setting leaves the others alone.
    void settingsThatChangeTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<int>("channelsType");
        QTest::addColumn<int>("colormap");
        QTest::newRow("complex in any case") << QByteArray("sampletype") << "CoMpLeX" << 2 << 0 << 2;
        // The whole word has to match: a value that merely starts with complex gives the real
        // type, 1.
        QTest::newRow("any other sample type") << QByteArray("sampletype") << "complex64" << 1 << 0 << 2;
        QTest::newRow("ecg channels") << QByteArray("channelstype") << "ECG" << 1 << 1 << 2;
        QTest::newRow("other channels") << QByteArray("channelstype") << "eeg" << 1 << 2 << 2;
        QTest::newRow("colour map name") << QByteArray("defaultcolormap") << "inferno" << 1 << 0 << 7;
        // An unknown name does not return to the shipped map 2 but gives map 9.
        QTest::newRow("unknown colour map") << QByteArray("defaultcolormap") << "jet" << 1 << 0 << 9;
    }

    void settingsThatChangeTheDefaults()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, value);
        QFETCH(int, sampleType);
        QFETCH(int, channelsType);
        QFETCH(int, colormap);
        setSetting(name.constData(), value);
        const ProjectState state(1);
        QCOMPARE(state.format.sampleType, sampleType);
        QCOMPARE(state.transform.type, sampleType);
        QCOMPARE(state.format.channelsType, channelsType);
        QCOMPARE(state.colormap, colormap);
    }

    // Stored transform settings that are not positive integers, or that
    // name a transform the program refuses, give the shipped transform
    // rather than none.
    void transformSettings_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("overlap");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<int>("expectedSize");
        QTest::addColumn<int>("expectedOverlap");
        QTest::addColumn<int>("expectedPadding");
        // The record's overlap is the product of the stored overlap and ratio, 4 × 2 = 8, and its
        // padding is the stored overlap, 4. The values 2 and 4 of other rows give 8 and 2 in the
        // same way.
        QTest::newRow("stored values") << "1024" << "4" << "2" << 1024 << 8 << 4;
        QTest::newRow("size 0") << "0" << "2" << "4" << 2048 << 8 << 2;
        QTest::newRow("negative size") << "-512" << "2" << "4" << 2048 << 8 << 2;
        QTest::newRow("fractional size") << "2048.5" << "2" << "4" << 2048 << 8 << 2;
        QTest::newRow("size as text") << "large" << "2" << "4" << 2048 << 8 << 2;
        // A bad overlap or ratio does not cost the valid size: 1024 stays, while the overlap 8 and
        // padding 2 of the shipped transform are used.
        QTest::newRow("overlap 0") << "1024" << "0" << "4" << 1024 << 8 << 2;
        QTest::newRow("ratio missing") << "1024" << "2" << "" << 1024 << 8 << 2;
        QTest::newRow("longer than any transform") << "1048576" << "2" << "4" << 2048 << 8 << 2;
        // The product 2 × 2000000000 = 4000000000 is beyond a 32-bit int, and here even the valid
        // size 1024 gives way to 2048: the transform is replaced as a whole.
        QTest::newRow("frames overflowing") << "1024" << "2" << "2000000000" << 2048 << 8 << 2;
    }

    void transformSettings()
    {
        QFETCH(QString, size);
        QFETCH(QString, overlap);
        QFETCH(QString, ratio);
        QFETCH(int, expectedSize);
        QFETCH(int, expectedOverlap);
        QFETCH(int, expectedPadding);
        setSetting("defaulttransformsize", size);
        setSetting("defaultoverlap", overlap);
        setSetting("timeoverlapratio", ratio);
        const ProjectState state(1);
        QCOMPARE(state.transform.size, expectedSize);
        QCOMPARE(state.transform.overlap, expectedOverlap);
        QCOMPARE(state.transform.zeroPadding, expectedPadding);
        QVERIFY(state.transform.hasPlan());
    }

    void duplicateOwnsItsLayers()
    {
        const SamplingFormat format = TestSupport::audioFormat(48000.0, 1, 4);
        ProjectState source(3);
        source.setFormat(format);
        const LayerPtr layer = layerWith(format, {0.25f, -0.5f, 0.75f});
        source.layerRoot.layer(LayerRoot::Project)->appendChild(layer, false);
        source.layerRoot.setActiveLayer(layer);
        // The source gets two steps and row 1, so an empty list and row 0 in the copy prove that
        // duplicate leaves the history behind.
        source.history = {HistoryEntry(QStringLiteral("New")), HistoryEntry(QStringLiteral("Gain"))};
        source.historyRow = 1;
        source.markers = {Marker(1, Range{10, 0}, QStringLiteral("m"))};
        source.filePath = QStringLiteral("/music/a.kvp");

        const ProjectState copy = ProjectState::duplicate(source);
        QVERIFY(copy.history.isEmpty());
        QCOMPARE(copy.historyRow, 0);
        QCOMPARE(copy.markers, source.markers);
        QCOMPARE(copy.filePath, source.filePath);
        QCOMPARE(copy.format, format);
        // value(0) yields a null pointer for an empty list, so a copy without layers fails the
        // check below instead of reading out of range.
        const LayerPtr copied = copy.layerRoot.layer(LayerRoot::Project)->children(0).value(0);
        QVERIFY(copied && copied != layer);
        QCOMPARE(copy.layerRoot.layer(LayerRoot::Active), copied);
        float samples[3] = {};
        copied->readSamples(samples, Range{0, 3}, 0, true, false, 1.0f);
        QCOMPARE(samples[1], -0.5f);

        // Its own active-layer cell: the source keeps its active layer.
        LayerRoot copyRoot = copy.layerRoot;
        copyRoot.setActiveLayer(LayerPtr());
        QCOMPARE(source.layerRoot.layer(LayerRoot::Active), layer);
    }

    // A new format reinterprets the samples: nothing is converted, and the
    // positions in samples stay where they were.
    void setFormat_data()
    {
        QTest::addColumn<int>("newType");
        QTest::addColumn<double>("newRate");
        QTest::addColumn<int>("newChannels");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("rate only") << 1 << 96000.0 << 2 << false;
        QTest::newRow("channel layout") << 1 << 48000.0 << 3 << false;
        QTest::newRow("real to complex") << 2 << 48000.0 << 1 << true;
    }

    void setFormat()
    {
        QFETCH(int, newType);
        QFETCH(double, newRate);
        QFETCH(int, newChannels);
        QFETCH(bool, rebuilt);
        const SamplingFormat before = TestSupport::audioFormat(48000.0, 2, 3);
        ProjectState state(1);
        state.setFormat(before);
        state.transform.setup(1, int(WindowType::Hann), 1024, 4, 1);
        const LayerPtr layer = layerWith(before, {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f});
        state.layerRoot.layer(LayerRoot::Project)->appendChild(layer, false);
        // Solo and selection are moved off their defaults, so the comparison with a fresh
        // ChannelsMode shows that setFormat resets them.
        state.channelsMode.solo.setBit(1);
        state.channelsMode.selected.clearBit(0);
        state.markers = {Marker(1, Range{48000, 0}, QStringLiteral("one second"))};
        state.transportPosition = 24000;
        state.area = Area{100.0, 0.0, 5000.0, 24000.0};
        // The table's address serves as its identity: the same pointer afterwards means that the
        // window was not built again, which is expected unless the sample type changes.
        const float* tableBefore = state.transform.analysisWindow().data;

        // The mask has one bit per channel: 3 channels give (1 << 3) - 1 = 7, 1 channel gives 1.
        SamplingFormat after = TestSupport::audioFormat(newRate, newChannels, (1 << newChannels) - 1);
        after.sampleType = newType;
        state.setFormat(after);

        QCOMPARE(state.format, after);
        QCOMPARE(state.layerRoot.format(), after);
        QCOMPARE(layer->format(), after);
        QCOMPARE(state.channelsMode, ChannelsMode(newChannels, true, false, true));
        QCOMPARE(state.transform.type, newType);
        QCOMPARE(state.transform.window, int(WindowType::Hann));
        QCOMPARE(state.transform.size, 1024);
        QCOMPARE(state.transform.overlap, 4);
        QCOMPARE(state.transform.zeroPadding, 1);
        // With padding 1, a complex transform of 1024 has 1024 bins and a real one 1024 / 2 + 1 =
        // 513.
        QCOMPARE(state.transform.binCount(), newType == 2 ? 1024 : 513);
        QCOMPARE(state.transform.analysisWindow().data != tableBefore, rebuilt);
        // Positions count samples: at 96000 Hz the marker at 48000 now lies at half a second.
        QCOMPARE(state.markers.first().position, qint64(48000));
        QCOMPARE(state.transportPosition, qint64(24000));
        QCOMPARE(state.area, (Area{100.0, 0.0, 5000.0, 24000.0}));
        float first[2] = {};
        layer->readSamples(first, Range{0, 1}, 0, true, false, 1.0f);
        // The first float of the buffer belongs to the first frame in each of the three layouts,
        // so it must read back unchanged.
        QCOMPARE(first[0], 0.125f);
    }
};

// Creates the application object before the first slot runs, which qApp needs. The moc include
// follows at the end because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestProjectState)
#include "tst_projectstate.moc"
