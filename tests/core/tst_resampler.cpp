/*
 * Checks sample rate conversion and channel remixing on synthetic signals: frame counts, signal
 * shape, mix weights and behaviour at the end of a stream. Input reaches the resampler either in
 * one processAll call, which also drains the converter, or through process, where a later call
 * with null input and zero frames ends the stream. With a null output the converted frames gather
 * in an internal buffer that read empties in order. Expected counts are input frames times the
 * rate ratio, rounded to the nearest frame, and sentinel values past the expected end reveal
 * writes that go too far.
 */
#include "core/ChannelMapping.h"
#include "core/Resampler.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace TestSupport;

namespace {

// Interleaved sine of `channels` identical channels.
std::vector<float> sine(double frequency, double rate, qint64 frames, int channels, float amplitude = 0.5f)
{
    std::vector<float> samples(size_t(frames * channels));
    // The phase is computed from k for each frame rather than accumulated, so long signals do not
    // drift and a test can recompute any sample as its reference.
    for (qint64 k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            samples[size_t(k * channels + c)] = amplitude * float(std::sin(2.0 * M_PI * frequency * k / rate));
    return samples;
}

// The dimensions are compared first because the loop indexes both matrices by the size of a. The
// weights are then compared with tolerance.
bool sameMatrix(const Matrix& a, const Matrix& b)
{
    if (a.inputs != b.inputs || a.outputs != b.outputs)
        return false;
    // qFuzzyCompare is relative and practically demands equality when one side is 0. Adding 1 to
    // both sides makes a weight of 0 match a tiny rounding residue.
    for (int k = 0; k < a.size(); ++k)
        if (!qFuzzyCompare(1.0f + a.items[size_t(k)], 1.0f + b.items[size_t(k)]))
            return false;
    return true;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, once, to fill the rows that QFETCH reads.
class TestResampler : public QObject
{
    Q_OBJECT

private slots:
    void processAllFrameCounts_data()
    {
        QTest::addColumn<int>("inChannels");
        QTest::addColumn<int>("outChannels");
        QTest::addColumn<qint64>("inputFrames");
        QTest::addColumn<qint64>("expected");
        // 44100 / 48000 is 0.91875, so 48000 frames give 44100 and 200000 give 183750. The short
        // row's 64 frames give 58.8, rounded to 59.
        QTest::newRow("one shot") << 2 << 2 << qint64(48000) << qint64(44100);
        QTest::newRow("blocks") << 2 << 2 << qint64(200000) << qint64(183750);
        QTest::newRow("blocks mono to stereo") << 1 << 2 << qint64(200000) << qint64(183750);
        QTest::newRow("blocks stereo to mono") << 2 << 1 << qint64(200000) << qint64(183750);
        // Shorter than the converter's delay: the first block yields nothing,
        // the end of input must still drain it.
        QTest::newRow("short with remix") << 2 << 1 << qint64(64) << qint64(59);
    }
    void processAllFrameCounts()
    {
        QFETCH(int, inChannels);
        QFETCH(int, outChannels);
        QFETCH(qint64, inputFrames);
        QFETCH(qint64, expected);
        const SamplingFormat in = audioFormat(48000, inChannels, ChannelMapping::defaultMask(0, inChannels));
        const SamplingFormat out = audioFormat(44100, outChannels, ChannelMapping::defaultMask(0, outChannels));
        // Matrix() carries no weights, so the resampler derives the mix from the two formats.
        Resampler resampler(in, out, Matrix(), true);
        const std::vector<float> input = sine(440, 48000, inputFrames, inChannels);
        // Room for 16 frames more than expected, filled with a value the sine of amplitude 0.5
        // does not come near, so an overrun lands in owned memory and shows up.
        std::vector<float> output(size_t((expected + 16) * outChannels), -7.0f);
        QCOMPARE(resampler.processAll(input.data(), inputFrames, output.data(), 0), expected);
        QCOMPARE(output[size_t(expected * outChannels)], -7.0f); // guard past the end
        // Both output channels of a mono source carry the same signal.
        if (outChannels == 2 && inChannels == 1)
            QCOMPARE(output[size_t(2 * (expected / 2))], output[size_t(2 * (expected / 2) + 1)]);
        QVERIFY(resampler.isEmpty());
    }

    void sineKeepsItsShape_data()
    {
        QTest::addColumn<qint64>("inputFrames");
        QTest::newRow("one shot") << qint64(44100);
        QTest::newRow("blocks") << qint64(3 * 44100);
    }
    void sineKeepsItsShape()
    {
        QFETCH(qint64, inputFrames);
        const SamplingFormat in = audioFormat(44100, 1, 0x4);
        const SamplingFormat out = audioFormat(48000, 1, 0x4);
        Resampler resampler(in, out, Matrix(), true);
        // Counted in frames and used below as the width of the edges left out of the comparison.
        const qint64 latency = resampler.latency();
        QVERIFY(latency > 0);
        resampler.clear();

        const std::vector<float> input = sine(1000, 44100, inputFrames, 1);
        // One second of input gives 48000 frames, three seconds give 144000.
        const qint64 outputFrames = qRound64(inputFrames * 48000.0 / 44100.0);
        std::vector<float> output(size_t(outputFrames), 0.0f);
        QCOMPARE(resampler.processAll(input.data(), inputFrames, output.data(), 0), outputFrames);

        // The output is aligned with the input; only the edges, where the
        // signal starts and stops abruptly, are skipped.
        double signal = 0.0, noise = 0.0;
        for (qint64 k = latency; k < outputFrames - latency; ++k) {
            // The reference uses the output rate because k counts output frames. A shift of a
            // single frame is 7.5 degrees at 1000 Hz and would already pull the ratio down to
            // about 18 dB, so this checks alignment as well as shape.
            const double reference = 0.5 * std::sin(2.0 * M_PI * 1000.0 * k / 48000.0);
            signal += reference * reference;
            noise += (output[size_t(k)] - reference) * (output[size_t(k)] - reference);
        }
        // 90 dB allows the error a billionth of the signal's energy. If the edges swallowed the
        // whole output, 0 / 0 would give NaN and the check would fail rather than pass unnoticed.
        const double snr = 10.0 * std::log10(signal / noise);
        QVERIFY2(snr >= 90.0, qPrintable(QString::number(snr)));
    }

    void ratioOneMixesStereoToMono()
    {
        Matrix mix(2, 1);
        // setWeight takes input, output, weight. Half of each input makes the first frame 0.5 * 1
        // + 0.5 * 3 = 2.
        mix.setWeight(0, 0, 0.5f);
        mix.setWeight(1, 0, 0.5f);
        Resampler resampler(audioFormat(48000, 2, 0x3), audioFormat(48000, 1, 0x4), mix, true);
        const float input[6] = {1.0f, 3.0f, -2.0f, 0.0f, 0.25f, 0.75f};
        float output[4] = {9, 9, 9, 9};
        // An output size of 0 with a real output pointer does not mean "write nothing": all three
        // frames are expected, and the fourth slot must keep its 9.
        QCOMPARE(resampler.process(input, 3, output, 0), qint64(3));
        QCOMPARE(output[0], 2.0f);
        QCOMPARE(output[1], -1.0f);
        QCOMPARE(output[2], 0.5f);
        QCOMPARE(output[3], 9.0f);
        // The end of a stream at ratio 1 has nothing left to give.
        QCOMPARE(resampler.process(nullptr, 0, output, 3), qint64(0));
    }

    void zeroMatrixGivesDefaultRemix()
    {
        const SamplingFormat in = audioFormat(48000, 6, 0x3F);
        const SamplingFormat out = audioFormat(44100, 2, 0x3);
        Matrix zeros(6, 2);
        // A sized matrix starts out as the identity, so the weights have to be cleared to get the
        // all-zero case.
        std::fill_n(zeros.items.get(), zeros.size(), 0.0f);
        Resampler resampler(in, out, zeros, true);
        QVERIFY(sameMatrix(resampler.matrix(), ChannelMapping::remixMatrix(0, 0x3F, 0x3, true)));

        // Different channels types derive the generic (identity) matrix.
        SamplingFormat ecg = audioFormat(48000, 2, 0x3);
        ecg.channelsType = SamplingFormat::Ecg;
        Resampler mixed(ecg, out, Matrix(), true);
        QVERIFY(sameMatrix(mixed.matrix(), Matrix(2, 2)));

        Matrix given(2, 2);
        // One changed weight sets this matrix apart from the identity and from all zeros, so a
        // match proves the given weights were kept.
        given.setWeight(1, 0, 0.25f);
        Resampler kept(audioFormat(48000, 2, 0x3), out, given, true);
        QVERIFY(sameMatrix(kept.matrix(), given));
    }

    void internalBufferAndRead()
    {
        Resampler resampler(audioFormat(48000, 2, 0x3), audioFormat(44100, 2, 0x3), Matrix(), true);
        QVERIFY(resampler.isEmpty());
        const std::vector<float> input = sine(440, 48000, 10000, 2);
        // The null output sends the frames to the internal buffer. The count returned is what was
        // added there.
        qint64 total = resampler.process(input.data(), 10000, nullptr, 0);
        total += resampler.process(nullptr, 0, nullptr, 0); // end of input: drain the converter
        QVERIFY(total > 0);
        QCOMPARE(resampler.available(), total);
        QVERIFY(!resampler.isEmpty());

        std::vector<float> first(20, -1.0f);
        QCOMPARE(resampler.read(first.data(), 10), qint64(10));
        QCOMPARE(resampler.available(), total - 10);

        // Asks for 100 frames more than remain: read must return only what it has and leave the
        // sentinel after it untouched.
        std::vector<float> rest(size_t(2 * (total + 100)), -7.0f);
        QCOMPARE(resampler.read(rest.data(), total + 100), total - 10);
        QCOMPARE(rest[size_t(2 * (total - 10))], -7.0f);
        QVERIFY(resampler.isEmpty());
        QCOMPARE(resampler.read(rest.data(), 5), qint64(0));

        // The buffered frames continue the first ones read.
        std::vector<float> direct(size_t(2 * total));
        Resampler reference(audioFormat(48000, 2, 0x3), audioFormat(44100, 2, 0x3), Matrix(), true);
        // The same two steps written straight to caller memory give the sequence the buffered
        // frames are checked against. The second call continues 2 * got floats in, as a stereo
        // frame is two floats.
        qint64 got = reference.process(input.data(), 10000, direct.data(), total);
        got += reference.process(nullptr, 0, direct.data() + 2 * got, total - got);
        QCOMPARE(got, total);
        // Ten frames went to the first read, so rest starts at frame 10, which is float 20 of
        // direct. Its last frame, total - 11, is frame total - 1 there.
        QCOMPARE(rest[0], direct[20]);
        QCOMPARE(rest[size_t(2 * (total - 11) + 1)], direct[size_t(2 * total - 1)]);

        // Leaves unread frames and converter state behind, so that clear() has something to
        // discard.
        resampler.process(input.data(), 1000, nullptr, 0);
        QCOMPARE(resampler.clear(), qint64(0));
        QVERIFY(resampler.isEmpty());
    }

    // Collected in the internal buffer, a stream ended without an output
    // size still yields every frame: as many as the one-shot conversion.
    void endOfInputDrainsIntoBuffer()
    {
        const SamplingFormat in = audioFormat(48000, 2, 0x3);
        const SamplingFormat out = audioFormat(44100, 2, 0x3);
        const std::vector<float> input = sine(440, 48000, 10000, 2);
        Resampler resampler(in, out, Matrix(), true);
        const qint64 first = resampler.process(input.data(), 10000, nullptr, 0);
        const qint64 rest = resampler.process(nullptr, 0, nullptr, 0);
        QVERIFY(rest > 0);
        QCOMPARE(resampler.available(), first + rest);

        Resampler whole(in, out, Matrix(), true);
        // 10000 * 0.91875 is 9187.5, which rounds up to 9188 frames.
        std::vector<float> reference(size_t(2 * 9188));
        QCOMPARE(whole.processAll(input.data(), 10000, reference.data(), 0), qint64(9188));
        QCOMPARE(first + rest, qint64(9188));
    }

    void endOfInputDrainsConverter()
    {
        Resampler resampler(audioFormat(44100, 1, 0x4), 2.0, true);
        const std::vector<float> input = sine(100, 44100, 4000, 1);
        std::vector<float> output(8000 + 100);
        const qint64 first = resampler.process(input.data(), 4000, output.data(), 8000);
        // The converter holds back its delay until the input ends, so the first call falls short
        // of 4000 * 2 frames.
        QVERIFY(first < 8000);
        const qint64 rest = resampler.process(nullptr, 0, output.data() + first, 8000 - first);
        QVERIFY(rest > 0);
        QCOMPARE(first + rest, qint64(8000));

        // Input after the end of a stream starts a new signal, as after clear().
        const qint64 again = resampler.process(input.data(), 4000, output.data(), 8000);
        // An equal count shows that nothing of the ended stream leaked into the new one.
        QCOMPARE(again, first);
        QCOMPARE(resampler.process(nullptr, 0, output.data() + again, 8000 - again), rest);
    }

    void monoToStereoResamplesAtMonoWidth()
    {
        Resampler resampler(audioFormat(44100, 1, 0x4), audioFormat(48000, 2, 0x3), Matrix(), true);
        const std::vector<float> input = sine(1000, 44100, 4410, 1);
        std::vector<float> output(2 * 4800);
        QCOMPARE(resampler.processAll(input.data(), 4410, output.data(), 0), qint64(4800));
        // Two silent channels would also be equal, so at least one sample must differ from zero.
        // The sine starts at zero, hence the scan over all frames.
        bool nonZero = false;
        for (int k = 0; k < 4800; ++k) {
            QCOMPARE(output[size_t(2 * k)], output[size_t(2 * k + 1)]);
            nonZero = nonZero || output[size_t(2 * k)] != 0.0f;
        }
        QVERIFY(nonZero);
    }

    void realToComplexKeepsImaginaryZero()
    {
        // Equal frame widths but different kinds of values: remixed, not copied.
        Resampler resampler(audioFormat(48000, 2, 0x3), audioFormat(48000, 1, 0x4, SamplingFormat::Complex), Matrix(2, 1),
                            true);
        // Matrix(2, 1) passes input channel 0 and drops channel 1, so 1 and 2 become real parts
        // with imaginary parts of 0. Copying the frames would give 1, 5, 2, 6 instead.
        const float input[4] = {1.0f, 5.0f, 2.0f, 6.0f};
        float output[4] = {9, 9, 9, 9};
        QCOMPARE(resampler.process(input, 2, output, 0), qint64(2));
        QCOMPARE(output[0], 1.0f);
        QCOMPARE(output[1], 0.0f);
        QCOMPARE(output[2], 2.0f);
        QCOMPARE(output[3], 0.0f);
    }

    void noChannelsDoesNothing_data()
    {
        QTest::addColumn<int>("inChannels");
        QTest::addColumn<int>("outChannels");
        QTest::newRow("no input channels") << 0 << 2;
        QTest::newRow("no output channels") << 2 << 0;
    }
    void noChannelsDoesNothing()
    {
        QFETCH(int, inChannels);
        QFETCH(int, outChannels);
        Resampler resampler(audioFormat(48000, inChannels, 0), audioFormat(44100, outChannels, 0), Matrix(), true);
        std::vector<float> buffer(1000, 1.0f);
        QCOMPARE(resampler.process(buffer.data(), 100, nullptr, 0), qint64(0));
        // Input and output share the buffer, so a stray write would alter the 1.0 checked at the
        // end.
        QCOMPARE(resampler.processAll(buffer.data(), 100, buffer.data(), 0), qint64(0));
        QCOMPARE(resampler.latency(), qint64(0));
        QCOMPARE(resampler.available(), qint64(0));
        QVERIFY(resampler.isEmpty()); // so a read-until-empty loop ends
        QCOMPARE(resampler.read(buffer.data(), 10), qint64(0));
        QCOMPARE(resampler.clear(), qint64(0));
        QCOMPARE(buffer[0], 1.0f);
    }

    void rateWithoutConverterProducesNothing()
    {
        // An input rate of 0 gives no usable ratio. Construction must still succeed, and
        // processing must report no frames.
        Resampler resampler(audioFormat(0, 1, 0x4), audioFormat(44100, 1, 0x4), Matrix(), true);
        std::vector<float> buffer(100, 1.0f);
        QCOMPARE(resampler.process(buffer.data(), 10, buffer.data(), 10), qint64(0));
        QCOMPARE(resampler.latency(), qint64(0));
    }

    void factories()
    {
        const SamplingFormat in = audioFormat(48000, 2, 0x3);
        const SamplingFormat out = audioFormat(44100, 1, 0x4);
        // The factory returns a raw pointer that the caller owns, and the object is deleted
        // through the interface.
        std::unique_ptr<IResampler> resampler(createResampler(&in, &out, Matrix()));
        QVERIFY(resampler);
        const std::vector<float> input = sine(440, 48000, 4800, 2);
        std::vector<float> output(4410);
        QCOMPARE(resampler->processAll(input.data(), 4800, output.data(), 0), qint64(4410));

        std::unique_ptr<IResampler> ratio(createRatioResampler(&in, 0.5));
        QVERIFY(ratio);
        std::vector<float> half(2 * 2400);
        QCOMPARE(ratio->processAll(input.data(), 4800, half.data(), 0), qint64(2400));

        // A null format yields a null pointer instead of a resampler, so callers have to check the
        // result.
        QVERIFY(!createResampler(nullptr, &out, Matrix()));
        QVERIFY(!createRatioResampler(nullptr, 2.0));
    }
};

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestResampler)
#include "tst_resampler.moc"
