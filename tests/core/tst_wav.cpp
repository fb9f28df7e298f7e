/*
 * Tests reading and writing of WAV samples, markers and info texts by comparing real files, byte
 * by byte where layout matters, with files assembled in memory. A MemoryLayer stands in for an
 * audio layer: the writer pulls samples from it, the reader pushes samples into it, and its
 * counters show whether a refused call touched any samples. The helpers at the top build chunks
 * and RIFF files and pick fields back out of written files. Markers and info texts are appended to
 * an existing file, so those tests write samples or raw bytes first. Refusals must warn, return
 * false and leave a file that was already there as it was.
 */
#include "core/WavFile.h"

#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"
#include "bench/support/StubLayer.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <vector>

using namespace TestSupport;

namespace {

// A layer held in memory: only format, range and the sample transfers do
// anything; the rest of the interface keeps the stub's neutral answers.
class MemoryLayer : public StubLayer
{
public:
    // The mask is the speaker mask that ends up in an extensible header. The sample type defaults
    // to real samples, and the refusal tests pass another one.
    MemoryLayer(int channels, double rate, qint64 mask, int sampleType = SamplingFormat::Real)
        : m_format(audioFormat(rate, channels, mask, sampleType))
    {
    }

    // Replaces the whole content with interleaved samples whose first frame sits at start. The
    // vector should hold a multiple of the channel count, because frameCount() divides and drops a
    // remainder.
    void setSamples(qint64 start, const std::vector<float>& samples)
    {
        m_start = start;
        m_samples = samples;
    }
    const std::vector<float>& samples() const { return m_samples; }
    // Divides by the channel count, so it must not run on a layer with zero channels. range()
    // avoids it once a length has been claimed.
    qint64 frameCount() const { return qint64(m_samples.size()) / m_format.channels; }
    qint64 start() const { return m_start; }
    // Makes range() report this length without holding the samples, so a test can offer 2^30
    // frames and allocate nothing. The samples themselves and frameCount() are unaffected.
    void claimLength(qint64 frames) { m_claimedLength = frames; }

    // The counters only grow. Tests compare them with zero to show that a refusal came before any
    // transfer, and with an exact number to show how much was delivered.
    int readCalls = 0;
    int writeCalls = 0;
    qint64 framesWritten = 0;

    SamplingFormat format() const override { return m_format; }
    // A negative claimed length means that none was set, so the range then follows the samples
    // really held. A claimed length of zero counts as set.
    Range range(bool) const override
    {
        return Range { m_start, m_claimedLength >= 0 ? m_claimedLength : frameCount() };
    }
    // Copies interleaved frames and fills with silence wherever the request lies outside the held
    // samples, so reading beyond either end is allowed.
    void readSamples(float* destination, Range range, int channel, bool, bool, float) const override
    {
        Q_ASSERT(channel == -1);
        // The interface makes reading const, but the count must still go up. The cast is valid
        // because the layers in these tests are not const objects.
        ++const_cast<MemoryLayer*>(this)->readCalls;
        const int c = m_format.channels;
        for (qint64 f = 0; f < range.length; ++f) {
            // Converts an absolute frame position to an index into the vector: with the layer
            // starting at -7, a read of frame -7 gives k = 0.
            const qint64 k = range.start + f - m_start;
            for (int i = 0; i < c; ++i)
                destination[f * c + i] = k >= 0 && k < frameCount() ? m_samples[size_t(k * c + i)] : 0.0f;
        }
    }
    // Grows the buffer to cover both the old samples and the new range, with silence in a gap
    // between them. Holding frames 0 to 3 and writing frames 6 and 7 gives 8 frames, of which 4
    // and 5 are zero. Rebuilding the vector on each call lets the reader deliver its blocks in any
    // order.
    bool writeSamples(const float* source, Range range, int channel, bool) override
    {
        Q_ASSERT(channel == -1);
        ++writeCalls;
        framesWritten += range.length;
        const int c = m_format.channels;
        // An empty layer takes its start from the first write. Without this, a first write at
        // frame 1000 would leave the start at 0 and put 1000 silent frames in front.
        if (m_samples.empty())
            m_start = range.start;
        const qint64 newStart = qMin(m_start, range.start);
        const qint64 newEnd = qMax(m_start + frameCount(), range.end());
        std::vector<float> grown(size_t((newEnd - newStart) * c), 0.0f);
        // Old samples go in first and the new ones after them, so where the two ranges overlap the
        // new write wins.
        std::copy(m_samples.begin(), m_samples.end(), grown.begin() + (m_start - newStart) * c);
        std::copy(source, source + range.length * c, grown.begin() + (range.start - newStart) * c);
        m_samples.swap(grown);
        m_start = newStart;
        return true;
    }

    bool isEmpty() const override { return m_samples.empty(); }

private:
    SamplingFormat m_format;
    qint64 m_start = 0;
    qint64 m_claimedLength = -1;
    std::vector<float> m_samples;
};

// Fixes the byte order to little-endian, as RIFF needs, whatever the order of the machine running
// the tests.
QByteArray le16(quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 2);
}

QByteArray le32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// Reads at any offset, aligned or not, but checks no bounds: the caller must know that four bytes
// exist there.
quint32 u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 u16At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// A chunk with its pad byte after an odd size.
QByteArray chunk(const QByteArray& id, const QByteArray& body)
{
    // The size field counts the body alone. The body "odd" gives a size of 3 but takes 8 + 3 + 1 =
    // 12 bytes in the file.
    QByteArray out = id + le32(quint32(body.size())) + body;
    if (body.size() & 1)
        out.append('\0');
    return out;
}

// The RIFF size covers the four bytes of "WAVE" and the chunks but not its own 8-byte header, so
// it equals the file size minus 8. With no chunks it is 4.
QByteArray riff(const QByteArray& chunks)
{
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

// Builds the 16-byte basic format body. The block align is a separate argument so that tests can
// state one that does not match channels and bits; the byte rate follows from whatever is given.
QByteArray fmtBody(quint16 tag, quint16 channels, quint32 rate, quint16 blockAlign, quint16 bits)
{
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits);
}

// Derives the block align from the other fields, so 2 channels of 16 bits give 4. The division
// rounds down, so 2 channels of 12 bits give 3.
QByteArray fmtChunk(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    return chunk("fmt ", fmtBody(tag, channels, rate, quint16(channels * bits / 8), bits));
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// expected bytes fails instead of crashing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    // A fresh file rather than a truncated one: some file systems flush a
    // truncated-and-rewritten file at once, which makes the corpus slow.
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Offset of the first top-level chunk with this id (its header), or -1.
int findChunk(const QByteArray& file, const QByteArray& id)
{
    // Chunks begin after the 12 bytes of "RIFF", size and "WAVE".
    int at = 12;
    while (at + 8 <= file.size()) {
        if (file.mid(at, 4) == id)
            return at;
        const quint32 size = u32At(file, at + 4);
        // Steps over header, body and pad byte: a chunk of size 3 moves the position by 8 + 3 + 1
        // = 12. Leaving out the pad would make the next id start one byte early.
        at += 8 + int(size) + int(size & 1);
    }
    return -1;
}

// Values across the whole scale, with both ends and the codes next to them.
std::vector<float> testSignal(qint64 frames, int channels)
{
    // Needs at least one sample, since the first and last are overwritten below. The phase shifts
    // by c per channel, so swapped channels would show up in a comparison.
    std::vector<float> samples(size_t(frames * channels));
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[size_t(f * channels + c)] = float(std::sin(0.37 * double(f) + c) * 0.999);
    // -1, 0 and 0.5 have exact codes in each tested PCM depth, so the round trip can check the
    // first and last sample without a tolerance.
    samples[0] = -1.0f;
    // The remainder keeps the index inside a one-sample vector, where 1 % 1 is 0. The last
    // assignment then decides the value.
    samples[1 % samples.size()] = 0.0f;
    samples[samples.size() - 1] = 0.5f;
    return samples;
}

// Drops all messages. It is installed while thousands of damaged files are read, whose warnings
// would otherwise flood the log.
void quietHandler(QtMsgType, const QMessageLogContext&, const QString&)
{
}

} // namespace

// Qt Test runs the private slots in the order of declaration, with initTestCase first, and calls a
// slot once per row of the _data slot of the same name. Helpers therefore sit in the plain private
// section, where they are not taken for tests.
class TestWav : public QObject
{
    Q_OBJECT

private:
    // The folder and its contents are removed when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_counter = 0;
    // Only makes up a name and creates nothing. The counter gives each call its own path, so a
    // test can check that a file does not exist without seeing one from an earlier test.
    QString newPath() { return m_dir.filePath(QStringLiteral("file%1.wav").arg(++m_counter)); }

    // Writes a file with the given chunks after the RIFF header and reads it
    // into a layer of that channel count and rate.
    bool readBytes(const QByteArray& bytes, MemoryLayer* layer, qint64 start = 0)
    {
        // False means that either the file could not be written or the reader refused it; the
        // caller cannot tell which.
        const QString path = newPath();
        return writeAll(path, bytes) && readWavSamples(path, layer, start);
    }

private slots:
    // Runs before the other slots, so the session folder exists and the application property names
    // it by the time layers are created.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("session")));
        QCoreApplication::instance()->setProperty("sessionpath", m_dir.filePath(QStringLiteral("session")));
    }

    // Crosses six sample formats with three layouts into 18 rows. The tolerance is one code step
    // for 8, 16 and 24 bits. For 32-bit PCM it is 1e-7, just above the spacing of float values
    // below 1, which is about 6e-8. Float files must give the samples back unchanged.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<double>("tolerance");

        const struct { const char* name; bool isFloat; int bits; double tolerance; } formats[] = {
            { "pcm8", false, 8, 1.0 / 128 },      { "pcm16", false, 16, 1.0 / 32768 },
            { "pcm24", false, 24, 1.0 / 8388608 }, { "pcm32", false, 32, 1e-7 },
            { "float32", true, 32, 0.0 },         { "float64", true, 64, 0.0 },
        };
        const struct { const char* name; int channels; qint64 mask; } layouts[] = {
            { "mono", 1, 4 }, { "stereo", 2, 3 }, { "five-extensible", 5, 0x37 },
        };
        for (const auto& format : formats)
            for (const auto& layout : layouts)
                QTest::addRow("%s %s", format.name, layout.name)
                    << format.isFloat << format.bits << layout.channels << layout.mask << format.tolerance;
    }

    void roundTrip()
    {
        QFETCH(bool, isFloat);
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(qint64, mask);
        QFETCH(double, tolerance);

        // An odd frame count makes odd 8-bit mono data, which needs a pad byte.
        const qint64 frames = 40001;
        // The header holds the rate as an integer, so the fraction of 44100.4 must be gone from
        // the file, and a layer at exactly 44100 must accept it.
        MemoryLayer source(channels, 44100.4, mask);
        // Starting at -7 checks that the writer begins at the start of the layer and not at frame
        // 0. Reading back at 1000 checks that the target position comes from the caller.
        source.setSamples(-7, testSignal(frames, channels));
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, isFloat, bits, &source));

        const QByteArray file = readAll(path);
        QCOMPARE(qint64(u32At(file, 4)), qint64(file.size()) - 8);
        QCOMPARE(file.size() % 2, 0);
        // Offset 24 is the rate: 12 bytes of RIFF header, 8 of chunk header, then 2 of tag and 2
        // of channel count.
        QCOMPARE(u32At(file, 24), 44100u);

        MemoryLayer target(channels, 44100.0, mask);
        QVERIFY(readWavSamples(path, &target, 1000));
        QCOMPARE(target.start(), qint64(1000));
        QCOMPARE(target.frameCount(), frames);
        // Gathers the largest error first, so one comparison covers up to 200005 samples. Indexing
        // the target is in bounds because the frame count check above leaves the test on a
        // mismatch.
        double worst = 0.0;
        for (size_t i = 0; i < source.samples().size(); ++i)
            worst = qMax(worst, std::abs(double(target.samples()[i]) - double(source.samples()[i])));
        COMPARE_NEAR(worst, 0.0, tolerance);
        QCOMPARE(target.samples()[0], -1.0f);
        QCOMPARE(target.samples().back(), 0.5f);
    }

    // Repeats the round trip with layers from newLayer() in place of MemoryLayer, moving the
    // samples from frame 250 to frame 10 and allowing an error of one 24-bit step.
    void roundTripThroughLayer()
    {
        const SamplingFormat format = stereo();
        const qint64 frames = 100000;
        const LayerPtr source = newLayer(format, 250, false, QStringLiteral("source"));
        QVERIFY(source);
        const std::vector<float> signal = testSignal(frames, 2);
        QVERIFY(source->writeSamples(signal.data(), { 250, frames }, -1, true));
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, false, 24, source.data()));

        const LayerPtr target = newLayer(format, 0, false, QStringLiteral("target"));
        QVERIFY(target);
        QVERIFY(readWavSamples(path, target.data(), 10));
        // The parentheses keep the comma inside the braces from splitting the macro arguments.
        QCOMPARE(target->range(false), (Range { 10, frames }));
        std::vector<float> read(signal.size());
        target->readSamples(read.data(), { 10, frames }, -1, true, false, 1.0f);
        for (size_t i = 0; i < signal.size(); ++i)
            COMPARE_NEAR(read[i], signal[i], 1.0f / 8388608);
    }

    // A plain header is expected for mono with mask 4 and stereo with mask 3; other masks or more
    // channels need the extensible form, which can store the mask. The overhead is the RIFF size
    // without the sample data: 4 for "WAVE", 8 + fmtSize for the format chunk and 8 for the data
    // header. That gives 36, 38 or 60.
    void headerForm_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("fmtSize");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("overhead");

        QTest::newRow("stereo mask 3 pcm16 is plain") << 2 << qint64(3) << false << 16 << 16 << 1 << 36;
        QTest::newRow("mono mask 4 pcm24 is plain") << 1 << qint64(4) << false << 24 << 16 << 1 << 36;
        QTest::newRow("stereo float32 is plain with cbSize") << 2 << qint64(3) << true << 32 << 18 << 3 << 38;
        QTest::newRow("mono mask 1 is extensible") << 1 << qint64(1) << false << 16 << 40 << 0xFFFE << 60;
        QTest::newRow("stereo mask 0x30 is extensible") << 2 << qint64(0x30) << true << 64 << 40 << 0xFFFE << 60;
        QTest::newRow("three channels are extensible") << 3 << qint64(7) << false << 8 << 40 << 0xFFFE << 60;
    }

    void headerForm()
    {
        QFETCH(int, channels);
        QFETCH(qint64, mask);
        QFETCH(bool, isFloat);
        QFETCH(int, bits);
        QFETCH(int, fmtSize);
        QFETCH(int, tag);
        QFETCH(int, overhead);

        MemoryLayer layer(channels, 48000.0, mask);
        // Ten frames make the data size even whatever the block align, so no pad byte disturbs the
        // size checks at the end.
        layer.setSamples(0, testSignal(10, channels));
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, isFloat, bits, &layer));
        const QByteArray file = readAll(path);
        const int blockAlign = channels * bits / 8;

        QCOMPARE(file.left(4), QByteArray("RIFF"));
        QCOMPARE(file.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(int(u32At(file, 16)), fmtSize);
        QCOMPARE(int(u16At(file, 20)), tag);
        QCOMPARE(int(u16At(file, 22)), channels);
        QCOMPARE(u32At(file, 28), quint32(48000 * blockAlign));
        QCOMPARE(int(u16At(file, 32)), blockAlign);
        QCOMPARE(int(u16At(file, 34)), bits);
        // The field at offset 36 counts the bytes after it within the format body. The 18-byte
        // form has none, and the 40-byte form has 40 - 18 = 22.
        if (fmtSize >= 18)
            QCOMPARE(int(u16At(file, 36)), fmtSize == 40 ? 22 : 0);
        // The extension holds the valid bits at 38, the mask at 40 and the sub-format from 44. Its
        // first two bytes are the real format tag, 3 for float or 1 for PCM, and the other 14 are
        // the same for both.
        if (fmtSize == 40) {
            QCOMPARE(int(u16At(file, 38)), bits);
            QCOMPARE(qint64(u32At(file, 40)), mask);
            QCOMPARE(int(u16At(file, 44)), isFloat ? 3 : 1);
            QCOMPARE(file.mid(46, 14), QByteArray::fromHex("000000001000800000aa00389b71"));
        }
        // The data header follows the format chunk directly: 12 + 8 + fmtSize, so 36 for the plain
        // 16-byte form.
        const int dataAt = 20 + fmtSize;
        QCOMPARE(file.mid(dataAt, 4), QByteArray("data"));
        QCOMPARE(int(u32At(file, dataAt + 4)), 10 * blockAlign);
        QCOMPARE(int(u32At(file, 4)), 10 * blockAlign + overhead);
        QCOMPARE(file.size(), dataAt + 8 + 10 * blockAlign);
    }

    // Each row pairs one sample with its stored bytes, lowest byte first. PCM scales by 2^(bits -
    // 1): 0.5 at 16 bits is 16384, or 0x4000, stored as 00 40. 8-bit samples are unsigned with 128
    // as zero.
    void encodesSamples_data()
    {
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("bits");
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("pcm8 zero") << false << 8 << 0.0f << QByteArray::fromHex("80");
        QTest::newRow("pcm8 minus one") << false << 8 << -1.0f << QByteArray::fromHex("00");
        QTest::newRow("pcm8 one clamps") << false << 8 << 1.0f << QByteArray::fromHex("ff");
        // 0.999 * 128 is about 127.87, which rounds to 128, one above the top code. Unclamped, 128
        // + 128 = 256 would wrap to 00, the most negative value.
        QTest::newRow("pcm8 rounding up to full scale clamps") << false << 8 << 0.999f << QByteArray::fromHex("ff");
        QTest::newRow("pcm8 below minus one clamps") << false << 8 << -3.0f << QByteArray::fromHex("00");
        QTest::newRow("pcm16 half") << false << 16 << 0.5f << QByteArray::fromHex("0040");
        // -0.99999 * 32768 is about -32767.67. Cutting the fraction gives -32767, or 0x8001, where
        // rounding would give -32768.
        QTest::newRow("pcm16 truncates toward zero") << false << 16 << -0.99999f << QByteArray::fromHex("0180");
        QTest::newRow("pcm16 one clamps") << false << 16 << 1.0f << QByteArray::fromHex("ff7f");
        QTest::newRow("pcm16 minus one") << false << 16 << -1.0f << QByteArray::fromHex("0080");
        // Comparisons with NaN are false, so a clamp built from them can let it through, and
        // converting NaN to an integer is undefined. It needs a result of its own.
        QTest::newRow("pcm16 nan is silence") << false << 16 << float(std::nan("")) << QByteArray::fromHex("0000");
        QTest::newRow("pcm24 one clamps") << false << 24 << 1.0f << QByteArray::fromHex("ffff7f");
        QTest::newRow("pcm24 minus one") << false << 24 << -1.0f << QByteArray::fromHex("000080");
        QTest::newRow("pcm32 half is 2^30") << false << 32 << 0.5f << QByteArray::fromHex("00000040");
        QTest::newRow("pcm32 one clamps") << false << 32 << 1.0f << QByteArray::fromHex("ffffff7f");
        QTest::newRow("pcm32 minus two clamps") << false << 32 << -2.0f << QByteArray::fromHex("00000080");
        // Float formats are not clamped, so a value above full scale must survive as it is.
        QTest::newRow("float32 as is") << true << 32 << 1.5f << QByteArray::fromHex("0000c03f");
        QTest::newRow("float64 as double") << true << 64 << -0.25f << QByteArray::fromHex("000000000000d0bf");
    }

    void encodesSamples()
    {
        QFETCH(bool, isFloat);
        QFETCH(int, bits);
        QFETCH(float, value);
        QFETCH(QByteArray, bytes);

        MemoryLayer layer(1, 8000.0, 4);
        layer.setSamples(0, { value });
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, isFloat, bits, &layer));
        const QByteArray file = readAll(path);
        const int dataAt = findChunk(file, "data");
        // findChunk() returns -1 when there is no data chunk, and the test must stop before using
        // that as an offset.
        QVERIFY(dataAt > 0);
        // Takes just the sample's own bytes, which leaves out the pad byte after a single 8-bit
        // sample.
        QCOMPARE(file.mid(dataAt + 8, bits / 8), bytes);
    }

    // The expected values divide by 2^(bits - 1), the reverse of the encoding. For 8 bits 128 is
    // subtracted first, so ff gives 127 / 128 and the positive side never reaches 1.
    void decodesSamples_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("expected");

        QTest::newRow("pcm8 128 is zero") << 1 << 8 << QByteArray::fromHex("80") << 0.0;
        QTest::newRow("pcm8 0 is minus one") << 1 << 8 << QByteArray::fromHex("00") << -1.0;
        QTest::newRow("pcm8 255") << 1 << 8 << QByteArray::fromHex("ff") << 127.0 / 128;
        QTest::newRow("pcm16 minimum") << 1 << 16 << QByteArray::fromHex("0080") << -1.0;
        QTest::newRow("pcm24 maximum") << 1 << 24 << QByteArray::fromHex("ffff7f") << 8388607.0 / 8388608;
        QTest::newRow("pcm24 minimum") << 1 << 24 << QByteArray::fromHex("000080") << -1.0;
        // All bits set is -1 only if the top bit of the 24 is extended into the wider integer.
        // Otherwise it would read as 16777215.
        QTest::newRow("pcm24 minus one code") << 1 << 24 << QByteArray::fromHex("ffffff") << -1.0 / 8388608;
        QTest::newRow("pcm32 2^30 is half") << 1 << 32 << QByteArray::fromHex("00000040") << 0.5;
        QTest::newRow("float32") << 3 << 32 << QByteArray::fromHex("0000c0bf") << -1.5;
        QTest::newRow("float64 rounds to float") << 3 << 64 << QByteArray::fromHex("555555555555d53f")
                                                 << double(float(1.0 / 3.0));
        // A-law, taking the byte apart by hand: invert the even bits (XOR 0x55);
        // the top bit set means positive; exponent e = bits 4-6, mantissa m =
        // bits 0-3; magnitude m * 16 + 8 for e = 0, else (m * 16 + 264) * 2^(e-1).
        QTest::newRow("alaw d5 smallest positive") << 6 << 8 << QByteArray::fromHex("d5") << 8.0 / 32768;
        QTest::newRow("alaw 55 smallest negative") << 6 << 8 << QByteArray::fromHex("55") << -8.0 / 32768;
        QTest::newRow("alaw d4") << 6 << 8 << QByteArray::fromHex("d4") << 24.0 / 32768;
        QTest::newRow("alaw c5 segment one") << 6 << 8 << QByteArray::fromHex("c5") << 264.0 / 32768;
        // e0 XOR 55 is b5: positive, exponent 3, mantissa 5, so (5 * 16 + 264) * 2^2 = 1376.
        QTest::newRow("alaw e0") << 6 << 8 << QByteArray::fromHex("e0") << 1376.0 / 32768;
        QTest::newRow("alaw aa maximum") << 6 << 8 << QByteArray::fromHex("aa") << 32256.0 / 32768;
        QTest::newRow("alaw 2a minimum") << 6 << 8 << QByteArray::fromHex("2a") << -32256.0 / 32768;
        // mu-law, by the textbook expansion: invert all bits; sign bit set
        // means negative; magnitude ((2 * mantissa + 33) * 2^exponent - 33) * 4.
        QTest::newRow("mulaw ff is zero") << 7 << 8 << QByteArray::fromHex("ff") << 0.0;
        // 7f inverts to 80, which is zero with the sign bit set. Both forms of zero must compare
        // equal to 0.
        QTest::newRow("mulaw 7f is zero") << 7 << 8 << QByteArray::fromHex("7f") << 0.0;
        QTest::newRow("mulaw ef") << 7 << 8 << QByteArray::fromHex("ef") << 132.0 / 32768;
        QTest::newRow("mulaw 6f") << 7 << 8 << QByteArray::fromHex("6f") << -132.0 / 32768;
        // a5 inverts to 5a: positive, exponent 5, mantissa 10, so ((20 + 33) * 32 - 33) * 4 =
        // 6652.
        QTest::newRow("mulaw a5") << 7 << 8 << QByteArray::fromHex("a5") << 6652.0 / 32768;
        QTest::newRow("mulaw 80 maximum") << 7 << 8 << QByteArray::fromHex("80") << 32124.0 / 32768;
        QTest::newRow("mulaw 00 minimum") << 7 << 8 << QByteArray::fromHex("00") << -32124.0 / 32768;
    }

    void decodesSamples()
    {
        QFETCH(int, tag);
        QFETCH(int, bits);
        QFETCH(QByteArray, bytes);
        QFETCH(double, expected);

        // Guard frames on either side show the sample lands in its own slot.
        const QByteArray frames = QByteArray(bits / 8, '\0') + bytes + QByteArray(bits / 8, '\0');
        // Each row runs with the tag in the basic header and again with it inside the sub-format
        // of an extensible header. Both must decode alike, including for the companded tags.
        for (const bool extensible : { false, true }) {
            QByteArray fmt = fmtBody(quint16(extensible ? 0xFFFE : tag), 1, 8000, quint16(bits / 8), quint16(bits));
            if (extensible)
                fmt += le16(22) + le16(quint16(bits)) + le32(4) + le16(quint16(tag))
                    + QByteArray::fromHex("000000001000800000aa00389b71");
            MemoryLayer layer(1, 8000.0, 4);
            QVERIFY(readBytes(riff(chunk("fmt ", fmt) + chunk("data", frames)), &layer));
            QCOMPARE(layer.frameCount(), qint64(3));
            QCOMPARE(double(layer.samples()[1]), expected);
            // The guards are compared with each other and not with zero, because zero bytes are
            // not silence in each format: in 8-bit PCM they decode to -1.
            QCOMPARE(layer.samples()[0], layer.samples()[2]);
        }
    }

    // Every code of both companded encodings against the reconstruction
    // values of their quantisation intervals (the middle of each interval),
    // built here from the intervals rather than from the decoder's formula.
    void companded_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("a-law") << 6;
        QTest::newRow("mu-law") << 7;
    }

    void companded()
    {
        QFETCH(int, tag);
        const bool aLaw = tag == 6;
        QByteArray codes;
        std::vector<float> expected;
        // As an example, mu-law code a5 inverts to 5a, which is segment 5, position 10. The step
        // is 64 and the start 1024 - 33 = 991, so the middle is 991 + 640 + 32 = 1663. Divided by
        // 8192 this equals the 6652 / 32768 expected in decodesSamples_data().
        for (int code = 0; code < 256; ++code) {
            codes.append(char(code));
            // A-law: 4096 units of full scale; segment 0 and 1 have steps of
            // 2 from 0 and 32, segment s >= 2 steps of 2^s from 2^(s + 4).
            // mu-law: 8192 units; segment s has steps of 2^(s + 1) from
            // 2^(s + 5) - 33.
            const int bits = aLaw ? code ^ 0x55 : ~code & 0xFF;
            const int segment = (bits >> 4) & 7;
            const int step = aLaw ? (segment == 0 ? 2 : 1 << segment) : 2 << segment;
            // mu-law segment 0 starts at 32 - 33 = -1, so its first interval is centred on zero
            // and both zero codes come out as 0.
            const int start = aLaw ? (segment == 0 ? 0 : 16 << segment) : (32 << segment) - 33;
            const double middle = start + step * (bits & 0xF) + step / 2.0;
            const bool positive = aLaw ? (bits & 0x80) != 0 : (bits & 0x80) == 0;
            expected.push_back(float((positive ? middle : -middle) / (aLaw ? 4096.0 : 8192.0)));
        }
        MemoryLayer layer(1, 8000.0, 4);
        QVERIFY(readBytes(riff(fmtChunk(quint16(tag), 1, 8000, 8) + chunk("data", codes)), &layer));
        // The vectors are compared element by element without a tolerance, so the decoder must hit
        // the nearest float for each of the 256 codes.
        QCOMPARE(layer.samples(), expected);
    }

    void readsWiderBlocks()
    {
        // Two 16-bit channels in blocks of 6 bytes: the samples sit at the
        // start of each block and the rest is skipped.
        const QByteArray data = QByteArray::fromHex("004000c0eeee002000e0eeee");
        MemoryLayer layer(2, 22050.0, 3);
        QVERIFY(readBytes(riff(chunk("fmt ", fmtBody(1, 2, 22050, 6, 16)) + chunk("data", data)), &layer));
        // The reader must step by the stated block align of 6. Stepping by 2 channels * 2 bytes =
        // 4 would take the third value from the eeee filler.
        QCOMPARE(layer.samples(), (std::vector<float> { 0.5f, -0.5f, 0.25f, -0.25f }));
    }

    // Rows differ from the valid reference in one respect where possible, so the refusal can be
    // put down to that. The reference file has 16 data bytes, which is 4 stereo frames of 16 bits.
    void refusesFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("sampleType");

        const QByteArray data = chunk("data", QByteArray(16, '\1'));
        const QByteArray good = fmtChunk(1, 2, 44100, 16);
        QTest::newRow("valid reference") << riff(good + data) << 2 << 44100.0 << 1;
        QTest::newRow("rate 44100 into 48000") << riff(good + data) << 2 << 48000.0 << 1;
        QTest::newRow("channel mismatch") << riff(good + data) << 1 << 44100.0 << 1;
        QTest::newRow("complex layer") << riff(good + data) << 2 << 44100.0 << 2;
        // The layer has zero channels as well, so the channel counts agree and the refusal has to
        // come from the count itself.
        QTest::newRow("zero channels") << riff(fmtChunk(1, 0, 44100, 16) + data) << 0 << 44100.0 << 1;
        QTest::newRow("adpcm tag") << riff(fmtChunk(2, 2, 44100, 16) + data) << 2 << 44100.0 << 1;
        QTest::newRow("pcm 12 bits") << riff(fmtChunk(1, 2, 44100, 12) + data) << 2 << 44100.0 << 1;
        QTest::newRow("alaw 16 bits") << riff(fmtChunk(6, 2, 44100, 16) + data) << 2 << 44100.0 << 1;
        QTest::newRow("float 16 bits") << riff(fmtChunk(3, 2, 44100, 16) + data) << 2 << 44100.0 << 1;
        // A zero block align has to be caught before the number of frames is worked out by
        // dividing by it.
        QTest::newRow("block align 0") << riff(chunk("fmt ", fmtBody(1, 2, 44100, 0, 16)) + data) << 2 << 44100.0 << 1;
        QTest::newRow("block align too small")
            << riff(chunk("fmt ", fmtBody(1, 2, 44100, 2, 16)) + data) << 2 << 44100.0 << 1;
        // Cutting the body to 14 bytes removes the bits per sample field.
        QTest::newRow("fmt too short") << riff(chunk("fmt ", fmtBody(1, 2, 44100, 4, 16).left(14)) + data) << 2
                                       << 44100.0 << 1;
        QTest::newRow("extensible fmt without sub-format")
            << riff(chunk("fmt ", fmtBody(0xFFFE, 2, 44100, 4, 16)) + data) << 2 << 44100.0 << 1;
        QTest::newRow("no fmt chunk") << riff(chunk("LIST", "INFO") + data) << 2 << 44100.0 << 1;
        // The second JUNK chunk claims 1000 bytes, far past the end, so the valid format and data
        // chunks lie inside its claimed body. The reader must not find them there.
        QTest::newRow("fmt behind a truncated chunk")
            << riff(chunk("JUNK", "ab") + "JUNK" + le32(1000) + good + data) << 2 << 44100.0 << 1;
        QTest::newRow("no data chunk") << riff(good + chunk("junk", "abc")) << 2 << 44100.0 << 1;
        QTest::newRow("not RIFF") << "RIFX" + riff(good + data).mid(4) << 2 << 44100.0 << 1;
        QTest::newRow("not WAVE") << riff(good + data).replace(8, 4, "AVI ") << 2 << 44100.0 << 1;
        QTest::newRow("empty file") << QByteArray() << 2 << 44100.0 << 1;
        QTest::newRow("header only") << riff(QByteArray()) << 2 << 44100.0 << 1;
    }

    void refusesFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, channels);
        QFETCH(double, rate);
        QFETCH(int, sampleType);

        // The reference row has to succeed. Without it, a reader that refused everything would
        // pass the whole table.
        const bool valid = QByteArray(QTest::currentDataTag()) == "valid reference";
        // An expected message that does not arrive fails the test, so this also demands a warning
        // for each refusal.
        if (!valid)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".+"));
        MemoryLayer layer(channels, rate, 3, sampleType);
        QCOMPARE(readBytes(bytes, &layer), valid);
        // A refusal must leave the layer untouched, and the four valid frames must arrive in a
        // single write.
        QCOMPARE(layer.writeCalls, valid ? 1 : 0);
    }

    // Recorders write chunks of their own before the format; the samples
    // read exactly as from the same file without them.
    void readsFormatBehindOtherChunks_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("between");
        const QByteArray junk = chunk("JUNK", QByteArray(28, '\0'));
        const QByteArray bext = chunk("bext", QByteArray(603, 'b')); // odd: a pad byte follows
        // The list body is 4 + 4 + 4 + 5 = 17 bytes, so this chunk too ends in a pad byte that the
        // reader has to skip.
        const QByteArray list = chunk("LIST", "INFOISFT" + le32(5) + QByteArray("rec1\0", 5));
        QTest::newRow("JUNK and bext before fmt") << junk + bext << QByteArray();
        QTest::newRow("LIST before fmt") << list << QByteArray();
        QTest::newRow("JUNK, bext and LIST around fmt") << junk + bext << list;
        // This value is a signal to the test to swap the two chunks, not bytes to insert. The
        // reader then meets the samples before it knows their format and has to come back to them.
        QTest::newRow("data before fmt") << QByteArray("data") << QByteArray();
    }

    void readsFormatBehindOtherChunks()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, between);
        const QByteArray fmt = fmtChunk(1, 2, 44100, 16);
        const QByteArray data = chunk("data", QByteArray::fromHex("004000c0002000e0ff7f0080"));
        MemoryLayer plain(2, 44100.0, 3);
        // Reads the file without extra chunks first; its samples are the reference for the row.
        QVERIFY(readBytes(riff(fmt + data), &plain));
        QCOMPARE(plain.frameCount(), qint64(3));

        const QByteArray chunks = before == "data" ? data + fmt : before + fmt + between + data;
        MemoryLayer layer(2, 44100.0, 3);
        QVERIFY(readBytes(riff(chunks), &layer));
        QCOMPARE(layer.samples(), plain.samples());
    }

    void skipsOddChunksBeforeData()
    {
        const QByteArray samples = QByteArray::fromHex("00400040");
        const QByteArray file = riff(fmtChunk(1, 1, 8000, 16) + chunk("junk", "odd") + chunk("LIST", "INFOx")
                                     + chunk("data", samples));
        // Both skipped chunks have odd bodies, 3 and 5 bytes. Ignoring either pad byte would put
        // the reader one byte off and hide the data chunk.
        MemoryLayer layer(1, 8000.0, 4);
        QVERIFY(readBytes(file, &layer));
        QCOMPARE(layer.samples(), (std::vector<float> { 0.5f, 0.5f }));
    }

    void clampsTruncatedData()
    {
        // The data chunk claims far more than the file holds, as a writer that
        // was interrupted leaves it: only the frames present are read.
        const QByteArray file = riff(fmtChunk(1, 2, 8000, 16)) + "data" + le32(0xFFFFFFF0u)
            + QByteArray::fromHex("0040004000c0");
        // The RIFF size here covers only the format chunk, so the reader has to go by the real
        // file length. Six bytes follow the data header: one whole 4-byte frame and half of
        // another, which is dropped.
        MemoryLayer layer(2, 8000.0, 3);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("runs past the end"));
        QVERIFY(readBytes(file, &layer));
        QCOMPARE(layer.framesWritten, qint64(1));
        QCOMPARE(layer.samples(), (std::vector<float> { 0.5f, 0.5f }));
    }

    void refusesUnwritableLayers_data()
    {
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<qint64>("frames");

        QTest::newRow("pcm 12 bits") << false << 12 << 2 << 44100.0 << 1 << qint64(10);
        QTest::newRow("float 16 bits") << true << 16 << 2 << 44100.0 << 1 << qint64(10);
        QTest::newRow("pcm 64 bits") << false << 64 << 2 << 44100.0 << 1 << qint64(10);
        QTest::newRow("complex") << true << 32 << 2 << 44100.0 << 2 << qint64(10);
        QTest::newRow("no channels") << false << 16 << 0 << 44100.0 << 1 << qint64(10);
        QTest::newRow("rate 0") << false << 16 << 2 << 0.0 << 1 << qint64(10);
        // A check such as rate <= 0 is false for NaN, so it takes a test that NaN cannot pass.
        QTest::newRow("rate nan") << false << 16 << 2 << double(std::nan("")) << 1 << qint64(10);
        // 8 channels of 64 bits are 64 bytes per frame, and at 1e8 frames per second that is 6.4e9
        // bytes per second, above the 32-bit limit of about 4.29e9.
        QTest::newRow("byte rate beyond 32 bits") << true << 64 << 8 << 1e8 << 1 << qint64(10);
        // 2^30 frames of 4 bytes make 2^32 bytes, one more than the size field can hold.
        QTest::newRow("data beyond 32-bit sizes") << false << 16 << 2 << 44100.0 << 1 << (qint64(1) << 30);
        // The data alone would fit in 32 bits. Together with the 60 bytes of overhead of an
        // extensible header it comes to 2^32, so the check has to include the header.
        QTest::newRow("one frame too many") << false << 8 << 1 << 44100.0 << 1 << qint64(0xFFFFFFFFLL - 60 + 1);
    }

    void refusesUnwritableLayers()
    {
        QFETCH(bool, isFloat);
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(double, rate);
        QFETCH(int, sampleType);
        QFETCH(qint64, frames);

        MemoryLayer layer(channels, rate, 0, sampleType);
        // The length is only claimed, so the large rows cost no memory. Together with the checks
        // below this shows that the writer judges the request before reading samples or creating a
        // file.
        layer.claimLength(frames);
        const QString path = newPath();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".+"));
        QVERIFY(!writeWavSamples(path, isFloat, bits, &layer));
        QCOMPARE(layer.readCalls, 0);
        QVERIFY(!QFile::exists(path));
    }

    void failedWriteKeepsOldFile()
    {
        const QString path = newPath();
        QVERIFY(writeAll(path, "old contents"));
        // The complex layer is refused on its format, before the existing file is replaced.
        MemoryLayer complex(2, 44100.0, 3, SamplingFormat::Complex);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".+"));
        QVERIFY(!writeWavSamples(path, false, 16, &complex));
        QCOMPARE(readAll(path), QByteArray("old contents"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));
        MemoryLayer layer(2, 44100.0, 3);
        QVERIFY(!writeWavSamples(m_dir.filePath("missing/folder.wav"), false, 16, &layer));

        layer.setSamples(0, testSignal(5, 2));
        QVERIFY(writeWavSamples(path, false, 16, &layer));
        // 44 bytes of plain header and 5 frames of 4 bytes. The exact size shows that a successful
        // write replaces the old contents and does not add to them.
        QCOMPARE(readAll(path).size(), 44 + 20);
    }

    void markersRoundTrip()
    {
        MemoryLayer layer(1, 8000.0, 4);
        layer.setSamples(0, testSignal(3, 1)); // odd data: the chunks follow a pad byte
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, false, 8, &layer));

        // The entries cover a start with a length, the largest signed 32-bit value as start and as
        // length, an empty name, and a name outside ASCII.
        const QList<Marker> markers = {
            Marker(1, { 0, 0 }, QStringLiteral("Start")),
            Marker(2, { 1000, 250 }, QStringLiteral("Grüße – 音声")),
            Marker(7, { 2147483647, 0 }, QString()),
            Marker(9, { 5, 2147483647 }, QStringLiteral("ab")),
        };
        // Samples must be written first, since writing them replaces the file, while markers and
        // info are appended to it.
        QVERIFY(writeWavMarkers(path, markers));
        MetaData info;
        info.insert(QStringLiteral("INAM"), QStringLiteral("Título ♪"));
        info.insert(QStringLiteral("ICMT"), QStringLiteral("odd"));
        info.insert(QStringLiteral("IART"), QString());
        QVERIFY(writeWavInfo(path, info));

        const QByteArray file = readAll(path);
        // Both appends have to raise the RIFF size, or it would no longer match the file.
        QCOMPARE(qint64(u32At(file, 4)), qint64(file.size()) - 8);

        // Reading adds to the list and neither clears it nor merges by number: the entry already
        // there stays although marker 1 of the file has the same number.
        QList<Marker> read = { Marker(1, { 77, 0 }, QStringLiteral("kept")) };
        QVERIFY(readWavMarkers(path, &read));
        QCOMPARE(read, QList<Marker>() << Marker(1, { 77, 0 }, QStringLiteral("kept")) << markers);

        // Info reading merges into the given map: INAM from the file replaces the old text, and
        // ISFT, which the file lacks, stays.
        MetaData readInfo;
        readInfo.insert(QStringLiteral("INAM"), QStringLiteral("replaced"));
        readInfo.insert(QStringLiteral("ISFT"), QStringLiteral("kept"));
        QVERIFY(readWavInfo(path, &readInfo));
        MetaData expected = info;
        // An empty text is not written, so IART does not come back.
        expected.remove(QStringLiteral("IART"));
        expected.insert(QStringLiteral("ISFT"), QStringLiteral("kept"));
        QCOMPARE(readInfo, expected);

        // The appended chunks must not be taken for sample data: there are still three frames.
        MemoryLayer samples(1, 8000.0, 4);
        QVERIFY(readWavSamples(path, &samples, 0));
        QCOMPARE(samples.frameCount(), qint64(3));
    }

    void infoLayout()
    {
        MemoryLayer layer(2, 8000.0, 3);
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, false, 16, &layer));
        const int before = readAll(path).size();
        // The list size is 4 for "INFO", 8 + 3 + 1 = 12 for the ICMT entry with its pad byte, and
        // 8 + 2 = 10 for the other, whose single letter takes two bytes in UTF-8.
        MetaData info;
        info.insert(QStringLiteral("ICMT"), QStringLiteral("abc"));
        info.insert(QStringLiteral("IX"), QStringLiteral("é"));
        QVERIFY(writeWavInfo(path, info));
        // Keys in order; the odd text gets a pad byte its size does not count,
        // a short key is padded with blanks, texts are UTF-8.
        QCOMPARE(readAll(path).mid(before), QByteArray("LIST") + le32(4 + 12 + 10) + "INFO" + "ICMT" + le32(3)
                     + QByteArray("abc\0", 4) + "IX  " + le32(2) + "\xc3\xa9");

        // The short key comes back with its two blanks, so a key of fewer than four characters
        // does not read back under its original spelling.
        MetaData read;
        QVERIFY(readWavInfo(path, &read));
        QCOMPARE(read.value(QStringLiteral("ICMT")), QStringLiteral("abc"));
        QCOMPARE(read.value(QStringLiteral("IX  ")), QStringLiteral("é"));
    }

    void emptyListsLeaveFileUntouched()
    {
        MemoryLayer layer(2, 8000.0, 3);
        layer.setSamples(0, testSignal(4, 2));
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, false, 16, &layer));
        const QByteArray before = readAll(path);
        QVERIFY(writeWavMarkers(path, {}));
        // A map whose only text is empty counts as nothing to write. It must not leave an empty
        // list chunk behind, and the call still succeeds.
        MetaData blank;
        blank.insert(QStringLiteral("INAM"), QString());
        QVERIFY(writeWavInfo(path, blank));
        QVERIFY(writeWavInfo(path, MetaData()));
        QCOMPARE(readAll(path), before);
    }

    void appendRefusalsLeaveFileIntact_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("not RIFF") << QByteArray("RIFX\4\0\0\0WAVE");
        QTest::newRow("not WAVE") << QByteArray("RIFF\4\0\0\0AVI ");
        QTest::newRow("too short") << QByteArray("RIFF");
        // The stated size leaves room for only 15 more bytes, while one marker or one info text
        // needs more than that with its headers.
        QTest::newRow("RIFF size would overflow") << ("RIFF" + le32(0xFFFFFFF0u) + "WAVE" + fmtChunk(1, 1, 8000, 8));
    }

    void appendRefusalsLeaveFileIntact()
    {
        QFETCH(QByteArray, bytes);
        const QString path = newPath();
        QVERIFY(writeAll(path, bytes));
        MetaData info;
        info.insert(QStringLiteral("INAM"), QStringLiteral("name"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".+"));
        QVERIFY(!writeWavMarkers(path, { Marker(1, { 5, 0 }, QStringLiteral("m")) }));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".+"));
        QVERIFY(!writeWavInfo(path, info));
        QCOMPARE(readAll(path), bytes);

        // Appending needs an existing file and must not create one when it fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot open"));
        QVERIFY(!writeWavInfo(m_dir.filePath("absent.wav"), info));
        QVERIFY(!QFile::exists(m_dir.filePath("absent.wav")));
    }

    void failedWritesLeaveFileIntact()
    {
        MemoryLayer layer(2, 8000.0, 3);
        layer.setSamples(0, testSignal(100, 2));
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, false, 16, &layer));
        const QByteArray before = readAll(path);
        QList<Marker> markers;
        for (int i = 0; i < 50; ++i)
            markers.append(Marker(i, { i * 10, 0 }, QStringLiteral("marker %1").arg(i)));
        MetaData info;
        info.insert(QStringLiteral("ICMT"), QString(500, QLatin1Char('x')));
        // The layer now holds ten times the frames, so writing it again needs 4044 bytes where the
        // first file took 444.
        layer.setSamples(0, testSignal(1000, 2));
        {
            // The limit is 444 + 100 = 544 bytes. The 50 cue points alone take 1200 bytes, the
            // info text 500 and the longer samples 4000, so each of the three writes fails
            // partway, and the old file has to come through all of them.
            const FileSizeLimit limit(before.size() + 100);
            QVERIFY(limit.isOk());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot append"));
            QVERIFY(!writeWavMarkers(path, markers));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot append"));
            QVERIFY(!writeWavInfo(path, info));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot"));
            QVERIFY(!writeWavSamples(path, false, 16, &layer));
        }
        QCOMPARE(readAll(path), before);
    }

    void appendsAtEvenOffset()
    {
        // Odd data without its pad byte, as some writers leave it: the
        // appended chunks must still start at an even offset.
        const QByteArray file = riff(fmtChunk(1, 1, 8000, 8) + chunk("data", "abc").left(11));
        // The file is 12 + 24 + 11 = 47 bytes, because the cut removed the pad byte after the
        // three data bytes.
        QCOMPARE(file.size() % 2, 1);
        const QString path = newPath();
        QVERIFY(writeAll(path, file));
        QVERIFY(writeWavMarkers(path, { Marker(3, { 2, 0 }, QStringLiteral("x")) }));
        const QByteArray written = readAll(path);
        // The missing pad byte is supplied first, and then the cue chunk starts at offset 48.
        QCOMPARE(written.mid(file.size(), 5), QByteArray("\0cue ", 5));
        // The RIFF size has to grow by all the bytes added, the late pad byte included.
        QCOMPARE(qint64(u32At(written, 4)), qint64(u32At(file, 4)) + written.size() - file.size());
        QList<Marker> markers;
        QVERIFY(readWavMarkers(path, &markers));
        QCOMPARE(markers, QList<Marker>() << Marker(3, { 2, 0 }, QStringLiteral("x")));
    }

    void refusesMarkersBeyond32Bits()
    {
        MemoryLayer layer(1, 8000.0, 4);
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, false, 16, &layer));
        const QByteArray before = readAll(path);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("beyond"));
        // The first marker is valid and the second starts one past the largest 32-bit value. The
        // list is refused as a whole, so the valid marker must not be written either.
        QVERIFY(!writeWavMarkers(path, { Marker(1, { 0, 0 }, "a"), Marker(2, { qint64(1) << 32, 0 }, "b") }));
        QCOMPARE(readAll(path), before);
    }

    void readsForeignMarkers()
    {
        // The adtl list comes before the cue points, ids differ in case, one
        // label lacks its terminating zero and one entry is of an unknown kind.
        const QByteArray cue = le32(2) + le32(10) + le32(0) + "data" + le32(0) + le32(0) + le32(4410)
            + le32(20) + le32(0) + "data" + le32(0) + le32(0) + le32(0xFFFFFFFFu);
        // Entries are joined to cue points by the id at their start. Cue 20 gets its name from one
        // entry and its length of 882 from another, and the note on cue 10 must not replace its
        // label.
        const QByteArray adtl = "adtl" + chunk("LABL", le32(10) + QByteArray("first\0", 6))
            + chunk("note", le32(10) + QByteArray("ignored\0", 8)) + chunk("xyzw", "odd")
            + chunk("labl", le32(20) + "second")
            + chunk("ltxt", le32(20) + le32(882) + "rgn " + QByteArray(8, '\0'));
        const QByteArray file = riff(fmtChunk(1, 1, 8000, 16) + chunk("list", adtl) + chunk("data", "xy")
                                     + chunk("CUE ", cue));
        const QString path = newPath();
        QVERIFY(writeAll(path, file));
        QList<Marker> markers;
        QVERIFY(readWavMarkers(path, &markers));
        // The start is taken from the last field of a cue point, not from its second, which is 0
        // here. It is read as a signed number, so 0xFFFFFFFF becomes -1.
        QCOMPARE(markers, QList<Marker>() << Marker(10, { 4410, 0 }, QStringLiteral("first"))
                                          << Marker(20, { -1, 882 }, QStringLiteral("second")));
    }

    void readsDamagedFilesSafely()
    {
        MemoryLayer layer(2, 8000.0, 3);
        layer.setSamples(0, testSignal(50, 2));
        const QString path = newPath();
        QVERIFY(writeWavSamples(path, false, 16, &layer));
        QVERIFY(writeWavMarkers(path, { Marker(1, { 3, 0 }, "one"), Marker(2, { 9, 20 }, "two") }));
        MetaData info;
        info.insert(QStringLiteral("INAM"), QStringLiteral("name"));
        QVERIFY(writeWavInfo(path, info));
        const QByteArray original = readAll(path);

        // First come all the truncations of a good file, from empty to one byte short, and then
        // 3000 copies with one to four bytes changed.
        QList<QByteArray> corpus;
        for (int size = 0; size < original.size(); ++size)
            corpus.append(original.left(size));
        // A fixed seed gives the same damaged files on each run, so a failure can be repeated.
        QRandomGenerator random(1234);
        for (int i = 0; i < 3000; ++i) {
            QByteArray damaged = original;
            const int changes = 1 + int(random.bounded(4));
            for (int c = 0; c < changes; ++c) {
                const int at = int(random.bounded(damaged.size()));
                // About a third of the changes write FF, which in a size or count field makes the
                // huge values that are hardest on a reader. The rest write a random byte, which
                // may happen to equal the old one.
                damaged[at] = char(random.bounded(3) == 0 ? 0xFF : random.bounded(256));
            }
            corpus.append(damaged);
        }

        const QtMessageHandler previous = qInstallMessageHandler(quietHandler);
        const QString damagedPath = newPath();
        int samplesRead = 0;
        for (const QByteArray& bytes : qAsConst(corpus)) {
            QVERIFY(writeAll(damagedPath, bytes));
            MemoryLayer target(2, 8000.0, 3);
            QList<Marker> markers;
            MetaData readInfo;
            // Damage may hit a harmless byte, so success and failure are both acceptable here.
            // Only the number of successes is kept.
            samplesRead += readWavSamples(damagedPath, &target, 0) ? 1 : 0;
            readWavMarkers(damagedPath, &markers);
            readWavInfo(damagedPath, &readInfo);
            // Nothing read may claim more than the file holds.
            QVERIFY(target.framesWritten * 2 <= bytes.size());
            // A cue point takes 24 bytes and an info entry at least its 8-byte header, which
            // bounds how many of each a file can really contain.
            QVERIFY(markers.size() * 24 <= bytes.size());
            QVERIFY(readInfo.size() * 8 <= bytes.size());
        }
        qInstallMessageHandler(previous);
        // If no damaged file had been readable, the loop would have exercised only the refusals
        // and shown nothing about the sample bound.
        QVERIFY(samplesRead > 0);
    }
};

// Runs the tests on a core application without a GUI, so no display is needed. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestWav)
#include "tst_wav.moc"
