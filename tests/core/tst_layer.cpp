/*
 * Tests Layer, which keeps its sample frames in a file of the session folder. The tests build
 * layers from known pattern frames, act on them and compare what can be read back with values
 * worked out frame by frame; several also look at the file itself, its name, size, rights and
 * lifetime. Ranges are a start and a length in frames, and channel -1 stands for all channels.
 * Each test gets a new session folder, and its layers, being locals, are gone before that folder
 * is dropped. The last tests make the folder or the disk fail and expect a warning and an
 * unchanged layer.
 */
#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"
#include "core/Metatypes.h"
#include "core/SessionFolder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/WarningCollector.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Writes the floats in memory order without a header, then extraBytes filler bytes, which can
// leave a partial frame at the end. The file is closed on return, so a layer can open it at once.
// An empty string means that the file could not be opened.
QString writeRawFile(const QString& path, const QVector<float>& values, int extraBytes = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(reinterpret_cast<const char*>(values.constData()), int(values.size() * sizeof(float)));
    file.write(QByteArray(extraBytes, '\x7f'));
    return path;
}

mode_t fileMode(const QString& path)
{
    // Starts zeroed, so a failed stat() yields mode 0, which matches neither the 0600 nor the 0700
    // the tests expect.
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}


} // namespace

class TestLayer : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so file counts and names never carry over
    // from one to the next.
    void init() { m_session.reset(new SessionFolderFixture); }
    void cleanup() { m_session.reset(); }

    void createdFromFile_data();
    void createdFromFile();
    void adoptedFileIsDeletedWithTheLastPointer();
    void copiedFileStaysAndTheCopyIsPrivate();
    void fileCopiedFromAnotherFileSystem();
    void newFileNameIsUniqueAndReserved();

    void readSamples_data();
    void readSamples();
    void displayOffsetRoundsAndMapsTheRead();
    void frequencyScaleStretchesTheRead();
    void previewIsAddedAndWidensTheRange();
    void area_data();
    void area();

    void writePastTheEndGrows();
    void writeBeforeTheStartGrowsAtNegativePositions();
    void growingWriteLandsInTheFile_data();
    void growingWriteLandsInTheFile();
    void writeOneChannel_data();
    void writeOneChannel();
    void emptyWriteChangesNothing();
    void badArgumentsWriteNothingAndReadZeros_data();
    void badArgumentsWriteNothingAndReadZeros();

    void mixFrom_data();
    void mixFrom();
    void selfMixAndSelfCopyGoThroughACopy();
    void copyReadsTheSourceThroughItsDisplay_data();
    void copyReadsTheSourceThroughItsDisplay();
    void differentFrameLayoutIsRefused();
    void storageChangesDeleteTheOldFile();
    void createFromRangeTakesSettingsAndRange();
    void plainLayerTreeQueries();

    void unwritableSessionFolderFailsCreation();
    void defaultSessionFolderIsPrivateAndRefusesLinks();
    void fullDiskIsAFailedWriteNotACrash();

private:
    QScopedPointer<SessionFolderFixture> m_session;
};

// A frame takes channels * sampleType floats. The partial row has 11 floats and 2 bytes, 46 bytes
// in all: five stereo frames of 8 bytes, with 6 bytes left over that must be ignored. Complex
// stereo needs 4 floats per frame, so 12 floats make 3 frames.
void TestLayer::createdFromFile_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<int>("floatCount");
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<qint64>("expectedLength");

    QTest::newRow("whole stereo frames") << 2 << 1 << 10 << 0 << qint64(5);
    QTest::newRow("partial frame ignored") << 2 << 1 << 11 << 2 << qint64(5);
    QTest::newRow("complex stereo") << 2 << 2 << 12 << 0 << qint64(3);
    QTest::newRow("shorter than a frame") << 4 << 1 << 3 << 0 << qint64(0);
    QTest::newRow("empty file") << 1 << 1 << 0 << 0 << qint64(0);
}

void TestLayer::createdFromFile()
{
    QFETCH(int, channels);
    QFETCH(int, sampleType);
    QFETCH(int, floatCount);
    QFETCH(int, extraBytes);
    QFETCH(qint64, expectedLength);

    QTemporaryDir outside;
    QVector<float> values(floatCount);
    // Counts from 1, so a zero that was never read from the file cannot pass for a sample.
    for (int i = 0; i < floatCount; ++i)
        values[i] = float(i) + 1.0f;
    const QString path = writeRawFile(outside.filePath("import.raw"), values, extraBytes);
    const SamplingFormat format = makeFormat(channels, sampleType);

    const LayerPtr layer = Layer::create(format, "imported", true, false, 1, 1.0f, Qt::blue, 1000, path, true, true);
    QVERIFY(layer);
    // The start is checked only for a layer that has frames; for an empty one the value is
    // compared with itself.
    QCOMPARE(layer->range(false).start, expectedLength > 0 ? qint64(1000) : layer->range(false).start);
    QCOMPARE(layer->range(false).length, expectedLength);
    QCOMPARE(layer->isEmpty(), expectedLength == 0);
    QCOMPARE(layer->fileName().isEmpty(), expectedLength == 0);
    if (expectedLength > 0)
        QCOMPARE(frames(layer), values.mid(0, int(expectedLength * format.floatsPerFrame())));

    // No path is not an error: it gives a valid layer without frames and without a file.
    const LayerPtr emptyPath = Layer::create(format, "none", true, false, 1, 1.0f, Qt::blue, 0, QString(), true, true);
    QVERIFY(emptyPath->isEmpty());
    QVERIFY(emptyPath->fileName().isEmpty());
    QCOMPARE(emptyPath->range(false).length, qint64(0));
}

// With the copy argument false the layer works on the given file itself and owns it from then on.
// Dropping one of two pointers must keep the file, dropping the last must delete it.
void TestLayer::adoptedFileIsDeletedWithTheLastPointer()
{
    const QVector<float> values = patternFrames({0, 100}, 2);
    const QString path = writeRawFile(m_session->dir.filePath("adopted.pcm"), values);
    LayerPtr layer = Layer::create(makeFormat(2), "a", true, false, 1, 1.0f, Qt::red, 0, path, false, true);
    QVERIFY(layer);
    // Canonical paths, because the temporary folder may be reached through a link and then be
    // spelled in two ways.
    QCOMPARE(QFileInfo(layer->fileName()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    QCOMPARE(frames(layer), values);

    LayerPtr second = layer;
    layer.reset();
    QVERIFY(QFile::exists(path));
    const QWeakPointer<ILayer> weak = second;
    // A plain pointer does not keep the layer alive, so it must not be used after second.reset().
    Layer* raw = plain(second);
    QCOMPARE(raw->sharedFromThis(), second);
    second.reset();
    QVERIFY(!QFile::exists(path));
    QVERIFY(!weak.toStrongRef());
}

// With the copy argument true the layer gets a file of its own in the session folder, readable and
// writable by the owner alone. When the layer goes, that copy is deleted and the source stays.
void TestLayer::copiedFileStaysAndTheCopyIsPrivate()
{
    QTemporaryDir outside;
    const QVector<float> values = patternFrames({0, 64}, 1);
    const QString path = writeRawFile(outside.filePath("source.raw"), values);
    LayerPtr layer = Layer::create(makeFormat(1), "c", true, false, 1, 1.0f, Qt::red, 0, path, true, false);
    QVERIFY(layer);
    const QString copy = layer->fileName();
    QVERIFY(copy != path);
    QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(m_session->path()).absoluteFilePath());
    QVERIFY(QFileInfo(copy).fileName().startsWith("layer("));
    QVERIFY(copy.endsWith(").pcm"));
    QCOMPARE(fileMode(copy), mode_t(0600));
    layer.reset();
    QVERIFY(QFile::exists(path));
    QVERIFY(!QFile::exists(copy));
}

// A project's raw file may lie on another file system than the session
// folder: the copy holds every frame all the same.
void TestLayer::fileCopiedFromAnotherFileSystem()
{
    // /dev/shm is usually a memory file system on Linux. If it is missing, or has the same device
    // number as the session folder, the test is skipped, since it would prove nothing.
    QTemporaryDir outside(QStringLiteral("/dev/shm/korvane-XXXXXX"));
    struct stat there = {};
    struct stat here = {};
    if (!outside.isValid() || ::stat(QFile::encodeName(outside.path()).constData(), &there) != 0
        || ::stat(QFile::encodeName(m_session->path()).constData(), &here) != 0 || there.st_dev == here.st_dev)
        QSKIP("no second file system to copy from");
    const QVector<float> values = patternFrames({0, 70000}, 2);
    const QString path = writeRawFile(outside.filePath("source.raw"), values);
    const LayerPtr layer = Layer::create(makeFormat(2), "c", true, false, 1, 1.0f, Qt::red, 0, path, true, false);
    QVERIFY(layer);
    QCOMPARE(frames(layer), values);
    // The exact size, 70000 frames * 2 floats * 4 bytes = 560000 bytes, rules out both a short
    // copy and surplus bytes at the end.
    QCOMPARE(QFileInfo(layer->fileName()).size(), qint64(values.size() * int(sizeof(float))));
}

// The name is returned with its file already created, so the next call cannot hand out the same
// one. The set would end up smaller than 200 if any name came twice.
void TestLayer::newFileNameIsUniqueAndReserved()
{
    QSet<QString> names;
    for (int i = 0; i < 200; ++i) {
        const QString name = Layer::newFileName();
        QVERIFY(QFile::exists(name)); // reserved: nobody else can receive it
        QCOMPARE(fileMode(name), mode_t(0600));
        QVERIFY(QFileInfo(name).fileName().startsWith("layer("));
        names.insert(name);
    }
    QCOMPARE(names.size(), 200);
}

void TestLayer::readSamples_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<int>("channel");
    QTest::addColumn<qint64>("readStart");
    QTest::addColumn<qint64>("readLength");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<float>("gain");

    // The layer always covers [100, 200).
    QTest::newRow("all inside") << 2 << 1 << -1 << qint64(120) << qint64(30) << true << 1.0f;
    // Reads 90 to 119: the 10 frames before the layer must come back as zeros, the other 20 from
    // storage.
    QTest::newRow("partly before, replace") << 2 << 1 << -1 << qint64(90) << qint64(30) << true << 1.0f;
    QTest::newRow("partly after, replace, gain") << 2 << 1 << -1 << qint64(190) << qint64(30) << true << 0.5f;
    // Reads 190 to 219 in adding mode: the 20 frames after the layer leave the destination as it
    // was, not zeroed.
    QTest::newRow("partly after, mix") << 2 << 1 << -1 << qint64(190) << qint64(30) << false << 1.0f;
    QTest::newRow("mix with gain") << 3 << 1 << -1 << qint64(95) << qint64(10) << false << -2.0f;
    QTest::newRow("real stereo channel 1") << 2 << 1 << 1 << qint64(95) << qint64(20) << true << 1.0f;
    // A single complex channel yields two floats per frame, here the stored floats 2 and 3 of each
    // frame.
    QTest::newRow("complex stereo channel 1") << 2 << 2 << 1 << qint64(150) << qint64(60) << true << 1.0f;
    QTest::newRow("complex channel 0 mixed, gain") << 3 << 2 << 0 << qint64(80) << qint64(40) << false << 0.25f;
    QTest::newRow("mono channel 0, gain") << 1 << 1 << 0 << qint64(195) << qint64(10) << true << 3.0f;
    QTest::newRow("no overlap, replace") << 2 << 1 << -1 << qint64(500) << qint64(10) << true << 1.0f;
    QTest::newRow("no overlap, mix") << 2 << 1 << 0 << qint64(-50) << qint64(10) << false << 1.0f;
}

// Compares each float with a value computed from the pattern, for whole frames as well as for one
// channel. The destination is prefilled, so replacing and adding can be told apart, and it has one
// float more than needed to catch a write past its end.
void TestLayer::readSamples()
{
    QFETCH(int, channels);
    QFETCH(int, sampleType);
    QFETCH(int, channel);
    QFETCH(qint64, readStart);
    QFETCH(qint64, readLength);
    QFETCH(bool, replace);
    QFETCH(float, gain);

    const SamplingFormat format = makeFormat(channels, sampleType);
    const LayerPtr layer = makeLayer(format, {100, 100}, false);
    const int outFloats = channel == -1 ? format.floatsPerFrame() : sampleType;
    const float guard = 1234.0f;
    QVector<float> destination(int(readLength * outFloats) + 1, guard);
    layer->readSamples(destination.data(), {readStart, readLength}, channel, replace, false, gain);

    for (qint64 k = 0; k < readLength; ++k) {
        const qint64 position = readStart + k;
        const bool stored = position >= 100 && position < 200;
        for (int i = 0; i < outFloats; ++i) {
            // Maps an output float to its place in the stored frame: for channel 1 of a complex
            // layer, i = 0 and 1 become 2 and 3.
            const int storedIndex = channel == -1 ? i : channel * sampleType + i;
            const float value = stored ? pattern(position, storedIndex) * gain : 0.0f;
            const float expected = replace ? value : guard + value;
            QCOMPARE(destination[int(k * outFloats + i)], expected);
        }
    }
    QCOMPARE(destination.last(), guard);
}

// A display transform changes where frames appear, not where they are stored. With an offset of
// 100.4 the start 1000 shows as 1100, and a read at 1100 has to deliver stored frame 1000.
void TestLayer::displayOffsetRoundsAndMapsTheRead()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {1000, 50}, false);
    plain(layer)->m_display = ToolTransform{100.4, 0.0, 1.0f, 1.0f};
    QCOMPARE(layer->range(false).start, qint64(1100));
    QCOMPARE(layer->range(false).length, qint64(50));
    float value = 0.0f;
    layer->readSamples(&value, {1100, 1}, -1, true, false, 1.0f);
    QCOMPARE(value, pattern(1000, 0));

    // Halves round upwards, also below zero.
    plain(layer)->m_display = ToolTransform{-1000.5, 0.0, 1.0f, 1.0f};
    // 1000 - 1000.5 = -0.5 becomes 0, and 1000 - 1002.5 = -2.5 becomes -2. Rounding halves away
    // from zero would give -1 and -3.
    QCOMPARE(layer->range(false).start, qint64(0));
    plain(layer)->m_display = ToolTransform{-1002.5, 0.0, 1.0f, 1.0f};
    QCOMPARE(layer->range(false).start, qint64(-2));

    plain(layer)->m_display = ToolTransform{0.0, 0.0, 2.0f, 1.0f};
    QCOMPARE(layer->range(false).length, qint64(100));
    // Only the start is mapped: position 1020 reads from storage 1010 on.
    QVector<float> values(3);
    // (1020 - 1000) / 2 = 10 frames into the layer. From there the frames follow one by one,
    // without being stretched in time.
    layer->readSamples(values.data(), {1020, 3}, -1, true, false, 1.0f);
    QCOMPARE(values, (QVector<float>{pattern(1010, 0), pattern(1011, 0), pattern(1012, 0)}));

    // The changed range is reported under the transform too.
    plain(layer)->m_display = ToolTransform{10.0, 0.0, 1.0f, 1.0f};
    // The write position is a stored one, untouched by the transform. The report adds the offset:
    // 1005 + 10 = 1015.
    layer->writeSamples(&value, {1005, 1}, -1, true);
    const LayerRange changed = layer->takeModifiedRange();
    QCOMPARE(changed.start, qint64(1015));
    QCOMPARE(changed.length, qint64(1));
    QCOMPARE(changed.layer, layer);
}

// A frequency scale of 0.5 makes the read advance half a stored frame per destination frame. Frame
// 1 lies between stored frames 0 and 1 and is their mean; frame 2 falls on stored frame 1, which
// is why floats 4 and 2 are compared.
void TestLayer::frequencyScaleStretchesTheRead()
{
    const LayerPtr layer = makeLayer(makeFormat(2), {0, 64}, false);
    const QVector<float> straight = frames(layer, {0, 64});
    plain(layer)->m_display = ToolTransform{0.0, 0.0, 1.0f, 0.5f};
    QVector<float> stretched(128, 7.0f);
    layer->readSamples(stretched.data(), {0, 64}, -1, true, false, 1.0f);
    // Step 0.5: each destination frame takes a source frame every half frame,
    // from the first stored frame on; the layer's frames are not touched.
    QCOMPARE(stretched[0], straight[0]);
    QCOMPARE(stretched[1], straight[1]);
    QCOMPARE(stretched[4], straight[2]);
    QCOMPARE(stretched[2], (straight[0] + straight[2]) * 0.5f);
    // Back to no transform: the same frames as before show that the stretching happened in the
    // read only.
    plain(layer)->m_display = ToolTransform();
    QCOMPARE(frames(layer, {0, 64}), straight);
}

void TestLayer::previewIsAddedAndWidensTheRange()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 10}, false);
    const LayerPtr preview = makeLayer(makeFormat(1), {5, 20}, false);
    plain(layer)->setPreview(preview);
    QCOMPARE(layer->range(true).start, qint64(0));
    // 0 to 9 united with 5 to 24 gives 25 frames; without the preview the layer still reports its
    // own 10.
    QCOMPARE(layer->range(true).length, qint64(25));
    QCOMPARE(layer->range(false).length, qint64(10));

    QVector<float> values(30);
    layer->readSamples(values.data(), {0, 30}, -1, true, true, 2.0f);
    for (int k = 0; k < 30; ++k) {
        const float own = k < 10 ? pattern(k, 0) : 0.0f;
        const float added = k >= 5 && k < 25 ? pattern(k, 0) : 0.0f;
        // The gain applies to the sum, so the preview is scaled along with the layer's own frames.
        QCOMPARE(values[k], (own + added) * 2.0f);
    }

    // A layer that is its own preview reads itself twice and does not hang.
    plain(preview)->setPreview(preview);
    float value = 0.0f;
    preview->readSamples(&value, {6, 1}, -1, true, true, 1.0f);
    QCOMPARE(value, 2.0f * pattern(6, 0));
    // Ends the self reference before the local pointers go out of scope.
    plain(preview)->setPreview({});
}

void TestLayer::area_data()
{
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("frequencyLength");
    QTest::newRow("real") << 1 << 0.0 << 24000.0;
    QTest::newRow("complex") << 2 << -24000.0 << 48000.0;
}

// Time is counted in frames, not seconds. At 48000 Hz a real layer spans 0 to 24000 Hz, while a
// complex one also has the negative half and so starts at -24000 with twice the length.
void TestLayer::area()
{
    QFETCH(int, sampleType);
    QFETCH(double, frequency);
    QFETCH(double, frequencyLength);
    const LayerPtr layer = makeLayer(makeFormat(2, sampleType, 48000.0), {-30, 300}, false);
    const Area area = layer->area(false);
    QCOMPARE(area.time, -30.0);
    QCOMPARE(area.timeLength, 300.0);
    QCOMPARE(area.frequency, frequency);
    QCOMPARE(area.frequencyLength, frequencyLength);
}

// Frames 100 to 149 lie between the old end and the write and must be zero. As the start stays the
// same, the file is resized and keeps its name.
void TestLayer::writePastTheEndGrows()
{
    const LayerPtr layer = makeLayer(makeFormat(2), {0, 100}, false);
    const QString fileBefore = layer->fileName();
    QVERIFY(!layer->hasModifiedRange());
    const QVector<float> written = patternFrames({150, 10}, 2);
    QVERIFY(layer->writeSamples(written.constData(), {150, 10}, -1, true));

    QCOMPARE(layer->range(false).length, qint64(160));
    QCOMPARE(layer->fileName(), fileBefore); // grown in place
    const QVector<float> all = frames(layer);
    QCOMPARE(all.mid(0, 200), patternFrames({0, 100}, 2));
    QCOMPARE(all.mid(200, 100), QVector<float>(100, 0.0f));
    QCOMPARE(all.mid(300), written);

    QVERIFY(layer->hasModifiedRange());
    const LayerRange changed = layer->takeModifiedRange();
    // The zeroed gap counts as changed too, so the range starts at the old end, 100, and not at
    // 150. Taking the range also clears it.
    QCOMPARE(changed.start, qint64(100));
    QCOMPARE(changed.length, qint64(60));
    QVERIFY(!layer->hasModifiedRange());
}

// The layer grows from 0 down to -1024, which makes 1024 + 100 = 1124 frames: 16 written, 1008
// zeros, then the old ones. The write adds instead of replacing, which on new, zeroed frames comes
// to the same.
void TestLayer::writeBeforeTheStartGrowsAtNegativePositions()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 100}, false);
    const QString fileBefore = layer->fileName();
    const QVector<float> written(16, 3.0f);
    QVERIFY(layer->writeSamples(written.constData(), {-1024, 16}, -1, false));
    QCOMPARE(layer->range(false).start, qint64(-1024));
    QCOMPARE(layer->range(false).length, qint64(1124));
    QVERIFY(!QFile::exists(fileBefore)); // a new start means a new file
    QCOMPARE(sampleFileCount(m_session->path()), 1);
    const QVector<float> all = frames(layer);
    QCOMPARE(all.mid(0, 16), written);
    QCOMPARE(all.mid(16, 1008), QVector<float>(1008, 0.0f));
    QCOMPARE(all.mid(1024), patternFrames({0, 100}, 1));
    const LayerRange changed = layer->takeModifiedRange();
    QCOMPARE(changed.start, qint64(-1024));
    // Ends just before position 0: the old frames moved within the storage but did not change.
    QCOMPARE(changed.length, qint64(1024));
}

void TestLayer::growingWriteLandsInTheFile_data()
{
    // Each row leaves the layer larger than it was. The written range lies past an end, across it,
    // around the whole layer, or meets an empty layer.
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<int>("channel");
    QTest::addColumn<Range>("stored");
    QTest::addColumn<Range>("written");
    QTest::addColumn<bool>("adopted"); // over a file with a trailing partial frame

    QTest::newRow("empty layer") << 2 << 1 << -1 << Range{0, 0} << Range{-40, 3000} << false;
    QTest::newRow("past the end, with a gap") << 2 << 1 << -1 << Range{0, 100} << Range{150, 1200} << false;
    QTest::newRow("over the end") << 2 << 1 << -1 << Range{0, 1500} << Range{1400, 1300} << false;
    QTest::newRow("before the start, negative") << 2 << 1 << -1 << Range{0, 100} << Range{-2000, 50} << false;
    QTest::newRow("over both ends") << 2 << 1 << -1 << Range{0, 100} << Range{-20, 2000} << false;
    QTest::newRow("one channel, channel 0") << 1 << 1 << 0 << Range{10, 100} << Range{50, 1100} << false;
    QTest::newRow("complex") << 3 << 2 << -1 << Range{0, 100} << Range{90, 700} << false;
    // The new frames begin where the file has 3 surplus bytes, which must not show up in the
    // samples or shift them.
    QTest::newRow("adopted file") << 2 << 1 << -1 << Range{0, 100} << Range{100, 1100} << true;
}

// A growth writes the frames it adds through the file rather than the
// mapping: both must show them, the file holding exactly the layer's frames.
void TestLayer::growingWriteLandsInTheFile()
{
    QFETCH(int, channels);
    QFETCH(int, sampleType);
    QFETCH(int, channel);
    QFETCH(Range, stored);
    QFETCH(Range, written);
    QFETCH(bool, adopted);

    const SamplingFormat format = makeFormat(channels, sampleType);
    const int floats = format.floatsPerFrame();
    LayerPtr layer;
    if (adopted) {
        const QString path = writeRawFile(m_session->dir.filePath("adopted.pcm"), patternFrames(stored, floats), 3);
        layer = Layer::create(format, "a", true, false, 1, 1.0f, Qt::red, stored.start, path, false, false);
        // Forgets what creating the layer may have recorded, so that the range taken at the end
        // comes from the write alone.
        layer->resetChanges(0);
    } else {
        layer = makeLayer(format, stored, false);
    }
    QVERIFY(layer);
    QVector<float> source(int(written.length * floats));
    // Gives each float its own value, so a frame that lands in the wrong place is noticed.
    for (int i = 0; i < source.size(); ++i)
        source[i] = 5000.0f + float(i);
    {
        const TestSupport::WarningCollector collector;
        QVERIFY(layer->writeSamples(source.constData(), written, channel, true));
        // A growth that works must not warn; the collector lives only for the write itself.
        QCOMPARE(TestSupport::WarningCollector::warnings(), QStringList());
    }

    // The layer must cover both ranges and whatever lies between them: 0 to 99 and 150 to 1349
    // give 1350 frames.
    const Range grown = Layer::unite(stored, written);
    QCOMPARE(layer->range(false), grown);
    QVector<float> expected(int(grown.length * floats), 0.0f);
    for (qint64 k = 0; k < grown.length; ++k) {
        const qint64 position = grown.start + k;
        for (int i = 0; i < floats; ++i) {
            float& value = expected[int(k * floats + i)];
            // Written frames win over stored ones, and frames in neither range stay zero.
            if (position >= written.start && position < written.end())
                value = source[int((position - written.start) * floats + i)];
            else if (position >= stored.start && position < stored.end())
                value = pattern(position, i);
        }
    }
    QCOMPARE(frames(layer), expected);

    // Reads the file through a second handle while the layer is still open, so the comparison does
    // not depend on what the layer itself shows. The size must fit exactly: 1200 stereo frames in
    // the last row make 9600 bytes.
    QFile file(layer->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), int(grown.length * floats * int(sizeof(float))));
    QCOMPARE(bytes, QByteArray(reinterpret_cast<const char*>(expected.constData()), bytes.size()));

    // The written frames and every frame the growth added.
    Range expectedChanged = written;
    // For a write at -2000 with 50 frames the changed range reaches up to the old start, so it is
    // 2000 frames long. An empty layer has no old frames to reach, and the written range stands
    // alone.
    if (!stored.isEmpty() && grown.start < stored.start)
        expectedChanged = Layer::unite(expectedChanged, {grown.start, stored.start - grown.start});
    if (!stored.isEmpty() && grown.end() > stored.end())
        expectedChanged = Layer::unite(expectedChanged, {stored.end(), grown.end() - stored.end()});
    const LayerRange changed = layer->takeModifiedRange();
    QCOMPARE(changed.start, expectedChanged.start);
    QCOMPARE(changed.length, expectedChanged.length);
}

void TestLayer::writeOneChannel_data()
{
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<bool>("replace");
    QTest::newRow("real, replace") << 1 << true;
    QTest::newRow("real, add") << 1 << false;
    QTest::newRow("complex, replace") << 2 << true;
    QTest::newRow("complex, add") << 2 << false;
}

// Writes channel 1 of three, for frames 5 to 14. The source holds only that channel, tightly
// packed, and the other two channels must keep their pattern.
void TestLayer::writeOneChannel()
{
    QFETCH(int, sampleType);
    QFETCH(bool, replace);
    const SamplingFormat format = makeFormat(3, sampleType);
    const LayerPtr layer = makeLayer(format, {0, 20}, false);
    QVector<float> source(10 * sampleType);
    for (int i = 0; i < source.size(); ++i)
        source[i] = 1000.0f + float(i);
    QVERIFY(layer->writeSamples(source.constData(), {5, 10}, 1, replace));

    const QVector<float> all = frames(layer);
    for (int k = 0; k < 20; ++k) {
        for (int i = 0; i < format.floatsPerFrame(); ++i) {
            const int channel = i / sampleType;
            float expected = pattern(k, i);
            if (channel == 1 && k >= 5 && k < 15) {
                // Complex example: k = 7 and i = 3 belong to channel 1 and take source[(7 - 5) * 2
                // + 1] = source[5], which is 1005.
                const float written = source[(k - 5) * sampleType + i % sampleType];
                expected = replace ? written : expected + written;
            }
            QCOMPARE(all[k * format.floatsPerFrame() + i], expected);
        }
    }
}

// A length of 0 counts as success. The source may then be null, and the position 500, far past the
// end, must neither grow the layer nor leave a state to undo.
void TestLayer::emptyWriteChangesNothing()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 10}, true);
    QVERIFY(layer->writeSamples(nullptr, {500, 0}, -1, true));
    QCOMPARE(layer->range(false).length, qint64(10));
    QVERIFY(!layer->hasModifiedRange());
    QVERIFY(layer->takeState().current->isEmpty());
}

void TestLayer::badArgumentsWriteNothingAndReadZeros_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<qint64>("length");
    QTest::newRow("negative length") << -1 << qint64(-5);
    QTest::newRow("channel below -1") << -2 << qint64(4);
    QTest::newRow("channel past the last") << 2 << qint64(4);
}

// A refused write returns false and leaves frames and changed range alone. A refused read still
// clears one float per frame, so the caller finds zeros instead of old values; with a negative
// length it touches nothing.
void TestLayer::badArgumentsWriteNothingAndReadZeros()
{
    QFETCH(int, channel);
    QFETCH(qint64, length);
    const LayerPtr layer = makeLayer(makeFormat(2), {0, 10}, true);
    const QByteArray before = fingerprint(layer);
    const QVector<float> source(64, 9.0f);
    QVERIFY(!layer->writeSamples(source.constData(), {2, length}, channel, true));
    QCOMPARE(fingerprint(layer), before);
    QVERIFY(!layer->hasModifiedRange());

    QVector<float> destination(64, 5.0f);
    layer->readSamples(destination.data(), {2, length}, channel, true, false, 1.0f);
    const int zeroed = length > 0 ? int(length) : 0; // one float per frame at most
    QCOMPARE(destination.mid(0, zeroed), QVector<float>(zeroed, 0.0f));
    // With length 4 this checks the other 60 floats: the read must not clear whole stereo frames,
    // as the caller may have room for one channel only.
    QCOMPARE(destination.mid(zeroed), QVector<float>(64 - zeroed, 5.0f));
}

void TestLayer::mixFrom_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<float>("gain");
    QTest::newRow("add") << false << 1.0f;
    QTest::newRow("subtract") << false << -1.0f;
    QTest::newRow("replace") << true << 1.0f;
    QTest::newRow("replace, half") << true << 0.5f;
}

// The target covers 0 to 99 and the source 80 to 119, so the target grows to 120 frames.
// Subtracting gives zero in the overlap and the negated source from 100 on, where the target had
// nothing.
void TestLayer::mixFrom()
{
    QFETCH(bool, replace);
    QFETCH(float, gain);
    const LayerPtr target = makeLayer(makeFormat(2), {0, 100}, false);
    const LayerPtr source = makeLayer(makeFormat(2), {80, 40}, false);
    target->mixFrom(source, replace, gain);

    QCOMPARE(target->range(false).start, qint64(0));
    QCOMPARE(target->range(false).length, qint64(120));
    const QVector<float> all = frames(target);
    for (int k = 0; k < 120; ++k) {
        for (int i = 0; i < 2; ++i) {
            const float own = k < 100 ? pattern(k, i) : 0.0f;
            const float mixed = k >= 80 ? pattern(k, i) * gain : 0.0f;
            const float expected = k >= 80 ? (replace ? mixed : own + mixed) : own;
            QCOMPARE(all[k * 2 + i], expected);
        }
    }
    const LayerRange changed = target->takeModifiedRange();
    // Only the source's range is reported, since frames 0 to 79 stay as they were.
    QCOMPARE(changed.start, qint64(80));
    QCOMPARE(changed.length, qint64(40));

    const QByteArray before = fingerprint(target);
    // A null source is skipped, whatever the mode and gain.
    target->mixFrom(LayerPtr(), replace, gain);
    target->mixFromPointer(nullptr, replace, gain);
    QCOMPARE(fingerprint(target), before);
}

// Source and target are the same layer, so the source would change while it is being read. The
// results must be those of reading a copy made beforehand.
void TestLayer::selfMixAndSelfCopyGoThroughACopy()
{
    const LayerPtr layer = makeLayer(makeFormat(2), {10, 50}, true);
    layer->mixFromPointer(layer.data(), false, 1.0f);
    QVector<float> doubled = patternFrames({10, 50}, 2);
    for (float& value : doubled)
        value *= 2.0f;
    QCOMPARE(frames(layer), doubled);

    layer->copyFromPointer(layer.data(), {0, 30});
    QCOMPARE(layer->range(false).start, qint64(0));
    QCOMPARE(layer->range(false).length, qint64(30));
    const QVector<float> copied = frames(layer);
    // The copied range 0 to 29 begins 10 frames before the layer: 10 zero frames, or 20 floats,
    // come first, then 20 stored ones.
    QCOMPARE(copied.mid(0, 20), QVector<float>(20, 0.0f));
    QCOMPARE(copied.mid(20), doubled.mid(0, 40));

    layer->copyAllFromPointer(layer.data());
    QCOMPARE(frames(layer), copied);

    // Undo of the whole period still finds the original frames.
    layer->revert();
    // One revert takes back the mix and both copies, including the range, which moves back to 10
    // to 59.
    QCOMPARE(frames(layer), patternFrames({10, 50}, 2));
    QVERIFY(plain(layer)->containsPointer(nullptr) == false);
}

void TestLayer::copyReadsTheSourceThroughItsDisplay_data()
{
    QTest::addColumn<double>("timeOffset");
    QTest::addColumn<float>("timeScale");
    QTest::addColumn<float>("freqScale");
    QTest::addColumn<Range>("copied");

    QTest::newRow("time offset") << 10.0 << 1.0f << 1.0f << Range{20, 50};
    QTest::newRow("time scale") << 0.0 << 0.5f << 1.0f << Range{20, 30};
    QTest::newRow("frequency scale") << 0.0 << 1.0f << 0.5f << Range{0, 100};
    // The plain case: a transform that changes nothing must not alter the copy either.
    QTest::newRow("identity") << 0.0 << 1.0f << 1.0f << Range{5, 90};
}

// Copies and replacing mixes take what the source reads, never its raw
// stored frames behind a display transform.
void TestLayer::copyReadsTheSourceThroughItsDisplay()
{
    QFETCH(double, timeOffset);
    QFETCH(float, timeScale);
    QFETCH(float, freqScale);
    QFETCH(Range, copied);

    const SamplingFormat format = makeFormat(2);
    const LayerPtr source = makeLayer(format, {0, 100}, false);
    plain(source)->m_display = ToolTransform{timeOffset, 0.0, timeScale, freqScale};

    const LayerPtr target = newLayer(format, 0, false);
    target->copyFrom(source, copied);
    // Both sides are read over the same range. With a time offset of 10, copying from position 20
    // must take stored frame 10 first, not stored frame 20.
    QCOMPARE(frames(target), frames(source, copied));

    const LayerPtr mixed = newLayer(format, 0, false);
    mixed->mixFrom(source, true, 1.0f);
    QCOMPARE(frames(mixed), frames(source));
}

// Mono and stereo frames differ in size, so none of the three calls may copy anything. Each has to
// warn once: an expected message that never comes fails the test as well.
void TestLayer::differentFrameLayoutIsRefused()
{
    const LayerPtr target = makeLayer(makeFormat(1), {0, 10}, false);
    const LayerPtr stereo = makeLayer(makeFormat(2), {0, 100}, false);
    const QByteArray before = fingerprint(target);
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to copy between layers"));
    target->mixFrom(stereo, false, 1.0f);
    target->copyFrom(stereo, {0, 100});
    target->copyAllFromPointer(stereo.data());
    QCOMPARE(fingerprint(target), before);
}

// Follows the file through the kinds of range change. The same start keeps the file, a new start
// replaces it, an empty range removes it, and growing from empty makes a new one. The count shows
// that no old file is left behind.
void TestLayer::storageChangesDeleteTheOldFile()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 100}, false);
    const QString first = layer->fileName();
    layer->setRange({0, 50}); // same start: resized in place
    QCOMPARE(layer->fileName(), first);
    QCOMPARE(QFileInfo(first).size(), qint64(50 * sizeof(float)));
    QCOMPARE(frames(layer), patternFrames({0, 50}, 1));

    layer->setRange({-10, 30}); // new start: new file, kept frames moved
    QVERIFY(!QFile::exists(first));
    QCOMPARE(sampleFileCount(m_session->path()), 1);
    // Positions -10 to 19: ten new zero frames, then the first 20 of the old ones.
    QVector<float> expected(10, 0.0f);
    expected += patternFrames({0, 20}, 1);
    QCOMPARE(frames(layer), expected);

    layer->setRange({0, 0}); // empty: no file at all
    QVERIFY(layer->isEmpty());
    QVERIFY(layer->fileName().isEmpty());
    QCOMPARE(sampleFileCount(m_session->path()), 0);

    // The earlier frames do not come back: once emptied, the layer starts again with zeros.
    layer->setRange({5, 5}); // from empty: a new zeroed file
    QCOMPARE(frames(layer), QVector<float>(5, 0.0f));
    QCOMPARE(sampleFileCount(m_session->path()), 1);
}

// The copy takes over name, polarity, multiplier and solo, but not the preview. Whether it has a
// backup depends on the argument and not on the source, as the second copy, made without one,
// shows.
void TestLayer::createFromRangeTakesSettingsAndRange()
{
    const LayerPtr source = makeLayer(makeFormat(2), {100, 100}, true);
    plain(source)->m_name = "source";
    plain(source)->m_polarity = -1;
    plain(source)->m_multiplier = 0.25f;
    plain(source)->m_solo = true;
    plain(source)->setPreview(makeLayer(makeFormat(2), {0, 10}, false));

    const LayerPtr copy = Layer::createFromRange(source, {150, 100}, true);
    QVERIFY(copy);
    QCOMPARE(copy->name(), QString("source"));
    QCOMPARE(copy->polarity(), -1);
    QCOMPARE(copy->multiplier(), 0.25f);
    QVERIFY(copy->isSolo());
    QVERIFY(!copy->preview());
    QVERIFY(copy->hasBackup());
    QVERIFY(!copy->hasModifiedRange());
    QCOMPARE(copy->range(false).start, qint64(150));
    QCOMPARE(copy->range(false).length, qint64(100));
    // The source ends at 200, so of the range 150 to 249 the first 50 frames are copied and the
    // other 50 are zero.
    QVector<float> expected = patternFrames({150, 50}, 2);
    expected += QVector<float>(100, 0.0f);
    QCOMPARE(frames(copy), expected);

    const LayerPtr whole = Layer::createCopy(source, false);
    QCOMPARE(frames(whole), frames(source));
    QVERIFY(!whole->hasBackup());
    QVERIFY(whole->fileName() != source->fileName());
    // An empty range still gives a layer, while a null source gives a null pointer.
    QVERIFY(Layer::createFromRange(source, {0, 0}, false)->isEmpty());
    QVERIFY(!Layer::createCopy(LayerPtr(), false));
}

// A plain layer has no children and accepts none. Its preview counts for contains() and pathTo(),
// even at depth 0, but not for children() or ancestorOf().
void TestLayer::plainLayerTreeQueries()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 1}, false);
    const LayerPtr preview = makeLayer(makeFormat(1), {0, 1}, false);
    const LayerPtr other = makeLayer(makeFormat(1), {0, 1}, false);
    QVERIFY(!layer->contains(preview, 0));
    plain(layer)->setPreview(preview);
    QVERIFY(layer->contains(preview, 0));
    QVERIFY(layer->containsPointer(preview.data()));
    QVERIFY(!layer->contains(other, 2));
    QVERIFY(!layer->contains(LayerPtr(), 2));
    QCOMPARE(layer->pathTo(layer), QList<LayerPtr>{layer});
    QCOMPARE(layer->pathTo(preview), (QList<LayerPtr>{layer, preview}));
    QVERIFY(layer->pathTo(other).isEmpty());
    QCOMPARE(layer->preview(), preview);
    QVERIFY(layer->children(2).isEmpty());
    QVERIFY(layer->childPointers(2).isEmpty());
    QVERIFY(!layer->isGroup());
    QVERIFY(!layer->appendChild(other, true));
    QVERIFY(!layer->ancestorOf(preview, 2));
    QCOMPARE(Layer::sharedFrom(layer.data()), layer);
    QVERIFY(!Layer::sharedFrom(nullptr));
}

void TestLayer::unwritableSessionFolderFailsCreation()
{
    QTemporaryDir outside;
    const QString path = writeRawFile(outside.filePath("source.raw"), patternFrames({0, 16}, 1));
    // Below a plain file no folder can ever be made, whatever the rights.
    const QString blocked = writeRawFile(m_session->dir.filePath("plain"), {}) + "/session";
    QCoreApplication::instance()->setProperty("sessionpath", blocked);

    // Expected messages must be announced before the call that prints them.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create a layer from .*source.raw - cannot create the"
                                                          " session folder .*plain/session"));
    QVERIFY(!Layer::create(makeFormat(1), "x", true, false, 1, 1.0f, Qt::red, 0, path, true, false));

    // An empty layer needs no file, so creating it works even without a folder. The failure comes
    // with the first write, which has to return false and leave the layer empty.
    const LayerPtr layer = Layer::create(makeFormat(1), "x", true, false, 1, 1.0f, Qt::red, 0, QString(), false, false);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("storage of layer x unchanged: cannot create the session"));
    const float value = 1.0f;
    QVERIFY(!layer->writeSamples(&value, {0, 1}, -1, true));
    QVERIFY(layer->isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no new sample file: cannot create the session folder"));
    QVERIFY(Layer::newFileName().isEmpty());
}

// Checks the folder used when no path is set: one per user below the temporary folder, open to its
// owner only, with the cache folder as the way out when that place cannot be used.
void TestLayer::defaultSessionFolderIsPrivateAndRefusesLinks()
{
    // A temporary folder and a cache folder of the test's own.
    QTemporaryDir temporary;
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(temporary.filePath("cache")));
    // The environment belongs to the whole process. The guard puts both variables back on every
    // way out, also when a failed check returns early.
    auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", savedTemporary);
        qputenv("XDG_CACHE_HOME", savedCache);
    });
    QCOMPARE(QDir::tempPath(), temporary.path());
    // An invalid value removes the property, so the default path is used.
    QCoreApplication::instance()->setProperty("sessionpath", QVariant());
    const QString expected = QDir::tempPath() + "/Korvane-" + QString::number(::getuid());
    QCOMPARE(SessionFolder::defaultPath(), expected);
    QCOMPARE(fileMode(expected), mode_t(0700));
    QCOMPARE(SessionFolder::path(), expected);
    // Frees the name, since a link cannot be created where something already exists.
    QVERIFY(QDir(expected).removeRecursively());

    // A link planted at the default place is not followed.
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), expected));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("session folder refused: .* is not a folder"));
    const QString fallback = SessionFolder::defaultPath();
    QVERIFY(fallback != expected);
    QVERIFY(fallback.startsWith(temporary.filePath("cache")));
    QCOMPARE(fileMode(fallback), mode_t(0700));
    // Removes the link itself, not the folder it leads to.
    QVERIFY(QFile::remove(expected));

    // A temporary folder that does not exist never puts the session at the
    // file-system root.
    qputenv("TMPDIR", QFile::encodeName(temporary.filePath("missing")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("session folder refused: .*temporary folder does not exist"));
    // The cache folder exists by now from the call above and has to be accepted again.
    QCOMPARE(SessionFolder::defaultPath(), fallback);
}

// The layer needs 4000 bytes, well below the limit of 1048576. Both writes would need 1049576
// frames, or 4198304 bytes: the first by resizing the file, the second, with its new start, by
// making another one. Each has to fail with its own warning.
void TestLayer::fullDiskIsAFailedWriteNotACrash()
{
    LayerPtr layer;
    QByteArray before;
    const QVector<float> values(1000, 1.0f);
    {
        // A file size limit makes reserving space fail the way a full disk does.
        const FileSizeLimit limit(1 << 20);
        QVERIFY(limit.isOk());
        layer = makeLayer(makeFormat(1), {0, 1000}, false);
        before = fingerprint(layer);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("storage of layer .* unchanged: cannot resize the layer"));
        QVERIFY(!layer->writeSamples(values.constData(), {1 << 20, 1000}, -1, true));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("storage of layer .* unchanged: cannot reserve space"));
        QVERIFY(!layer->writeSamples(values.constData(), {-(1 << 20), 1000}, -1, true));
    }
    // Neither failed attempt may leave traces in the layer.
    QCOMPARE(fingerprint(layer), before);
    // The same write works once the limit is gone, so the layer stayed usable.
    QVERIFY(layer->writeSamples(values.constData(), {1 << 20, 1000}, -1, true));
}

// Runs with a core application and no display. The application object also has to exist for the
// session path, which the tests set as a property on it.
QTEST_GUILESS_MAIN(TestLayer)
#include "tst_layer.moc"
