/*
 * Checks the channel masks, in which each set bit is one channel position, and the matrices that
 * mix one set of channels into another. Table-driven tests cover counting bits, finding the nth
 * one, default masks, names and mixing weights per channel type: 0 audio, 1 ECG, 2 generic. The
 * last test applies a small matrix to real and complex frames. A channel index counts the set bits
 * from the lowest, so it differs from the bit number when the mask has gaps.
 */
#include "core/ChannelMapping.h"

#include <QtTest>

namespace {

// Weights of one output over all inputs, in input order.
QVector<float> row(const Matrix& matrix, int output)
{
    // weight() takes the input first and the output second; swapping them would read a column of
    // the matrix instead.
    QVector<float> weights;
    for (int i = 0; i < matrix.inputs; ++i)
        weights.append(matrix.weight(i, output));
    return weights;
}

} // namespace

class TestChannelMapping : public QObject
{
    Q_OBJECT

private slots:
    void positionCounts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::newRow("audio") << 0 << 18;
        QTest::newRow("ecg") << 1 << 20;
        QTest::newRow("generic") << 2 << 64;
        // A type that is not known is treated like the generic one, with all 64 positions.
        QTest::newRow("unknown type") << -7 << 64;
    }
    void positionCounts()
    {
        QFETCH(int, type);
        QFETCH(int, count);
        QCOMPARE(ChannelMapping::channelPositionCount(type), count);
    }

    // 0x33 has bits 0, 1, 4 and 5 set, which gives 4. With all bits set the signed mask is
    // negative, and bit 63 must still be counted.
    void channelCountIncludesTopBit()
    {
        QCOMPARE(ChannelMapping::channelCount(0x33), 4);
        QCOMPARE(ChannelMapping::channelCount(0), 0);
        QCOMPARE(ChannelMapping::channelCount(qint64(~quint64(0))), 64);
    }

    // The index starts at zero: in 0x33 the set bits are 0, 1, 4 and 5, so n = 2 gives bit 4, or
    // 0x10. An index below zero or past the last channel gives 0.
    void nthChannelBit_data()
    {
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("bit");
        QTest::newRow("third of 0x33") << qint64(0x33) << 2 << qint64(0x10);
        QTest::newRow("past the last") << qint64(0x33) << 4 << qint64(0);
        QTest::newRow("negative index") << qint64(0x33) << -1 << qint64(0);
        // Bit 0 is channel 0, so the next set bit, channel 1, is the sign bit of the signed mask.
        QTest::newRow("bit 63") << qint64(quint64(1) << 63 | 1) << 1 << qint64(quint64(1) << 63);
    }
    void nthChannelBit()
    {
        QFETCH(qint64, mask);
        QFETCH(int, n);
        QFETCH(qint64, bit);
        QCOMPARE(ChannelMapping::nthChannelBit(mask, n), bit);
    }

    // A default mask has as many bits as channels, but for audio not always the lowest ones. Mono
    // is 0x4, the centre, and 7.1 is 0x63F, which adds bits 9 and 10 to the six of 5.1.
    void defaultMasks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("mask");
        QTest::newRow("audio mono") << 0 << 1 << qint64(0x4);
        QTest::newRow("audio stereo") << 0 << 2 << qint64(0x3);
        QTest::newRow("audio 5.1") << 0 << 6 << qint64(0x3F);
        QTest::newRow("audio 7.1") << 0 << 8 << qint64(0x63F);
        // Eleven channels leave out bit 3, the low frequency one; twelve add it, turning 0x56F7
        // into 0x56FF. From thirteen on, this table expects the lowest bits in sequence.
        QTest::newRow("audio 11") << 0 << 11 << qint64(0x56F7);
        QTest::newRow("audio 12") << 0 << 12 << qint64(0x56FF);
        QTest::newRow("audio 13 numbered") << 0 << 13 << qint64(0x1FFF);
        QTest::newRow("generic 3") << 2 << 3 << qint64(0x7);
        QTest::newRow("ecg 12") << 1 << 12 << qint64(0xFFF);
        QTest::newRow("count 0") << 0 << 0 << qint64(0);
        QTest::newRow("negative") << 2 << -3 << qint64(0);
        QTest::newRow("63") << 2 << 63 << qint64(~quint64(0) >> 1);
        QTest::newRow("64 all bits") << 2 << 64 << qint64(~quint64(0));
        // More than 64 channels do not fit in the mask, so the result stays at all bits set.
        QTest::newRow("100 all bits") << 2 << 100 << qint64(~quint64(0));
    }
    void defaultMasks()
    {
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(qint64, mask);
        QCOMPARE(ChannelMapping::defaultMask(type, count), mask);
    }

    // Each byte stands for one channel, and its position gives the bit. A value of -1 leaves the
    // channel out, while 0 and 5 both keep it.
    void maskFromBytes()
    {
        QCOMPARE(ChannelMapping::channelMaskFromBytes(QByteArray(40, 0)), qint64((quint64(1) << 40) - 1));
        // Longer than the mask on purpose: bytes 64 to 69 have no bit and are ignored, and the -1
        // at position 1 clears the bit of value 2.
        QByteArray bytes(70, 5);
        bytes[1] = char(-1);
        QCOMPARE(ChannelMapping::channelMaskFromBytes(bytes), qint64(~quint64(0) & ~quint64(2)));
        QCOMPARE(ChannelMapping::channelMaskFromBytes(QByteArray()), qint64(0));
    }

    void names_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shortName");
        QTest::newRow("audio LF") << 0 << qint64(0x3F) << 3 << "Low Frequency" << "LF";
        QTest::newRow("audio FLC") << 0 << qint64(0x40) << 0 << "Front Left Of Center" << "FLC";
        QTest::newRow("audio TBR") << 0 << qint64(1 << 17) << 0 << "Top Back Right" << "TBR";
        // Index 6 of 0x63F is bit 9, because bits 6 to 8 are not set.
        QTest::newRow("audio side left") << 0 << qint64(0x63F) << 6 << "Side Left" << "SL";
        // The audio names end at bit 17, so bit 18 is named by its number.
        QTest::newRow("audio bit 18") << 0 << qint64(1 << 18) << 0 << "Channel 18" << "C18";
        QTest::newRow("audio missing") << 0 << qint64(0x3) << 5 << "Channel -" << "C-";
        QTest::newRow("ecg aVF") << 1 << qint64(0xFFFFF) << 5 << "Lead aVF" << "aVF";
        QTest::newRow("ecg V4R") << 1 << qint64(0xFFFFF) << 16 << "Lead V4R" << "V4R";
        // Beyond the 20 named leads the name carries the value of the bit, not its number: bit 20
        // gives 1048576. Bit 63 must be printed as unsigned, without a minus sign.
        QTest::newRow("ecg bit 20") << 1 << qint64(1 << 20) << 0 << "Lead 1048576" << "L1048576";
        QTest::newRow("ecg bit 63") << 1 << qint64(quint64(1) << 63) << 0 << "Lead 9223372036854775808"
                                    << "L9223372036854775808";
        // A missing ECG lead has the bit value 0 and is named by it, where the other types show a
        // dash.
        QTest::newRow("ecg missing") << 1 << qint64(0x3) << 2 << "Lead 0" << "L0";
        QTest::newRow("generic") << 2 << qint64(0x7) << 2 << "Channel 2" << "C2";
        QTest::newRow("generic sparse") << 2 << qint64(0x90) << 1 << "Channel 7" << "C7";
        QTest::newRow("generic missing") << 5 << qint64(0) << 0 << "Channel -" << "C-";
    }
    void names()
    {
        QFETCH(int, type);
        QFETCH(qint64, mask);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, shortName);
        QCOMPARE(ChannelMapping::channelName(type, mask, index), name);
        QCOMPARE(ChannelMapping::channelShortName(type, mask, index), shortName);
    }

    // The output column is an index among the set bits of the output mask, and the weights follow
    // the set bits of the input mask.
    void remix_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("inputMask");
        QTest::addColumn<qint64>("outputMask");
        QTest::addColumn<bool>("derive");
        QTest::addColumn<int>("output");
        QTest::addColumn<QVector<float>>("weights");
        QTest::newRow("stereo to centre") << 0 << qint64(0x3) << qint64(0x4) << true << 0
                                          << QVector<float>{0.5f, 0.5f};
        QTest::newRow("centre to left") << 0 << qint64(0x4) << qint64(0x3) << true << 0 << QVector<float>{1.0f};
        QTest::newRow("centre to right") << 0 << qint64(0x4) << qint64(0x3) << true << 1 << QVector<float>{1.0f};
        // Left takes half of front left and a quarter each of centre and low frequency, so the
        // weights add up to 1. The remaining two inputs are not mixed in.
        QTest::newRow("5.1 to left") << 0 << qint64(0x3F) << qint64(0x3) << true << 0
                                     << QVector<float>{0.5f, 0.0f, 0.25f, 0.25f, 0.0f, 0.0f};
        QTest::newRow("5.1 to right") << 0 << qint64(0x3F) << qint64(0x3) << true << 1
                                      << QVector<float>{0.0f, 0.5f, 0.25f, 0.25f, 0.0f, 0.0f};
        // Without derivation an output takes only the input at its own position, at full weight,
        // and is silent if there is none.
        QTest::newRow("5.1 to left plain") << 0 << qint64(0x3F) << qint64(0x3) << false << 0
                                           << QVector<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        QTest::newRow("centre to left plain") << 0 << qint64(0x4) << qint64(0x3) << false << 0
                                              << QVector<float>{0.0f};
        QTest::newRow("ecg aVF from I II") << 1 << qint64(0x3) << qint64(0x20) << true << 0
                                           << QVector<float>{-0.5f, 1.0f};
        // From aVR = -(I + II) / 2 and I = II - III follows aVR = -II + III / 2, hence -1 and 0.5.
        QTest::newRow("ecg aVR from II III") << 1 << qint64(0x6) << qint64(0x8) << true << 0
                                             << QVector<float>{-1.0f, 0.5f};
        QTest::newRow("ecg aVL from I III") << 1 << qint64(0x5) << qint64(0x10) << true << 0
                                            << QVector<float>{0.5f, -0.5f};
        QTest::newRow("ecg III from I II") << 1 << qint64(0x3) << qint64(0x4) << true << 0
                                           << QVector<float>{-1.0f, 1.0f};
        // A lead that is among the inputs is copied, even though it could be derived from the
        // other two.
        QTest::newRow("ecg present lead") << 1 << qint64(0x7) << qint64(0x2) << true << 0
                                          << QVector<float>{0.0f, 1.0f, 0.0f};
        // A chest lead does not follow from the limb leads, so it stays silent even with
        // derivation on.
        QTest::newRow("ecg V1 underived") << 1 << qint64(0x3) << qint64(0x40) << true << 0
                                          << QVector<float>{0.0f, 0.0f};
        QTest::newRow("ecg not derived") << 1 << qint64(0x3) << qint64(0x20) << false << 0
                                         << QVector<float>{0.0f, 0.0f};
        QTest::newRow("generic out 0") << 2 << qint64(0x3) << qint64(0x7) << true << 0
                                       << QVector<float>{1.0f, 0.0f};
        // Generic channels match by position only; the third output has no input at its bit.
        QTest::newRow("generic out 2 silent") << 2 << qint64(0x3) << qint64(0x7) << true << 2
                                              << QVector<float>{0.0f, 0.0f};
    }
    void remix()
    {
        QFETCH(int, type);
        QFETCH(qint64, inputMask);
        QFETCH(qint64, outputMask);
        QFETCH(bool, derive);
        QFETCH(int, output);
        QFETCH(QVector<float>, weights);
        const Matrix matrix = ChannelMapping::remixMatrix(type, inputMask, outputMask, derive);
        QCOMPARE(matrix.inputs, ChannelMapping::channelCount(inputMask));
        QCOMPARE(matrix.outputs, ChannelMapping::channelCount(outputMask));
        // Compared exactly, which works because all the expected weights are exact binary
        // fractions.
        QCOMPARE(row(matrix, output), weights);
    }

    // With no input channels there is nothing to store, so the item storage stays null while the
    // output count is still set.
    void remixOfEmptyMaskHasNoWeights()
    {
        const Matrix matrix = ChannelMapping::remixMatrix(0, 0, 0x3, true);
        QCOMPARE(matrix.inputs, 0);
        QCOMPARE(matrix.outputs, 2);
        QVERIFY(!matrix.items);
    }

    void remixesFrames()
    {
        // Stereo real frames into a 5.1-wide matrix of only 2 outputs: the
        // third output channel of the frame is beyond the matrix and stays 0.
        Matrix mix(2, 2);
        // The first output is the mean of both inputs, the second is the first input minus the
        // second.
        mix.setWeight(0, 0, 0.5f);
        mix.setWeight(1, 0, 0.5f);
        mix.setWeight(0, 1, 1.0f);
        mix.setWeight(1, 1, -1.0f);
        const float in[4] = {1.0f, 3.0f, 2.0f, 2.0f};
        // Filled with 9 so that a sample left unwritten would show up; the channel beyond the
        // matrix must be set to 0, not skipped.
        float out[6] = {9, 9, 9, 9, 9, 9};
        mix.remixReal(out, 3, in, 2, 2);
        // Frame (1, 3) gives 2 and -2, frame (2, 2) gives 2 and 0, each followed by the zero of
        // the third channel.
        const float expected[6] = {2.0f, -2.0f, 0.0f, 2.0f, 0.0f, 0.0f};
        for (int k = 0; k < 6; ++k)
            QCOMPARE(out[k], expected[k]);

        // Real and imaginary parts alternate: the channels are 1 + 10i and 3 + 30i, so the outputs
        // are 2 + 20i and -2 - 20i.
        const float complexIn[4] = {1.0f, 10.0f, 3.0f, 30.0f}; // one stereo complex frame
        float complexOut[4] = {9, 9, 9, 9};
        mix.remixComplex(complexOut, 2, complexIn, 2, 1);
        QCOMPARE(complexOut[0], 2.0f);
        QCOMPARE(complexOut[1], 20.0f);
        QCOMPARE(complexOut[2], -2.0f);
        QCOMPARE(complexOut[3], -20.0f);

        // Only the real parts 1 and 3 count here, so the results are 2 and -2 and keep their sign,
        // as a magnitude would not.
        float realOut[2] = {9, 9};
        mix.remixComplexToReal(realOut, 2, complexIn, 2, 1);
        QCOMPARE(realOut[0], 2.0f);
        QCOMPARE(realOut[1], -2.0f);

        // One real frame (1, 3) gives 2 and -2 again, with each imaginary part written as 0.
        float toComplex[4] = {9, 9, 9, 9};
        mix.remixRealToComplex(toComplex, 2, in, 2, 1);
        QCOMPARE(toComplex[0], 2.0f);
        QCOMPARE(toComplex[1], 0.0f);
        QCOMPARE(toComplex[2], -2.0f);
        QCOMPARE(toComplex[3], 0.0f);
    }
};

QTEST_GUILESS_MAIN(TestChannelMapping)
#include "tst_channelmapping.moc"
