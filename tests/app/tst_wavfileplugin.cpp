/*
 * Drives the plug-in purely through the IFilePlugin interface that QPluginLoader hands out.
 * initTestCase has to succeed first, because the tests call through the m_plugin it sets.
 * roundTrip writes floats to a raw file, exports that to WAV, imports the WAV into a second raw
 * file and compares format, metadata, markers and samples with what went in.
 * refusesWhatIsNoWavFile gives malformed bytes to the same import call and expects failure. The
 * rows share one temporary directory and fixed file names, so each row overwrites the files of the
 * row before.
 */
#include "app/PluginUtilities.h"

#include "pluginapi/IFilePlugin.h"

#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

// The WAV file plug-in that ships with the program, loaded as the plug-in
// host loads it: a project's raw samples go out as a WAV file with markers
// and metadata and come back in as they were, within what the bit depth
// keeps.
class TestWavFilePlugin : public QObject
{
    Q_OBJECT

private:
    QPluginLoader m_loader{KORVANE_FILE_PLUGIN};
    // Belongs to the instance that the loader holds, so it is not deleted here.
    IFilePlugin* m_plugin = nullptr;
    QTemporaryDir m_dir;

    // Gives one value per frame and channel. The sine runs on across channels, so neighbouring
    // values differ and a shifted or swapped sample shows up. The peak of 0.9 stays below full
    // scale, which keeps integer formats from clipping.
    static std::vector<float> ramp(qint64 frames, int channels)
    {
        std::vector<float> samples(size_t(frames * channels));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(std::sin(0.01 * double(i)) * 0.9);
        return samples;
    }

    // Writes bare floats in native byte order, without a header. The file closes on return, so the
    // data is on disk before the plug-in opens it.
    bool writeRaw(const QString& path, const std::vector<float>& samples)
    {
        QFile file(path);
        const qint64 bytes = qint64(samples.size() * sizeof(float));
        return file.open(QIODevice::WriteOnly)
               && file.write(reinterpret_cast<const char*>(samples.data()), bytes) == bytes;
    }

    static std::vector<float> readRaw(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        // The division drops a trailing partial float, and the copy below takes its length from
        // the vector, so it cannot run past it.
        std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

private slots:
    void initTestCase()
    {
        // instance() loads the library on first use and gives null on failure; the cast also gives
        // null if the interface does not match.
        m_plugin = qobject_cast<IFilePlugin*>(m_loader.instance());
        QVERIFY2(m_plugin, qPrintable(m_loader.errorString()));
        fillPluginUtilities(m_plugin);
        QVERIFY(m_plugin->initialize(m_loader.fileName(), nullptr));
        QCOMPARE(m_plugin->importFilters(), QStringList{"Microsoft WAV (*.wav)"});
        QCOMPARE(m_plugin->exportFilters(), QStringList{"Microsoft WAV (*.wav)"});
    }

    // bits and isFloat are what the export is asked for, bitsBack and floatBack what the import
    // must report. Asking for 0 bits leaves the choice to the plug-in, which is expected to pick
    // 32-bit float. Float rows must come back exactly; integer rows may be off by one step,
    // 1/32768 at 16 bits and 1/8388608 at 24.
    void roundTrip_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("bitsBack");
        QTest::addColumn<bool>("floatBack");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("stereo, the plug-in's choice") << 2 << 3LL << 0 << false << 32 << true << 0.0;
        QTest::newRow("stereo, 16 bits") << 2 << 3LL << 16 << false << 16 << false << 1.0 / 32768;
        // The mask has one bit for the one channel, but not the lowest bit, so a reader that made
        // up a mask from the channel count would be noticed.
        QTest::newRow("mono, 24 bits") << 1 << 4LL << 24 << false << 24 << false << 1.0 / 8388608;
        QTest::newRow("three channels, extensible") << 3 << 7LL << 32 << true << 32 << true << 0.0;
    }

    void roundTrip()
    {
        QFETCH(int, channels);
        QFETCH(qint64, mask);
        QFETCH(int, bits);
        QFETCH(bool, isFloat);
        QFETCH(int, bitsBack);
        QFETCH(bool, floatBack);
        QFETCH(double, tolerance);

        SamplingFormat format;
        format.sampleRate = 44100;
        format.channels = channels;
        format.channelsMask = mask;
        const std::vector<float> samples = ramp(1000, channels);
        const QString raw = m_dir.filePath("out.pcm");
        QVERIFY(writeRaw(raw, samples));
        // One marker has no length and the other has one, so both kinds must survive; both lie
        // within the 1000 frames.
        const MarkerList markers{Marker(1, Range{100, 0}, "Cue"), Marker(2, Range{200, 300}, "Region")};
        MetaData info;
        info.insert("INAM", "Title");
        info.insert("IART", "Artist");
        const QString wav = m_dir.filePath("song.wav");
        QVERIFY(m_plugin->exportFile("Microsoft WAV (*.wav)", raw, wav, format, info, markers, {}, bits, isFloat));

        SamplingFormat read;
        MetaData infoBack;
        MarkerList markersBack;
        SpectralMarkerList spectral;
        int bitsRead = 0;
        bool floatRead = false;
        const QString back = m_dir.filePath("in.pcm");
        QVERIFY(m_plugin->importFile("Microsoft WAV (*.wav)", wav, back, &read, &infoBack, &markersBack, &spectral,
                                     &bitsRead, &floatRead));
        QVERIFY(read == format);
        QCOMPARE(bitsRead, bitsBack);
        QCOMPARE(floatRead, floatBack);
        QCOMPARE(markersBack, markers);
        QCOMPARE(infoBack, info);
        const std::vector<float> samplesBack = readRaw(back);
        // Has to come before the loop, which indexes samplesBack by the size of samples.
        QCOMPARE(samplesBack.size(), samples.size());
        double worst = 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
            worst = std::max(worst, std::fabs(double(samplesBack[i]) - double(samples[i])));
        QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
    }

    void refusesWhatIsNoWavFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows below pass their lengths because the content holds zero bytes, at which
        // QByteArray would otherwise stop. In the second of them the fmt chunk announces 16 bytes
        // and only 4 follow.
        QTest::newRow("text") << QByteArray("not a sound file at all");
        QTest::newRow("no fmt chunk") << QByteArray("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20);
        QTest::newRow("fmt chunk past the end") << QByteArray("RIFF\x1c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0", 24);
        QTest::newRow("no channels")
            << QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\0\0\x44\xac\0\0\0\0\0\0\0\0\x10\0data\0\0\0\0", 44);
    }

    void refusesWhatIsNoWavFile()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath("bad.wav");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The import opens the path itself, so the buffered bytes must reach the disk first; file
        // stays in scope until the end.
        file.close();
        SamplingFormat format;
        MetaData info;
        MarkerList markers;
        SpectralMarkerList spectral;
        int bits = 0;
        bool isFloat = false;
        QVERIFY(!m_plugin->importFile("Microsoft WAV (*.wav)", path, m_dir.filePath("bad.pcm"), &format, &info,
                                      &markers, &spectral, &bits, &isFloat));
        // A refused file must not leave a half-filled format behind. The "no channels" row does
        // carry a sample rate, so it would show one set too early.
        QCOMPARE(format.sampleRate, 0.0);
    }
};

QTEST_MAIN(TestWavFilePlugin)
#include "tst_wavfileplugin.moc"
