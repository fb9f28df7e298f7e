/*
 * Pins down the arithmetic and the edge cases of the plugin interface's value types: areas and
 * ranges, channel flags, weight matrices, mouse events, rounding, formats and arrays. Slots ending
 * in _data fill a table, and QtTest runs the slot of the same name once per row, fetching the
 * columns by name. The other slots build their values in place. No state is shared between slots,
 * so they can be run singly.
 */
#include "pluginapi/Area.h"
#include "pluginapi/ArrayTemplate.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/Matrix.h"
#include "pluginapi/MouseEvent.h"
#include "pluginapi/Range.h"
#include "pluginapi/Rounding.h"
#include "pluginapi/SamplingFormat.h"
#include "pluginapi/SpectralMarker.h"

#include <QtTest>

#include <QDebug>

#include <limits>

// QtTest keeps table cells by meta type, so Area and Range must be declared before a column can
// hold them.
Q_DECLARE_METATYPE(Area)
Q_DECLARE_METATYPE(Range)

class TestValueTypes : public QObject
{
    Q_OBJECT

private slots:
    // Area lists start time, lowest frequency, duration and frequency height. An area that fits is
    // moved with its size kept: 810 + 200 ends at 1010, 10 past the edge, so the start becomes
    // 800. One larger than the bounds takes their start and size instead. The axes are treated
    // separately, so a too wide area keeps its frequencies.
    void boundedBy_data()
    {
        QTest::addColumn<Area>("area");
        QTest::addColumn<Area>("bounds");
        QTest::addColumn<Area>("expected");

        const Area bounds{0, 0, 1000, 24000};
        QTest::newRow("inside stays") << Area{100, 10, 200, 1000} << bounds << Area{100, 10, 200, 1000};
        QTest::newRow("wider snaps to bounds") << Area{-50, 0, 2000, 100} << bounds << Area{0, 0, 1000, 100};
        QTest::newRow("10 past right edge moves left")
            << Area{810, 0, 200, 100} << bounds << Area{800, 0, 200, 100};
        QTest::newRow("before left edge moves right") << Area{-30, 0, 200, 100} << bounds << Area{0, 0, 200, 100};
        QTest::newRow("frequency axis on its own")
            << Area{0, 23000, 100, 2000} << bounds << Area{0, 22000, 100, 2000};
        QTest::newRow("taller snaps frequency") << Area{0, 100, 100, 30000} << bounds << Area{0, 0, 100, 24000};
    }

    void boundedBy()
    {
        QFETCH(Area, area);
        QFETCH(Area, bounds);
        QFETCH(Area, expected);
        QCOMPARE(area.boundedBy(bounds), expected);
    }

    // The area under test runs from 100 to 300. Cutting at 150 moves the start there and leaves
    // 300 - 150 = 150, so the end stays put. A cut exactly at the end already gives the default
    // Area, not one of zero length at 300.
    void clippedFrom_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<Area>("expected");

        QTest::newRow("before start is unchanged") << 50.0 << Area{100, 5, 200, 50};
        QTest::newRow("inside cuts the front") << 150.0 << Area{150, 5, 150, 50};
        QTest::newRow("at end is empty") << 300.0 << Area{};
        QTest::newRow("past end is empty") << 400.0 << Area{};
    }

    void clippedFrom()
    {
        QFETCH(double, time);
        QFETCH(Area, expected);
        QCOMPARE((Area{100, 5, 200, 50}).clippedFrom(time), expected);
    }

    // Widget y grows downwards and frequency upwards, so y = 0 is the top, 100 + 2000 = 2100. The
    // point (125, 200) is halfway on both axes: 1000 + 250 and 100 + 1000.
    void mapFromWidget()
    {
        const Area area{1000, 100, 500, 2000};
        const QSize size(250, 400);
        QCOMPARE(area.mapFromWidget(size, QPointF(0, 0)), QPointF(1000, 2100));
        QCOMPARE(area.mapFromWidget(size, QPointF(0, 400)), QPointF(1000, 100));
        QCOMPARE(area.mapFromWidget(size, QPointF(125, 200)), QPointF(1250, 1100));
    }

    void channelsModeRules()
    {
        // Starts with four channels enabled and selected and none solo.
        ChannelsMode mode(4, true, false, true);
        QCOMPARE(mode.audibleChannels(), QBitArray(4, true));
        QCOMPARE(mode.writableChannels(), QBitArray(4, true));

        // Clearing enabled silences a channel, while clearing selected leaves it audible but not
        // writable.
        mode.enabled.clearBit(1);
        mode.selected.clearBit(2);
        QVERIFY(!mode.isAudible(1));
        QVERIFY(mode.isAudible(2));
        QVERIFY(!mode.isWritable(2));
        QVERIFY(mode.isWritable(3));

        // Any solo bit makes the solo set the audible one, muted or not.
        mode.solo.setBit(1);
        // Writable means audible and selected. Channel 1 is disabled but solo, so it is both;
        // channel 3 is still selected but loses out because it is not solo. Index 7 lies past the
        // four channels and counts as false.
        QVERIFY(mode.isAudible(1));
        QVERIFY(!mode.isAudible(0));
        QVERIFY(mode.isWritable(1));
        QVERIFY(!mode.isWritable(3));
        QVERIFY(!mode.isWritable(7));

        const ChannelsMode empty;
        QCOMPARE(empty.enabled.size(), 0);
        QVERIFY(!empty.isAudible(0));
    }

    void matrixIdentityAndLayout()
    {
        Matrix m(2, 3);
        QCOMPARE(m.size(), 6);
        // A new matrix passes input i to output i with weight 1. With 2 inputs and 3 outputs,
        // items 0 and 3 are 1 and the third output gets nothing, which still counts as identity.
        for (int o = 0; o < 3; ++o)
            for (int i = 0; i < 2; ++i)
                QCOMPARE(m.items[o * 2 + i], (i == o) ? 1.0f : 0.0f);
        QVERIFY(m.isIdentity());

        // Output-major storage: input 1 into output 2 sits at 2 * inputs + 1.
        m.setWeight(1, 2, 0.5f);
        QCOMPARE(m.items[5], 0.5f);
        QVERIFY(!m.isIdentity());

        // A copy has its own weights: changing it must not reach the source.
        Matrix copy(m);
        QCOMPARE(copy.items[5], 0.5f);
        copy.items[5] = 0.25f;
        QCOMPARE(m.items[5], 0.5f);

        Matrix assigned(2, 3);
        float* const kept = assigned.items.get();
        assigned = m;
        QCOMPARE(assigned.items.get(), kept); // same counts keep the allocation
        QCOMPARE(assigned.items[5], 0.5f);

        // A zero or negative count allocates nothing, and a matrix without weights counts as
        // identity.
        QVERIFY(!Matrix(0, 5).items);
        QVERIFY(Matrix(0, 5).isIdentity());
        QVERIFY(!Matrix(-2, 3).items);
        assigned = Matrix(0, 0);
        QVERIFY(!assigned.items);
    }

    // Counts from outside whose product does not fit give the empty matrix
    // instead of an overflowed size and a short allocation.
    void matrixRefusesOversizedCounts()
    {
        // 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits; the other two pairs are twice
        // MaxSize. The counts must be zeroed too, so that no loop over them runs on missing
        // weights.
        for (const auto& counts : {std::pair<int, int>{65536, 65536}, {Matrix::MaxSize, 2}, {2, Matrix::MaxSize}}) {
            const Matrix m(counts.first, counts.second);
            QCOMPARE(m.size(), 0);
            QCOMPARE(m.inputs, 0);
            QCOMPARE(m.outputs, 0);
            QVERIFY(!m.items);
        }
        QCOMPARE(Matrix(Matrix::MaxSize, 1).size(), Matrix::MaxSize);
        Matrix wide;
        // The counts are open fields, so a bad pair can get past the constructor. size() must
        // catch it again, and remixReal() must then overwrite the output with zeros; the 9s show
        // that it was written.
        wide.inputs = 1 << 16;
        wide.outputs = 1 << 16;
        QCOMPARE(wide.size(), 0);
        float out[2] = {9.0f, 9.0f};
        const float in[2] = {1.0f, 1.0f};
        wide.remixReal(out, 2, in, 2, 1);
        QCOMPARE(out[0], 0.0f);
        QCOMPARE(out[1], 0.0f);
    }

    // Halves go up, not away from zero, so -2.5 gives -2. NaN gives 0, and values out of range
    // stop at the limit of the result type. 2^63 is the first double above the qint64 range, as
    // 2^63 - 1 has no exact double. Int max and a half rounds to 2147483648, which fits the wide
    // result but not the narrow one. The qint64 casts are needed because a cell must have exactly
    // its column's type.
    void roundingSaturates_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("wide");
        QTest::addColumn<int>("narrow");
        const double inf = std::numeric_limits<double>::infinity();
        const qint64 wideMax = std::numeric_limits<qint64>::max();
        const qint64 wideMin = std::numeric_limits<qint64>::min();
        const int intMax = std::numeric_limits<int>::max();
        const int intMin = std::numeric_limits<int>::min();
        QTest::newRow("half up") << 2.5 << qint64(3) << 3;
        QTest::newRow("negative half up") << -2.5 << qint64(-2) << -2;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0) << 0;
        QTest::newRow("inf") << inf << wideMax << intMax;
        QTest::newRow("minus inf") << -inf << wideMin << intMin;
        QTest::newRow("1e300") << 1e300 << wideMax << intMax;
        QTest::newRow("-1e300") << -1e300 << wideMin << intMin;
        QTest::newRow("2^63") << 9223372036854775808.0 << wideMax << intMax;
        QTest::newRow("-2^63") << -9223372036854775808.0 << wideMin << intMin;
        QTest::newRow("2^62") << 4611686018427387904.0 << qint64(4611686018427387904LL) << intMax;
        QTest::newRow("int max") << double(intMax) << qint64(intMax) << intMax;
        QTest::newRow("int max and a half") << double(intMax) + 0.5 << qint64(intMax) + 1 << intMax;
    }

    void roundingSaturates()
    {
        QFETCH(double, value);
        QFETCH(qint64, wide);
        QFETCH(int, narrow);
        QCOMPARE(roundHalfUp(value), wide);
        QCOMPARE(roundHalfUpToInt(value), narrow);
    }

    // A moved-from matrix must stay usable: copied, assigned to, queried.
    void matrixMovedFromIsEmpty()
    {
        Matrix source(2, 2);
        Matrix taken(std::move(source));
        QCOMPARE(taken.size(), 4);
        // The counts must go to zero along with the weights; a source still claiming four items
        // would make the copy below read weights it no longer has.
        QCOMPARE(source.size(), 0);
        QVERIFY(source.isIdentity());
        const Matrix copyOfEmpty(source);
        QCOMPARE(copyOfEmpty.size(), 0);

        Matrix other(2, 2);
        other.setWeight(0, 1, 0.5f);
        Matrix target(2, 2);
        target = std::move(other);
        QCOMPARE(target.weight(0, 1), 0.5f);
        QCOMPARE(other.size(), 0);
        // Assigning to a moved-from matrix gives it weights again.
        other = target;
        QCOMPARE(other.size(), 4);
        QCOMPARE(other.weight(0, 1), 0.5f);
    }

    // A pressure of -1 stands for no contact. On the press the last position is set to the current
    // one, 150 and not the hover's 100, so a stroke does not start with a jump. lastPressure still
    // holds -1 there, which tells a first contact from a drag. From the next call on, the last
    // values are those of the call before.
    void mouseEventFirstContactHasNoMovement()
    {
        MouseEvent event;
        QCOMPARE(event.pressure, -1.0f);
        QCOMPARE(event.lastPressure, -1.0f);

        event.advance(100, 200, 10, 20, 1, 2, -1.0f, 0); // hover
        event.advance(150, 250, 15, 25, 1, 2, 1.0f, 0);  // press
        QCOMPARE(event.lastTime, 150.0);
        QCOMPARE(event.lastFreq, 250.0);
        QCOMPARE(event.lastX, 15.0);
        QCOMPARE(event.lastY, 25.0);
        QCOMPARE(event.lastPressure, -1.0f);

        event.advance(160, 260, 16, 26, 1, 2, 1.0f, 0); // drag
        QCOMPARE(event.lastTime, 150.0);
        QCOMPARE(event.time, 160.0);
        QCOMPARE(event.lastPressure, 1.0f);
    }

    // Positions converted between rates and times round halves away from
    // zero, both ways, unlike the rounding of shown numbers.
    void samplePositionsRoundHalvesAwayFromZero_data()
    {
        QTest::addColumn<Range>("range");
        QTest::addColumn<char>("operation");
        QTest::addColumn<double>("operand");
        QTest::addColumn<Range>("expected");
        QTest::newRow("times: halves outwards") << Range{5, -5} << '*' << 0.5 << Range{3, -3};
        QTest::newRow("times: rate doubled") << Range{48000, 100} << '*' << 2.0 << Range{96000, 200};
        QTest::newRow("divided: halves outwards") << Range{-3, 7} << '/' << 2.0 << Range{-2, 4};
        QTest::newRow("divided: 44.1 to 48 kHz") << Range{44100, 441} << '/' << (44100.0 / 48000.0)
                                                 << Range{48000, 480};
        QTest::newRow("plus: length kept") << Range{10, 20} << '+' << 2.5 << Range{13, 20};
        QTest::newRow("plus: negative half") << Range{0, 1} << '+' << -2.5 << Range{-3, 1};
        QTest::newRow("times: beyond the range saturates") << Range{1LL << 62, 0} << '*' << 4.0
                                                           << Range{std::numeric_limits<qint64>::max(), 0};
        QTest::newRow("divided by zero: no position") << Range{0, 0} << '/' << 0.0 << Range{0, 0};
    }

    void samplePositionsRoundHalvesAwayFromZero()
    {
        QFETCH(Range, range);
        QFETCH(char, operation);
        QFETCH(double, operand);
        QFETCH(Range, expected);
        const Range result = operation == '*'   ? range * operand
                             : operation == '/' ? range / operand
                                                : range + operand;
        QCOMPARE(result.start, expected.start);
        QCOMPARE(result.length, expected.length);
    }

    void samplesFromSeconds()
    {
        SamplingFormat format;
        format.sampleRate = 3.0;
        // 0.5 s at 3 Hz is 1.5 samples and gives 2; -1.5 gives -2, so halves go away from zero
        // here as well.
        QCOMPARE(format.samplesFromSeconds(0.5), qint64(2));
        QCOMPARE(format.samplesFromSeconds(-0.5), qint64(-2));
        format.sampleRate = 48000.0;
        QCOMPARE(format.samplesFromSeconds(1.5), qint64(72000));
    }

    void samplingFormatDebugText_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<int>("channelsType");
        QTest::addColumn<QString>("text");
        // The stream's usual space follows the text.
        QTest::newRow("real audio") << 1 << 0
                                    << "SamplingFormat(Real, 48000Hz, Audio, 2 channel(s), mapping: 11) | ";
        QTest::newRow("complex ecg") << 2 << 1
                                     << "SamplingFormat(Complex, 48000Hz, ECG, 2 channel(s), mapping: 11) | ";
        QTest::newRow("generic") << 1 << 7
                                 << "SamplingFormat(Real, 48000Hz, Generic, 2 channel(s), mapping: 11) | ";
    }

    void samplingFormatDebugText()
    {
        QFETCH(int, sampleType);
        QFETCH(int, channelsType);
        QFETCH(QString, text);
        SamplingFormat format;
        format.sampleType = sampleType;
        format.sampleRate = 48000.0;
        format.channelsType = channelsType;
        format.channels = 2;
        // The mask is written in binary, so 3 appears as 11.
        format.channelsMask = 3;
        QString written;
        // The bar after the format shows that the operator leaves automatic spacing switched on
        // for what follows. The temporary QDebug ends with this statement, so the text is complete
        // before it is compared.
        QDebug(&written) << format << "|";
        QCOMPARE(written, text);
    }

    void spectralMarkerFromItsValues()
    {
        // A width and height of -1 must come through unchanged, not clamped to zero.
        const SpectralMarker marker(480.5, 1000.0, -1.0, -1.0, QStringLiteral("tone"));
        QCOMPARE(marker.time, 480.5);
        QCOMPARE(marker.freq, 1000.0);
        QCOMPARE(marker.width, -1.0);
        QCOMPARE(marker.height, -1.0);
        QCOMPARE(marker.description, QStringLiteral("tone"));
        QCOMPARE(SpectralMarker().description, QString());
    }

    void arrayTemplate()
    {
        // Elements start at zero, so a new array can be read before it is filled.
        ArrayTemplate<Complex> spectrum(5);
        QCOMPARE(spectrum.count, 5);
        for (int i = 0; i < 5; ++i)
            QVERIFY(spectrum[i].re == 0.0f && spectrum[i].im == 0.0f);

        ArrayTemplate<float> floats(8);
        float* const kept = floats.data;
        // Resizing to the same count keeps the allocation, so pointers into it stay valid. Zero or
        // a negative count leaves a null pointer.
        floats.resize(8);
        QCOMPARE(floats.data, kept);
        floats.resize(0);
        QVERIFY(!floats.data);
        QCOMPARE(floats.count, 0);
        QVERIFY(!ArrayTemplate<float>(-3).data);
    }
};

// Areas, points and sizes need no window system, so the tests run with a QCoreApplication alone.
QTEST_GUILESS_MAIN(TestValueTypes)
#include "tst_valuetypes.moc"
