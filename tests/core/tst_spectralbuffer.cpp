#include "core/SpectralBuffer.h"

#include "core/Layer.h"
#include "core/RunRunnable.h"
#include "bench/support/LayerFixtures.h"
#include "bench/support/StubLayer.h"
#include "core/Transform.h"

#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

// An in-memory layer: interleaved samples from `start` on. Writes during a
// flush must land inside what extendRange() prepared, so a write that has to
// grow the storage is counted (growth while pool threads write would race).
class MemoryLayer final : public StubLayer
{
public:
    MemoryLayer(int channels, int sampleType, bool group = false)
        : m_format(makeFormat(channels, sampleType)), m_group(group)
    {
    }

    void fillNoise(qint64 start, qint64 length, quint32 seed)
    {
        m_start = start;
        m_samples = randomFloats(size_t(length * floatsPerSample()), seed);
    }

    void assign(qint64 start, std::vector<float> samples)
    {
        m_start = start;
        m_samples = std::move(samples);
    }

    int floatsPerSample() const { return m_format.channels * m_format.sampleType; }
    qint64 start() const { return m_start; }
    qint64 length() const { return qint64(m_samples.size()) / floatsPerSample(); }
    const std::vector<float>& samples() const { return m_samples; }
    // Floats of one channel over [from, from + count) (zeros outside).
    std::vector<float> channelSamples(int channel, qint64 from, qint64 count) const
    {
        std::vector<float> out(size_t(count * m_format.sampleType));
        readSamples(out.data(), Range{from, count}, channel, true, false, 1.0f);
        return out;
    }

    std::atomic<int> reads{0};
    std::atomic<int> writeGrowths{0};
    int extendCalls = 0;

    QString name() const override { return QStringLiteral("memory"); }
    SamplingFormat format() const override { return m_format; }
    Range range(bool) const override { return Range{m_start, length()}; }
    bool isGroup() const override { return m_group; }
    void clear() override
    {
        m_samples.clear();
        m_start = 0;
    }

    void readSamples(float* destination, Range range, int channel, bool replace, bool, float gain) const override
    {
        const_cast<MemoryLayer*>(this)->reads++;
        const int type = m_format.sampleType;
        for (qint64 i = 0; i < range.length; ++i) {
            const qint64 s = range.start + i - m_start;
            for (int part = 0; part < type; ++part) {
                float value = 0.0f;
                if (s >= 0 && s < length())
                    value = m_samples[size_t(s * floatsPerSample() + channel * type + part)] * gain;
                float& out = destination[i * type + part];
                out = replace ? value : out + value;
            }
        }
    }

    bool writeSamples(const float* source, Range range, int channel, bool replace) override
    {
        if (m_group)
            return false;
        if (range.start < m_start || range.end() > m_start + length()) {
            writeGrowths++;
            extendRange(range);
        }
        const int type = m_format.sampleType;
        for (qint64 i = 0; i < range.length; ++i) {
            for (int part = 0; part < type; ++part) {
                float& out = m_samples[size_t((range.start + i - m_start) * floatsPerSample() + channel * type + part)];
                out = replace ? source[i * type + part] : out + source[i * type + part];
            }
        }
        return true;
    }

    void extendRange(Range range) override
    {
        ++extendCalls;
        if (m_group || range.length <= 0)
            return;
        if (m_samples.empty()) {
            m_start = range.start;
            m_samples.assign(size_t(range.length * floatsPerSample()), 0.0f);
            return;
        }
        const qint64 newStart = std::min(m_start, range.start);
        const qint64 newEnd = std::max(m_start + length(), range.end());
        std::vector<float> grown(size_t((newEnd - newStart) * floatsPerSample()), 0.0f);
        std::copy(m_samples.begin(), m_samples.end(), grown.begin() + (m_start - newStart) * floatsPerSample());
        m_samples.swap(grown);
        m_start = newStart;
    }

private:
    SamplingFormat m_format;
    bool m_group = false;
    qint64 m_start = 0;
    std::vector<float> m_samples;
};

QSharedPointer<MemoryLayer> noiseLayer(int channels, qint64 length, int sampleType = 1)
{
    auto layer = QSharedPointer<MemoryLayer>::create(channels, sampleType);
    layer->fillNoise(0, length, 7);
    return layer;
}

// A program layer in a private session folder, filled with noise from 0 on.
LayerPtr realNoiseLayer(int channels, qint64 length, int sampleType = 1)
{
    const SamplingFormat format = makeFormat(channels, sampleType);
    const LayerPtr layer = newLayer(format, 0, false, QStringLiteral("noise"));
    if (!layer)
        return layer;
    const std::vector<float> noise = randomFloats(size_t(length * format.floatsPerFrame()), 7);
    layer->writeSamples(noise.data(), Range{0, length}, -1, true);
    return layer;
}

LayerPtr noiseLayerOfKind(bool real, int channels, qint64 length, int sampleType = 1)
{
    return real ? realNoiseLayer(channels, length, sampleType) : LayerPtr(noiseLayer(channels, length, sampleType));
}

// Floats of one channel over [from, from + count); zeros outside the layer.
std::vector<float> channelSamples(const LayerPtr& layer, int channel, qint64 from, qint64 count)
{
    const int type = layer->format().sampleType;
    std::vector<float> out(size_t(count * type));
    layer->readSamples(out.data(), Range{from, count}, channel, true, false, 1.0f);
    return out;
}

float peakOf(const std::vector<float>& v)
{
    float peak = 0.0f;
    for (float x : v)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

// Sets the buffer up in the order the program does: transform, layer, size.
void attach(SpectralBuffer& buffer, const Transform& transform, const LayerPtr& layer, int maxSizeMegabytes)
{
    buffer.setTransform(&transform);
    buffer.setLayer(layer);
    buffer.setMaxSize(maxSizeMegabytes);
}

QBitArray allChannels(int channels)
{
    return QBitArray(channels, true);
}

// Noise with a stretch of signed zeros long enough to hold silent frames
// and a stretch of quiet values, so frames of every kind occur.
std::vector<float> mixedSamples(int floatsPerFrame, qint64 length, int size)
{
    std::vector<float> samples = randomFloats(size_t(length * floatsPerFrame), 11);
    const qint64 silentFrom = length / 3;
    for (qint64 s = silentFrom; s < silentFrom + 3 * qint64(size) && s < length; ++s) {
        for (int i = 0; i < floatsPerFrame; ++i)
            samples[size_t(s * floatsPerFrame + i)] = (s + i) % 3 == 0 ? -0.0f : 0.0f;
    }
    for (qint64 s = 2 * length / 3; s < 2 * length / 3 + size && s < length; ++s)
        samples[size_t(s * floatsPerFrame)] *= 1e-30f;
    return samples;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// The thread pool's size for the lifetime of the object, then the old one.
class PoolThreads
{
public:
    explicit PoolThreads(int threads) : m_old(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~PoolThreads() { QThreadPool::globalInstance()->setMaxThreadCount(m_old); }

private:
    int m_old;
};

} // namespace

class TestSpectralBuffer : public QObject
{
    Q_OBJECT

    // The shipped default: N 2048, overlap 8 (hop 256), zero padding 2.
    Transform m_transform;
    SessionFolderFixture m_sessionFolder;

private slots:

    void initTestCase()
    {
        QVERIFY(m_sessionFolder.isValid());
        Transform::initialiseLibrary();
        m_transform.setup(1, 1, 2048, 8, 2);
    }

    void slotCounts_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("overlap");
        QTest::addColumn<int>("zeroPadding");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("slotTotal");
        // Two channels of 600000 samples: 2354 frames of hop 256 each, more
        // than any limit below lets the buffer map.
        const qint64 longLayer = 600000;
        QTest::newRow("default 300 MB") << 300 << 2048 << 8 << 2 << longLayer << 4096; // 6144 frames fit
        QTest::newRow("zero still two") << 0 << 2048 << 8 << 2 << longLayer << 2;
        QTest::newRow("one megabyte") << 1 << 2048 << 8 << 2 << longLayer << 16; // 20 frames
        // 1024 + 3 * 2048 floats = 28 KiB a frame: 36 frames per MB.
        QTest::newRow("small transform") << 1 << 1024 << 2 << 2 << longLayer << 32;
        // 8192 / 2 * 2 + 3 * 8192 = 32768 floats: exactly 8 frames per MB.
        QTest::newRow("exactly 8 frames give 4") << 1 << 8192 << 2 << 1 << longLayer << 4;
        // Past the shipped 300 MB, no more slots than a direct map of the
        // layer's frames needs: 600000 / 256 + 2048 / 256 + 2 = 2353 frames
        // a channel, 4706 keys in all.
        QTest::newRow("the largest limit on a long layer") << 2147483647 << 2048 << 8 << 2 << longLayer << 8192;
        // Up to the shipped limit, whatever the length: a stroke in a short
        // or empty layer (a preview) finds its frames cached.
        QTest::newRow("the shipped limit on a short layer") << 300 << 2048 << 8 << 2 << qint64(100) << 4096;
        QTest::newRow("the largest limit on an empty layer") << 2147483647 << 2048 << 8 << 2 << qint64(0) << 4096;
    }

    void slotCounts()
    {
        QFETCH(int, megabytes);
        QFETCH(int, size);
        QFETCH(int, overlap);
        QFETCH(int, zeroPadding);
        QFETCH(qint64, length);
        QFETCH(int, slotTotal);
        const Transform transform(1, 3, size, overlap, zeroPadding);
        SpectralBuffer buffer;
        QCOMPARE(buffer.slotCount(), 0);
        buffer.setTransform(&transform);
        QCOMPARE(buffer.slotCount(), 0); // no layer yet
        buffer.setLayer(noiseLayer(2, length));
        buffer.setMaxSize(megabytes);
        QCOMPARE(buffer.maxBytes(), qint64(megabytes) << 20);
        QCOMPARE(buffer.slotCount(), slotTotal);
    }

    // A layer that grows past what its slots map (a recording) gets the
    // slots its limit allows once its frames are dropped, as after every
    // change of its samples; one that shrinks keeps its slots.
    void slotsFollowAGrowingLayer()
    {
        auto layer = noiseLayer(1, 0);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 2147483647);
        QCOMPARE(buffer.slotCount(), 4096);
        layer->fillNoise(0, 2000000, 3);
        buffer.dropAll();
        // 2000000 / 256 + 8 + 2 = 7822 frames of one channel.
        QCOMPARE(buffer.slotCount(), 8192);
        QVERIFY(buffer.bin(5000, 0, 30).re != 0.0f);
        layer->clear();
        buffer.dropAll();
        QCOMPARE(buffer.slotCount(), 8192);
    }

    void withoutLayerOrTransformAnswersZeros()
    {
        SpectralBuffer buffer;
        buffer.setTransform(&m_transform);
        QCOMPARE(buffer.slotCount(), 0);
        buffer.setBin(0, 0, 5, Complex{1, 1});
        QCOMPARE(buffer.bin(0, 0, 5).re, 0.0f);
        Complex* scratch = buffer.spectrum(0, 0, nullptr);
        QVERIFY(scratch);
        // A caller scribbling into the block must not leak into the next answer,
        // however long the spectrum it reads.
        for (int i = 0; i < m_transform.binCount(); ++i)
            scratch[i] = Complex{3, 4};
        scratch = buffer.spectrum(1, 0, nullptr);
        for (int i = 0; i < m_transform.binCount(); ++i)
            QVERIFY(scratch[i].re == 0.0f && scratch[i].im == 0.0f);
        std::vector<Complex> destination(size_t(m_transform.binCount()) + 1, Complex{9, 9});
        buffer.spectrum(0, 0, destination.data());
        for (int i = 0; i < m_transform.binCount(); ++i)
            QVERIFY(destination[size_t(i)].re == 0.0f && destination[size_t(i)].im == 0.0f);
        QCOMPARE(destination.back().re, 9.0f); // nothing past the spectrum
        buffer.flush();
        buffer.dropAll();
        buffer.clear();
    }

    void binsLoadOnceAndMatchTheTransform()
    {
        auto layer = noiseLayer(2, 20000);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 10);
        const Complex value = buffer.bin(10, 1, 40);
        QCOMPARE(layer->reads.load(), 1);
        QCOMPARE(buffer.bin(10, 1, 40).re, value.re);
        QCOMPARE(layer->reads.load(), 1);
        // The same frame analysed by hand: N samples from 10 * hop - N / 2,
        // windowed, in the middle of the zero-padded block.
        const int n = 2048;
        std::vector<float> frame = layer->channelSamples(1, 10 * 256 - n / 2, n);
        ArrayTemplate<float> block(2 * n);
        std::fill(block.data, block.data + 2 * n, 0.0f);
        for (int j = 0; j < n; ++j)
            block[n / 2 + j] = frame[size_t(j)] * m_transform.analysisWindow()[j];
        ArrayTemplate<Complex> expected(m_transform.binCount());
        m_transform.forward(block.data, expected.data);
        QCOMPARE(value.re, expected[40].re);
        QCOMPARE(value.im, expected[40].im);
        QCOMPARE(buffer.bin(10, 1, -1).re, 0.0f);   // below the real bins
        QCOMPARE(buffer.bin(10, 1, 2049).re, 0.0f); // above N * R / 2
    }

    void identitySpectrumKeepsSamples_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<bool>("realLayer");
        QTest::newRow("real samples, memory layer") << 1 << false;
        QTest::newRow("complex samples, memory layer") << 2 << false;
        QTest::newRow("real samples, program layer") << 1 << true;
        QTest::newRow("complex samples, program layer") << 2 << true;
    }

    void identitySpectrumKeepsSamples()
    {
        QFETCH(int, sampleType);
        QFETCH(bool, realLayer);
        const Transform transform(sampleType, 1, 2048, 8, 2);
        const LayerPtr layer = noiseLayerOfKind(realLayer, 2, 48000, sampleType);
        QVERIFY(layer);
        const qint64 length = layer->range(false).length;
        std::vector<float> before[2] = {channelSamples(layer, 0, 0, length), channelSamples(layer, 1, 0, length)};
        SpectralBuffer buffer;
        attach(buffer, transform, layer, 300);
        for (int frame = 20; frame < 120; ++frame) {
            for (int channel = 0; channel < 2; ++channel) {
                Complex* own = buffer.spectrum(frame, channel, nullptr);
                buffer.setSpectrum(frame, channel, own);
            }
        }
        buffer.flush();
        QCOMPARE(layer->range(false).length, length);
        float worst = 0.0f;
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<float> after = channelSamples(layer, channel, 0, length);
            const float peak = peakOf(before[channel]);
            for (size_t i = 0; i < after.size(); ++i)
                worst = std::max(worst, std::fabs(after[i] - before[channel][i]) / peak);
        }
        QVERIFY2(worst <= 1e-5f, qPrintable(QString::number(worst)));
    }

    // Halving frames f1..f2 of one channel halves the samples between their
    // centres, tapers along one hop on each side and leaves everything else
    // bit-identical. Two hundred frames make the flush run in parallel.
    void halvingFramesHalvesSamples_data()
    {
        QTest::addColumn<bool>("realLayer");
        QTest::newRow("memory layer") << false;
        QTest::newRow("program layer") << true;
    }

    void halvingFramesHalvesSamples()
    {
        QFETCH(bool, realLayer);
        const int hop = 256;
        const int f1 = 30;
        const int f2 = 230;
        const LayerPtr layer = noiseLayerOfKind(realLayer, 2, 80000);
        QVERIFY(layer);
        const qint64 length = layer->range(false).length;
        const std::vector<float> before[2] = {channelSamples(layer, 0, 0, length), channelSamples(layer, 1, 0, length)};
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 300);
        QBitArray firstChannel(2);
        firstChannel.setBit(0);
        buffer.prefetch(f1, f2 - f1 + 1, firstChannel);
        std::vector<Complex> spectrum(size_t(m_transform.binCount()));
        for (int frame = f1; frame <= f2; ++frame) {
            buffer.spectrum(frame, 0, spectrum.data());
            for (Complex& c : spectrum) {
                c.re *= 0.5f;
                c.im *= 0.5f;
            }
            buffer.setSpectrum(frame, 0, spectrum.data());
        }
        buffer.flush();
        QCOMPARE(layer->range(false).length, length);
        // Channel 1 untouched.
        QVERIFY(std::memcmp(channelSamples(layer, 1, 0, length).data(), before[1].data(),
                            sizeof(float) * size_t(length)) == 0);
        const std::vector<float> after = channelSamples(layer, 0, 0, length);
        const float peak = peakOf(before[0]);
        for (qint64 s = 0; s < length; ++s) {
            const size_t i = size_t(s);
            // Everything more than a hop outside: untouched.
            if (s < f1 * hop - hop || s >= f2 * hop + hop) {
                QVERIFY2(std::memcmp(&after[i], &before[0][i], sizeof(float)) == 0, qPrintable(QString::number(s)));
                continue;
            }
            double weight = 1.0; // the summed triangles of the halved frames
            if (s < f1 * hop)
                weight = 1.0 - double(f1 * hop - s) / hop;
            else if (s > f2 * hop)
                weight = 1.0 - double(s - f2 * hop) / hop;
            const double expected = before[0][i] * (1.0 - 0.5 * weight);
            QVERIFY2(std::fabs(after[i] - expected) <= 2e-5 * peak,
                     qPrintable(QStringLiteral("sample %1: %2 vs %3").arg(s).arg(after[i]).arg(expected)));
        }
    }

    // Key -1 is the last channel of frame -1 (floor division), not a channel
    // of frame 0: its write-back lands one hop before the start.
    void negativeFramesOnSeveralChannels()
    {
        const int hop = 256;
        auto layer = noiseLayer(3, 20000);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 300);
        for (int frame = -2; frame <= 0; ++frame) {
            for (int channel = 0; channel < 3; ++channel) {
                // Frames that reach into the layer have non-zero spectra.
                const Complex c = buffer.bin(frame, channel, 100);
                QVERIFY(c.re != 0.0f || c.im != 0.0f);
            }
        }
        const std::vector<float> before0 = layer->channelSamples(0, 0, 4 * hop);
        const std::vector<float> before1 = layer->channelSamples(1, 0, 4 * hop);
        const std::vector<float> before2 = layer->channelSamples(2, 0, 4 * hop);
        std::vector<Complex> spectrum(size_t(m_transform.binCount()));
        buffer.spectrum(-1, 2, spectrum.data());
        for (Complex& c : spectrum) {
            c.re *= 3.0f;
            c.im *= 3.0f;
        }
        buffer.setSpectrum(-1, 2, spectrum.data());
        buffer.flush();
        // Frame -1 writes [-2 hop, 0): the layer grew to the left, and no
        // sample from 0 on changed in any channel.
        QCOMPARE(layer->start(), qint64(-1024 - 256));
        QVERIFY(layer->channelSamples(0, 0, 4 * hop) == before0);
        QVERIFY(layer->channelSamples(1, 0, 4 * hop) == before1);
        QVERIFY(layer->channelSamples(2, 0, 4 * hop) == before2);
        QCOMPARE(layer->writeGrowths.load(), 0);
    }

    // A scaled run of frames longer than the cache is written back in many
    // turns; each frame analysed next to one already written measures its
    // change without that one's, so the samples between them come out
    // scaled like all others (a frame that took its written neighbour's
    // change for its own would keep a quarter of an erased sound at the
    // middle of the hop they share).
    void scaledRunLongerThanTheCache_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("sampleType");
        QTest::newRow("erased, forwards") << 0.0f << false << 1;
        QTest::newRow("halved, backwards") << 0.5f << true << 1;
        QTest::newRow("erased, complex samples") << 0.0f << false << 2;
    }

    void scaledRunLongerThanTheCache()
    {
        QFETCH(float, gain);
        QFETCH(bool, backwards);
        QFETCH(int, sampleType);
        const int hop = 256;
        const int f1 = 30;
        const int f2 = 230;
        const Transform transform(sampleType, 1, 2048, 8, 2);
        auto layer = noiseLayer(2, 80000, sampleType);
        const std::vector<float> before[2] = {layer->channelSamples(0, 0, 80000), layer->channelSamples(1, 0, 80000)};
        SpectralBuffer buffer;
        attach(buffer, transform, layer, 1);
        QCOMPARE(buffer.slotCount(), 16); // eight stereo frames
        std::vector<Complex> spectrum(size_t(transform.binCount()));
        for (int i = 0; i <= f2 - f1; ++i) {
            const int frame = backwards ? f2 - i : f1 + i;
            for (int channel = 0; channel < 2; ++channel) {
                buffer.spectrum(frame, channel, spectrum.data());
                for (Complex& c : spectrum) {
                    c.re *= gain;
                    c.im *= gain;
                }
                buffer.setSpectrum(frame, channel, spectrum.data());
            }
        }
        buffer.flush();
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<float> after = layer->channelSamples(channel, 0, 80000);
            const float peak = peakOf(before[channel]);
            for (qint64 s = qint64(f1) * hop; s < qint64(f2) * hop; ++s) {
                for (int part = 0; part < sampleType; ++part) {
                    const size_t i = size_t(s * sampleType + part);
                    QVERIFY2(std::fabs(after[i] - gain * before[channel][i]) <= 2e-5f * peak,
                             qPrintable(QStringLiteral("channel %1, sample %2: %3 vs %4")
                                            .arg(channel)
                                            .arg(s)
                                            .arg(after[i])
                                            .arg(gain * before[channel][i])));
                }
            }
        }
    }

    void evictionFlushesChangedFrames()
    {
        auto layer = noiseLayer(1, 20000);
        const std::vector<float> before = layer->samples();
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 0);
        QCOMPARE(buffer.slotCount(), 2);
        buffer.setBin(10, 0, 50, Complex{0, 0});
        QVERIFY(layer->samples() == before); // not yet written
        QCOMPARE(layer->reads.load(), 1);
        buffer.bin(11, 0, 50); // other slot: nothing written
        QVERIFY(layer->samples() == before);
        buffer.bin(12, 0, 50); // same slot as frame 10: written back first
        QVERIFY(layer->samples() != before);
        QCOMPARE(layer->reads.load(), 3);
        buffer.bin(10, 0, 50); // evicted: read again
        QCOMPARE(layer->reads.load(), 4);
    }

    void outOfRangeBinMarksDirtyButWritesNothing()
    {
        auto layer = noiseLayer(1, 20000);
        const std::vector<float> before = layer->samples();
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 1);
        buffer.setBin(10, 0, 5000, Complex{1, 1});
        buffer.flush();
        QCOMPARE(layer->extendCalls, 1); // dirty: the flush ran
        QVERIFY(layer->samples() == before);
    }

    // A program layer takes a flush's frames in one batch: the changed range
    // is the span the flush grew and backed up, from the first dirty frame
    // to the last, and the backup holds every written sample as it was.
    void flushOfAProgramLayerKeepsItsUndo()
    {
        const LayerPtr layer = newLayer(makeFormat(2), 0, true, QStringLiteral("kept"));
        QVERIFY(layer);
        const std::vector<float> before = randomFloats(size_t(40000 * 2), 7);
        layer->writeSamples(before.data(), Range{0, 40000}, -1, true);
        layer->takeState();
        layer->takeModifiedRange();
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 10);
        buffer.setBin(10, 0, 5000, Complex{1, 1});
        for (int frame = 20; frame <= 30; ++frame)
            buffer.setBin(frame, 1, 40, Complex{5, 5});
        buffer.setBin(100, 1, 5000, Complex{1, 1});
        buffer.flush();

        const int hop = m_transform.hop();
        const int halfSize = m_transform.size / 2;
        const LayerRange changed = layer->takeModifiedRange();
        QCOMPARE(changed.start, qint64(10 * hop - halfSize));
        QCOMPARE(changed.length, qint64(90 * hop + 2 * halfSize));
        std::vector<float> after(before.size());
        layer->readSamples(after.data(), Range{0, 40000}, -1, true, false, 1.0f);
        QVERIFY(!sameBits(after, before));

        const LayerState state = layer->takeState();
        QVERIFY(state.backup);
        std::vector<float> saved(size_t(12 * hop * 2));
        state.backup->readSamples(saved.data(), Range{19 * hop, 12 * hop}, -1, true, false, 1.0f);
        QVERIFY(std::memcmp(saved.data(), before.data() + 19 * hop * 2, sizeof(float) * saved.size()) == 0);
    }

    // With overlap 1 the samples a frame would write reach outside it.
    void overlapOneWritesNothing()
    {
        const Transform transform(1, 3, 1024, 1, 2);
        auto layer = noiseLayer(1, 8192);
        const std::vector<float> before = layer->samples();
        SpectralBuffer buffer;
        attach(buffer, transform, layer, 1);
        buffer.setBin(20, 0, 10, Complex{100, 0});
        buffer.flush();
        QCOMPARE(layer->extendCalls, 0);
        QVERIFY(layer->samples() == before);
    }

    void editsBeyondTheEndGrowTheLayer()
    {
        auto layer = noiseLayer(1, 4096);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 1);
        // (-1)^k: an impulse at the centre of the 4096-point block.
        for (int bin = 0; bin <= 2048; ++bin)
            buffer.setBin(40, 0, bin, Complex{bin % 2 ? -1.0f : 1.0f, 0});
        buffer.flush();
        QCOMPARE(layer->writeGrowths.load(), 0);
        QCOMPARE(layer->start() + layer->length(), qint64(40 * 256 + 1024));
        const std::vector<float> centre = layer->channelSamples(0, 40 * 256 - 256, 512);
        QVERIFY(peakOf(centre) > 0.1f);
        QCOMPARE(layer->channelSamples(0, 40 * 256 - 257, 1)[0], 0.0f);
    }

    void groupBufferIgnoresChanges()
    {
        auto group = QSharedPointer<MemoryLayer>::create(2, 1, true);
        group->fillNoise(0, 10000, 3);
        const std::vector<float> before = group->samples();
        SpectralBuffer buffer;
        attach(buffer, m_transform, group, 1);
        QVERIFY(buffer.bin(5, 0, 10).re != 0.0f); // reading works
        buffer.setBin(5, 0, 10, Complex{});
        buffer.setSpectrum(5, 1, nullptr);
        buffer.flush();
        buffer.dropAll();
        QCOMPARE(group->extendCalls, 0);
        QVERIFY(group->samples() == before);
    }

    void prefetchLoadsAtMostTheSlots()
    {
        auto layer = noiseLayer(2, 40000);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 1); // 16 slots
        buffer.prefetch(0, 1000, allChannels(2));
        QCOMPARE(layer->reads.load(), 16);
        buffer.prefetch(0, 8, allChannels(2)); // all cached already
        QCOMPARE(layer->reads.load(), 16);
        QBitArray second(2);
        second.setBit(1);
        buffer.prefetch(100, 4, second);
        QCOMPARE(layer->reads.load(), 20);
        buffer.prefetch(0, -5, allChannels(2));
        QCOMPARE(layer->reads.load(), 20);
    }

    void changingLayerWritesBackIntoTheOldOne()
    {
        auto first = noiseLayer(1, 20000);
        auto second = noiseLayer(1, 20000);
        const std::vector<float> firstBefore = first->samples();
        const std::vector<float> secondBefore = second->samples();
        SpectralBuffer buffer;
        attach(buffer, m_transform, first, 1);
        buffer.setBin(20, 0, 30, Complex{5, 0});
        buffer.setLayer(second);
        QVERIFY(first->samples() != firstBefore);
        QVERIFY(second->samples() == secondBefore);
        QCOMPARE(buffer.bin(20, 0, 30).re == 5.0f, false); // re-read from the new layer
    }

    // A layer converted from one to two channels keeps its buffer; once the
    // frames are dropped, channel 1 of a frame is that frame's own channel 1
    // (silent after this remix), not channel 0 of the next frame.
    void conversionToMoreChannelsRekeysFrames()
    {
        const LayerPtr layer = realNoiseLayer(1, 20000);
        QVERIFY(layer);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 1);
        QVERIFY(buffer.bin(20, 0, 30).re != 0.0f);
        layer->convertFormat(makeFormat(2), Matrix(1, 2), nullptr);
        QCOMPARE(layer->format().channels, 2);
        buffer.dropAll();
        const Complex silent = buffer.bin(20, 1, 30);
        QCOMPARE(silent.re, 0.0f);
        QCOMPARE(silent.im, 0.0f);
        QVERIFY(buffer.bin(21, 0, 30).re != 0.0f);
    }

    // Frames of one sample type never hold the other's: a real frame would
    // take a complex layer's 2N floats into room for N.
    void transformMustSuitTheSamples_data()
    {
        QTest::addColumn<int>("transformType");
        QTest::addColumn<int>("sampleType");
        QTest::newRow("real transform, complex layer") << 1 << 2;
        QTest::newRow("complex transform, real layer") << 2 << 1;
    }
    void transformMustSuitTheSamples()
    {
        QFETCH(int, transformType);
        QFETCH(int, sampleType);
        const Transform transform(transformType, 1, 2048, 8, 2);
        const LayerPtr layer = realNoiseLayer(1, 20000, sampleType);
        QVERIFY(layer);
        const QByteArray before = fingerprint(layer);
        SpectralBuffer buffer;
        attach(buffer, transform, layer, 10);
        QVERIFY(!SpectralBuffer::suits(transform, layer->format()));
        QCOMPARE(buffer.slotCount(), 0);
        QCOMPARE(buffer.bin(10, 0, 30).re, 0.0f);
        buffer.setBin(10, 0, 30, Complex{1, 1});
        buffer.flush();
        QCOMPARE(fingerprint(layer), before);
    }

    // A layer converted to the other sample type while frames are laid out:
    // a frame analysed before dropAll() reads zeros and writes nothing; then
    // the buffer has no slots until the layer suits the transform again.
    void conversionToAnotherSampleType()
    {
        const LayerPtr layer = realNoiseLayer(1, 20000);
        QVERIFY(layer);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 1);
        QVERIFY(buffer.bin(20, 0, 30).re != 0.0f);

        layer->setFormat(makeFormat(1, SamplingFormat::Complex));
        const QByteArray converted = fingerprint(layer);
        QCOMPARE(buffer.bin(21, 0, 30).re, 0.0f);
        buffer.setBin(21, 0, 30, Complex{1, 1});
        buffer.flush();
        QCOMPARE(fingerprint(layer), converted);
        buffer.dropAll();
        QCOMPARE(buffer.slotCount(), 0);

        layer->setFormat(makeFormat(1));
        buffer.dropAll();
        QVERIFY(buffer.slotCount() > 0);
        QVERIFY(buffer.bin(20, 0, 30).re != 0.0f);
    }

    // A program layer's frames are read, windowed and tested for silence
    // straight from its storage; any other layer's through readSamples. Both
    // must give the same spectra bit for bit, and an identity resynthesis of
    // some frames must write the same samples into either, leave everything
    // more than a hop outside those frames bit-identical and keep the rest
    // within rounding of the round trip.
    void storedAndReadFramesAgree_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("overlap");
        QTest::addColumn<int>("zeroPadding");
        QTest::addColumn<int>("channels");
        // Of the peak. With overlap 2 the write-back weights divide by the
        // window out to the frame's ends, where it nears zero and magnifies
        // the round trip's rounding.
        QTest::addColumn<float>("tolerance");
        QTest::newRow("real default") << 1 << 1 << 2048 << 8 << 2 << 2 << 1e-6f;
        QTest::newRow("real padding 1, overlap 2") << 1 << 3 << 512 << 2 << 1 << 1 << 1e-4f;
        QTest::newRow("real padding 4, overlap 4") << 1 << 4 << 256 << 4 << 4 << 3 << 1e-6f;
        QTest::newRow("real odd size") << 1 << 1 << 255 << 4 << 2 << 2 << 1e-6f;
        QTest::newRow("real blackman, overlap 2") << 1 << 2 << 256 << 2 << 2 << 2 << 1e-4f;
        QTest::newRow("complex padding 2, overlap 8") << 2 << 1 << 512 << 8 << 2 << 2 << 1e-6f;
        QTest::newRow("complex padding 1, overlap 4") << 2 << 3 << 256 << 4 << 1 << 1 << 1e-6f;
        QTest::newRow("complex odd size, padding 4") << 2 << 0 << 129 << 2 << 4 << 2 << 5e-4f;
    }

    void storedAndReadFramesAgree()
    {
        QFETCH(int, type);
        QFETCH(int, window);
        QFETCH(int, size);
        QFETCH(int, overlap);
        QFETCH(int, zeroPadding);
        QFETCH(int, channels);
        QFETCH(float, tolerance);
        const Transform transform(type, window, size, overlap, zeroPadding);
        QVERIFY(transform.hasPlan());
        const int hop = transform.hop();
        const qint64 length = 40 * qint64(hop) + size;
        const SamplingFormat format = makeFormat(channels, type);
        const std::vector<float> samples = mixedSamples(format.floatsPerFrame(), length, size);
        const LayerPtr stored = newLayer(format, 0, false, QStringLiteral("stored"));
        QVERIFY(stored);
        stored->writeSamples(samples.data(), Range{0, length}, -1, true);
        auto read = QSharedPointer<MemoryLayer>::create(channels, type);
        read->assign(0, samples);
        const LayerPtr layers[2] = {stored, read};
        SpectralBuffer buffers[2];
        for (int k = 0; k < 2; ++k)
            attach(buffers[k], transform, layers[k], 300);

        // Frames from before the start to past the end of the layer.
        const int firstFrame = -size / hop - 1;
        const int lastFrame = int(length / hop) + size / hop + 1;
        const int bins = transform.binCount();
        for (int k = 0; k < 2; ++k)
            buffers[k].prefetch(firstFrame, lastFrame - firstFrame + 1, allChannels(channels));
        for (int frame = firstFrame; frame <= lastFrame; ++frame) {
            for (int channel = 0; channel < channels; ++channel) {
                const Complex* a = buffers[0].spectrum(frame, channel, nullptr);
                const Complex* b = buffers[1].spectrum(frame, channel, nullptr);
                QVERIFY2(std::memcmp(a, b, sizeof(Complex) * size_t(bins)) == 0,
                         qPrintable(QStringLiteral("frame %1 channel %2").arg(frame).arg(channel)));
            }
        }

        std::vector<float> before[2][3];
        for (int k = 0; k < 2; ++k)
            for (int channel = 0; channel < channels; ++channel)
                before[k][channel] = channelSamples(layers[k], channel, 0, length);
        const int f1 = 4;
        const int f2 = int(length / hop) - 4;
        for (int k = 0; k < 2; ++k) {
            for (int frame = f1; frame <= f2; ++frame) {
                for (int channel = 0; channel < channels; ++channel)
                    buffers[k].setSpectrum(frame, channel, buffers[k].spectrum(frame, channel, nullptr));
            }
            buffers[k].flush();
        }
        for (int channel = 0; channel < channels; ++channel) {
            const std::vector<float> after = channelSamples(stored, channel, 0, length);
            QVERIFY(sameBits(after, channelSamples(read, channel, 0, length)));
            const float peak = peakOf(before[0][channel]);
            float worst = 0.0f;
            for (qint64 s = 0; s < length; ++s) {
                for (int part = 0; part < type; ++part) {
                    const size_t i = size_t(s * type + part);
                    if (s < qint64(f1 - 1) * hop || s >= qint64(f2 + 1) * hop)
                        QVERIFY2(std::memcmp(&after[i], &before[0][channel][i], sizeof(float)) == 0,
                                 qPrintable(QString::number(s)));
                    else
                        worst = std::max(worst, std::fabs(after[i] - before[0][channel][i]) / peak);
                }
            }
            QVERIFY2(worst <= tolerance, qPrintable(QString::number(double(worst))));
        }
    }

    // The analyses and write-backs of a batch run on any number of threads
    // with the same result, bit for bit.
    void eightThreadsMatchOneThread()
    {
        std::vector<float> results[2];
        std::vector<Complex> spectra[2];
        const int threads[2] = {1, 8};
        const int frames = 600;
        for (int run = 0; run < 2; ++run) {
            const PoolThreads pool(threads[run]);
            const LayerPtr layer = realNoiseLayer(2, qint64(frames) * 256);
            QVERIFY(layer);
            SpectralBuffer buffer;
            attach(buffer, m_transform, layer, 300);
            buffer.prefetch(-8, frames + 16, allChannels(2));
            for (int frame = -8; frame < frames + 8; ++frame) {
                for (int channel = 0; channel < 2; ++channel) {
                    Complex* spectrum = buffer.spectrum(frame, channel, nullptr);
                    spectra[run].insert(spectra[run].end(), spectrum, spectrum + m_transform.binCount());
                    // A change that differs from bin to bin and frame to frame.
                    for (int bin = 0; bin < m_transform.binCount(); ++bin) {
                        const float gain = 0.25f + float((bin + frame) % 7) * 0.125f;
                        spectrum[bin] = Complex{spectrum[bin].re * gain, spectrum[bin].im * gain};
                    }
                    buffer.setSpectrum(frame, channel, spectrum);
                }
            }
            buffer.flush();
            const Range range = layer->range(false);
            results[run].resize(size_t(range.length * 2));
            layer->readSamples(results[run].data(), range, -1, true, false, 1.0f);
        }
        QVERIFY(std::memcmp(spectra[0].data(), spectra[1].data(), sizeof(Complex) * spectra[0].size()) == 0);
        QVERIFY(sameBits(results[0], results[1]));
    }

    // A prefetch reads the layer's storage under one hold for the whole
    // batch. A writer that grows the layer meanwhile waits for the hold and
    // never moves the storage under a frame; the spectra are those of a
    // prefetch without the writer, and neither side waits for ever.
    void prefetchBesideAGrowingWriter()
    {
        const PoolThreads pool(8);
        const int frames = 400;
        const LayerPtr layer = realNoiseLayer(2, qint64(frames) * 256);
        QVERIFY(layer);
        const LayerPtr reference = realNoiseLayer(2, qint64(frames) * 256);
        SpectralBuffer buffer;
        SpectralBuffer expected;
        attach(buffer, m_transform, layer, 300);
        attach(expected, m_transform, reference, 300);
        expected.prefetch(0, frames, allChannels(2));

        std::atomic<bool> stop{false};
        std::thread writer([&] {
            const std::vector<float> block(2 * 4096, 0.5f);
            qint64 at = qint64(frames + 16) * 256;
            for (int n = 0; n < 256 && !stop.load(); ++n) {
                layer->writeSamples(block.data(), Range{at, 4096}, -1, true);
                at += 4096;
            }
        });
        for (int pass = 0; pass < 20; ++pass) {
            buffer.dropAll();
            buffer.prefetch(0, frames, allChannels(2));
        }
        stop = true;
        writer.join();
        for (int frame = 0; frame < frames; frame += 37) {
            for (int channel = 0; channel < 2; ++channel) {
                const Complex* a = buffer.spectrum(frame, channel, nullptr);
                const Complex* b = expected.spectrum(frame, channel, nullptr);
                QVERIFY(std::memcmp(a, b, sizeof(Complex) * size_t(m_transform.binCount())) == 0);
            }
        }
    }

    // A layer converted to fewer channels before dropAll(): a prefetch of
    // a channel it no longer has reads zeros, the others their samples.
    void prefetchOfAChannelTheLayerLost()
    {
        const LayerPtr layer = realNoiseLayer(2, 20000);
        QVERIFY(layer);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 1);
        layer->convertFormat(makeFormat(1), Matrix(2, 1), nullptr);
        QCOMPARE(layer->format().channels, 1);
        buffer.prefetch(18, 4, allChannels(2));
        for (int frame = 18; frame < 22; ++frame) {
            QVERIFY(buffer.bin(frame, 0, 30).re != 0.0f);
            QCOMPARE(buffer.bin(frame, 1, 30).re, 0.0f);
            QCOMPARE(buffer.bin(frame, 1, 30).im, 0.0f);
        }
    }

    // Program layers whose samples are not their storage as it stands: a
    // group mixes its children, a layer being moved reads its storage
    // shifted. Their frames must be what readSamples gives.
    void framesOfMixedOrMovedLayers_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("group") << true;
        QTest::newRow("moved layer") << false;
    }

    void framesOfMixedOrMovedLayers()
    {
        QFETCH(bool, group);
        const SamplingFormat format = makeFormat(2, 1);
        const qint64 length = 8192;
        LayerPtr layer = realNoiseLayer(2, length);
        QVERIFY(layer);
        if (group) {
            const LayerPtr child = layer;
            layer = newGroup(format);
            QVERIFY(layer->appendChild(child, false));
        } else {
            ToolTransform moved;
            moved.timeOffset = 700.0;
            static_cast<Layer*>(layer.data())->m_display = moved;
        }
        std::vector<float> samples(size_t(length * 2));
        layer->readSamples(samples.data(), Range{0, length}, -1, true, false, 1.0f);
        auto copy = QSharedPointer<MemoryLayer>::create(2, 1);
        copy->assign(0, samples);
        SpectralBuffer buffers[2];
        attach(buffers[0], m_transform, layer, 1);
        attach(buffers[1], m_transform, copy, 1);
        for (int channel = 0; channel < 2; ++channel) {
            const Complex* a = buffers[0].spectrum(12, channel, nullptr);
            const Complex* b = buffers[1].spectrum(12, channel, nullptr);
            QVERIFY(std::memcmp(a, b, sizeof(Complex) * size_t(m_transform.binCount())) == 0);
            QVERIFY(b[40].re != 0.0f);
        }
    }

    // Prefetches left pending read and write as prefetches run at once: the
    // pending frames analyse as the caller's batch, or when the buffer is
    // next used, or before a later placement evicts them or writes back
    // beside them; those of one placement after the write-back it causes.
    void pendingPrefetchesReadAsPrefetches_data()
    {
        QTest::addColumn<bool>("runBatches");
        QTest::newRow("batches run by the caller") << true;
        QTest::newRow("left to the buffer") << false;
    }

    void pendingPrefetchesReadAsPrefetches()
    {
        QFETCH(bool, runBatches);
        const qint64 length = 40000;
        const LayerPtr layers[2] = {realNoiseLayer(2, length), realNoiseLayer(2, length)};
        QVERIFY(layers[0] && layers[1]);
        const std::vector<float> before = channelSamples(layers[0], 0, 0, length);
        SpectralBuffer atOnce;
        SpectralBuffer pending;
        attach(atOnce, m_transform, layers[0], 1); // 16 slots: 8 frames of 2 channels
        attach(pending, m_transform, layers[1], 1);
        auto runPending = [&] {
            if (!runBatches)
                return;
            const QVector<QRunnable*> batch = pending.takePending();
            const SpectralBuffer::PendingRead read(pending);
            runRunnables(batch);
        };
        // A frame of channel 0 halved: written back when a placement takes
        // its slot, into samples that the frames up to 4 away analyse.
        auto halve = [](SpectralBuffer& buffer, int frame) {
            std::vector<Complex> spectrum(size_t(buffer.transform()->binCount()));
            buffer.spectrum(frame, 0, spectrum.data());
            for (Complex& c : spectrum)
                c = Complex{0.5f * c.re, 0.5f * c.im};
            buffer.setSpectrum(frame, 0, spectrum.data());
        };
        QBitArray first(2);
        first.setBit(0);
        struct Placement
        {
            int frame;
            int count;
            QBitArray channels;
        };
        auto place = [&](const std::vector<Placement>& placements) {
            for (const Placement& p : placements) {
                atOnce.prefetch(p.frame, p.count, p.channels);
                pending.placePrefetch(p.frame, p.count, p.channels);
            }
            runPending();
        };

        place({{0, 8, allChannels(2)}});
        halve(atOnce, 7);
        halve(pending, 7);
        // Frame 15 takes frame 7's slot: frames 8 to 14, placed before it,
        // analyse what frame 7 wrote back.
        place({{8, 8, allChannels(2)}});
        halve(atOnce, 10);
        halve(pending, 10);
        // Frames 6 and 7, near frame 10, pending when frame 2 takes frame
        // 10's slot: they analyse what was there before frame 10 wrote back.
        place({{6, 2, first}, {2, 2, allChannels(2)}});
        const int binCount = m_transform.binCount();
        for (int frame = 2; frame < 16; ++frame) {
            for (int channel = 0; channel < 2; ++channel) {
                const Complex* a = atOnce.spectrum(frame, channel, nullptr);
                const Complex* b = pending.spectrum(frame, channel, nullptr);
                QVERIFY2(std::memcmp(a, b, sizeof(Complex) * size_t(binCount)) == 0,
                         qPrintable(QStringLiteral("frame %1, channel %2").arg(frame).arg(channel)));
            }
        }
        QVERIFY(channelSamples(layers[0], 0, 0, length) != before);
        QVERIFY(channelSamples(layers[1], 0, 0, length) == channelSamples(layers[0], 0, 0, length));
    }

    void clearDropsFramesAndEmptiesTheLayer()
    {
        auto layer = noiseLayer(1, 20000);
        SpectralBuffer buffer;
        attach(buffer, m_transform, layer, 1);
        buffer.bin(10, 0, 3);
        buffer.clear();
        QVERIFY(layer->isEmpty());
        QCOMPARE(buffer.bin(10, 0, 3).re, 0.0f); // re-analysed from the empty layer
        QCOMPARE(layer->reads.load(), 1);       // an empty layer is not read
    }
};

QTEST_GUILESS_MAIN(TestSpectralBuffer)
#include "tst_spectralbuffer.moc"
