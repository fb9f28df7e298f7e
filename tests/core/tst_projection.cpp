/*
 * Tests two numeric jobs of Convert: projecting a spectrum column onto display rows along the
 * frequency axis, and filling the columns between computed frames by cubic interpolation. For
 * rows, setProjection prepares the tables and projectRows then reads a column made of
 * full-resolution bins, ever coarser levels and one top bin. For columns, setInterpolationFactor
 * comes before interpolateColumns or interpolateVectors. Inputs are mostly chosen so that a result
 * tells which values were read, and outputs start at a marker value so that unwritten places show.
 */
#include "core/Convert.h"

#include "pluginapi/SamplingFormat.h"
#include "tests/support/TestSupport.h"
#include "core/TransformSettings.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

constexpr double kRate = 48000.0;
constexpr int kSize = 1024;      // N = M with no zero padding
constexpr double kBinHz = 46.875; // kRate / kSize
// Fills outputs before a call. No computed result here comes near it, and a float holds it
// exactly, so an unwritten place compares equal to it.
constexpr float kUntouched = -12345.0f;

TransformSettings makeTransform(int size = kSize, int zeroPadding = 1)
{
    TransformSettings t;
    t.size = size;
    t.overlap = 4;
    t.zeroPadding = zeroPadding;
    return t;
}

Area frequencies(double low, double length)
{
    return {0.0, low, 1000.0, length};
}

// Each position holds its own index, so a raw row shows which value it read
// and a linear or cubic row shows the interpolated position.
std::vector<float> rampColumn(int length)
{
    std::vector<float> column(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        column[size_t(i)] = float(i);
    return column;
}

// Index squared gives a curve, on which the filters differ: halfway between 25 and 36 linear gives
// 30.5, while cubic gives 30.25, which is 5.5 squared. The largest value, 1023 squared, is still
// exact in a float.
std::vector<float> squareColumn(int length)
{
    std::vector<float> column(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        column[size_t(i)] = float(i) * float(i);
    return column;
}

std::vector<float> project(const Convert& convert, const std::vector<float>& column, int height)
{
    std::vector<float> rows(size_t(height), kUntouched);
    // projectRows is given no length and writes as many rows as the last setProjection asked for,
    // so height has to match that call.
    convert.projectRows(column.data(), rows.data());
    return rows;
}

// The frame-column weights of factor 4 at i = 1, 2, 3.
const float kWeights4[4][4] = {{0.0f, 0.0f, 0.0f, 0.0f},
                               {-0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f},
                               {-0.0625f, 0.5625f, 0.5625f, -0.0625f},
                               {-0.0234375f, 0.2265625f, 0.8671875f, -0.0703125f}};

} // namespace

class TestProjection : public QObject
{
    Q_OBJECT

    SamplingFormat m_format = makeFormat(1, SamplingFormat::Real, kRate);
    TransformSettings m_transform = makeTransform();

    // The converter gets the addresses of m_format and m_transform, so a test that needs another
    // format sets the members first, and the converter must not outlive this object.
    Convert converter(int filtering, int scale = Convert::ScaleLinear)
    {
        return Convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                       scale, filtering);
    }

private slots:
    void init()
    {
        // Some tests switch to complex samples or set the size to 0, so the defaults are put back
        // before each data row.
        m_format = makeFormat(1, SamplingFormat::Real, kRate);
        m_transform = makeTransform();
    }

    // One row at bin position `position`; the column is L = 512 bins, the
    // coarser levels and the top bin at 1023.
    void singleRow_data()
    {
        QTest::addColumn<int>("filtering");
        QTest::addColumn<bool>("square");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("expected");

        QTest::newRow("raw half rounds up") << int(Convert::FilteringRaw) << false << 10.5 << 11.0;
        QTest::newRow("raw below half rounds down") << int(Convert::FilteringRaw) << false << 10.49 << 10.0;
        // Positions from 511.5 up round to bin 512, the Nyquist bin, which is stored apart at
        // index 1023; index 512 is already the first value of the next level.
        QTest::newRow("raw top half bin reads top bin") << int(Convert::FilteringRaw) << false << 511.5 << 1023.0;
        QTest::newRow("raw top bin") << int(Convert::FilteringRaw) << false << 512.0 << 1023.0;
        QTest::newRow("linear between bins") << int(Convert::FilteringLinear) << false << 100.25 << 100.25;
        QTest::newRow("linear towards top bin") << int(Convert::FilteringLinear) << false << 511.5
                                                << 0.5 * 511 + 0.5 * 1023;
        QTest::newRow("linear at top bin") << int(Convert::FilteringLinear) << false << 512.0 << 1023.0;
        QTest::newRow("cubic follows a ramp") << int(Convert::FilteringCubic) << false << 200.75 << 200.75;
        QTest::newRow("cubic on a square") << int(Convert::FilteringCubic) << true << 5.5 << 30.25;
        QTest::newRow("linear on a square") << int(Convert::FilteringLinear) << true << 5.5 << 30.5;
        // Cubic needs one more bin on either side. At 0.5 the one below bin 0 is missing, so the
        // result is the linear (0 + 1) / 2 = 0.5 and not 0.25. At 510.5 the fourth one would be
        // 512, past the end of level 0.
        QTest::newRow("cubic falls back to linear at the bottom") << int(Convert::FilteringCubic) << true << 0.5
                                                                  << 0.5;
        QTest::newRow("cubic falls back to linear at the top") << int(Convert::FilteringCubic) << true << 510.5
                                                               << (510.0 * 510 + 511.0 * 511) / 2;
    }

    void singleRow()
    {
        QFETCH(int, filtering);
        QFETCH(bool, square);
        QFETCH(double, position);
        QFETCH(double, expected);

        Convert convert = converter(filtering);
        // The first row lies on the low edge of the area, so position * kBinHz puts it at that
        // bin. With a single row, the length of 1000 Hz has no effect on the result.
        convert.setProjection(frequencies(position * kBinHz, 1000.0), QSize(8, 1), true, nullptr, {1.0f, 1.0f});
        const std::vector<float> column = square ? squareColumn(kSize) : rampColumn(kSize);
        const std::vector<float> rows = project(convert, column, 1);
        COMPARE_NEAR(rows[0], expected, 1e-3 * std::max(1.0, std::fabs(expected)));
    }

    // The same row positions through a warped scale, an offset and a factor:
    // the row showing f reads (f - offset) / factor.
    void offsetAndFactor()
    {
        Convert convert = converter(Convert::FilteringLinear, Convert::ScaleMel);
        const QPointF offset(0.0, 10.0 * kBinHz);
        // The row shows bin 110 and so reads (110 - 10) / 2 = bin 50. The mel scale must not move
        // it, as it lies on the edge of the area.
        convert.setProjection(frequencies(110.0 * kBinHz, 1000.0), QSize(8, 1), false, &offset, {1.0f, 2.0f});
        const std::vector<float> rows = project(convert, rampColumn(kSize), 1);
        COMPARE_NEAR(rows[0], 50.0, 1e-2);
    }

    void complexSamples_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("expected");
        // A complex column starts at the negative Nyquist frequency and has 1024 bins in level 0,
        // so the index is hz / 46.875 + 512, and bin 100 lands at 612.
        QTest::newRow("0 Hz is the middle") << 0.0 << 512.0;
        QTest::newRow("negative Nyquist is the first") << -kRate / 2 << 0.0;
        QTest::newRow("positive frequency") << 100.0 * kBinHz << 612.0;
    }

    void complexSamples()
    {
        QFETCH(double, hz);
        QFETCH(double, expected);

        m_format = makeFormat(1, SamplingFormat::Complex, kRate);
        Convert convert = converter(Convert::FilteringRaw);
        convert.setProjection(frequencies(hz, 1000.0), QSize(8, 1), true, nullptr, {1.0f, 1.0f});
        const std::vector<float> rows = project(convert, rampColumn(2 * kSize), 1);
        QCOMPARE(rows[0], float(expected));
    }

    void aboveNyquistGivesZeroRows_data()
    {
        QTest::addColumn<int>("filtering");
        QTest::newRow("raw") << int(Convert::FilteringRaw);
        QTest::newRow("linear") << int(Convert::FilteringLinear);
        QTest::newRow("cubic") << int(Convert::FilteringCubic);
    }

    void aboveNyquistGivesZeroRows()
    {
        QFETCH(int, filtering);
        Convert convert = converter(filtering);
        // The area spans 30 to 40 kHz, while the spectrum ends at 24 kHz. The column is 1
        // throughout, so a row that read from it would not be 0.
        convert.setProjection(frequencies(30000.0, 10000.0), QSize(8, 16), true, nullptr, {1.0f, 1.0f});
        const std::vector<float> rows = project(convert, std::vector<float>(kSize, 1.0f), 16);
        for (float row : rows)
            QCOMPARE(row, 0.0f);
    }

    // Rows cover the spectrum partly: those below 0 Hz are 0, the rest read.
    void partlyOutsideRowsAreZero()
    {
        Convert convert = converter(Convert::FilteringRaw);
        // 16 bins over 16 rows make one bin per row: row r lies at bin r - 8, and row 8 sits at 0
        // Hz, which still counts as inside.
        convert.setProjection(frequencies(-8.0 * kBinHz, 16.0 * kBinHz), QSize(8, 16), false, nullptr,
                              {1.0f, 1.0f});
        const std::vector<float> rows = project(convert, std::vector<float>(kSize, 1.0f), 16);
        for (int r = 0; r < 16; ++r)
            QCOMPARE(rows[size_t(r)], r < 8 ? 0.0f : 1.0f);
    }

    // A column whose every level holds its own step (level 0 holds 0) and
    // whose top bin holds -1; rows report the level they read.
    void levelChoice_data()
    {
        QTest::addColumn<int>("filtering");
        QTest::addColumn<bool>("levels");
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("expected");

        // In these cases a row takes the largest step that is still smaller than its distance to
        // the row before: 64 bins give 32, 3 give 2, and 2 give level 0, whose step is 1.
        QTest::newRow("64 bins apart read step 32") << int(Convert::FilteringRaw) << true << 8 << 32.0f;
        QTest::newRow("64 bins apart, linear") << int(Convert::FilteringLinear) << true << 8 << 32.0f;
        QTest::newRow("levels off read level 0") << int(Convert::FilteringRaw) << false << 8 << 0.0f;
        QTest::newRow("2 bins apart read level 0") << int(Convert::FilteringRaw) << true << 256 << 0.0f;
        QTest::newRow("3 bins apart read step 2") << int(Convert::FilteringRaw) << true << 170 << 2.0f;
    }

    void levelChoice()
    {
        QFETCH(int, filtering);
        QFETCH(bool, levels);
        QFETCH(int, height);
        QFETCH(float, expected);

        std::vector<float> column(kSize, 0.0f);
        int start = kSize / 2;
        // Behind the 512 bins of level 0 come 256 values for step 2, 128 for step 4 and so on,
        // down to a single value for step 512. That makes 511 values and leaves index 1023 for the
        // top bin.
        for (int step = 2; step <= kSize / 2; step *= 2) {
            std::fill(column.begin() + start, column.begin() + start + kSize / 2 / step, float(step));
            start += kSize / 2 / step;
        }
        column.back() = -1.0f;

        // The area's top is rounded to whole bins per row.
        const double binsPerRow = std::floor(512.0 / height);
        Convert convert = converter(filtering);
        convert.setProjection(frequencies(0.0, binsPerRow * height * kBinHz), QSize(8, height), levels, nullptr,
                              {1.0f, 1.0f});
        const std::vector<float> rows = project(convert, column, height);
        QCOMPARE(rows[0], 0.0f); // row 0 always reads level 0
        for (int r = 1; r < height; ++r)
            QCOMPARE(rows[size_t(r)], expected);
    }

    void projectRowsWithoutTablesLeavesRows()
    {
        Convert convert = converter(Convert::FilteringCubic);
        QCOMPARE(project(convert, rampColumn(kSize), 4), std::vector<float>(4, kUntouched));

        // The converter sees this change through the address it was given. With a size of 0,
        // setProjection must leave no tables to project with.
        m_transform.size = 0;
        convert.setProjection(frequencies(0.0, 1000.0), QSize(8, 4), true, nullptr, {1.0f, 1.0f});
        QCOMPARE(project(convert, rampColumn(kSize), 4), std::vector<float>(4, kUntouched));
    }

    // Projections taller than the scratch rows are done in slices.
    void tallProjectionOnSmallScratch()
    {
        Convert convert = converter(Convert::FilteringCubic, Convert::ScaleBark);
        convert.setProjection(frequencies(0.0, kRate / 2), QSize(8, 700), true, nullptr, {1.0f, 1.0f});
        const std::vector<float> column = squareColumn(kSize);
        const std::vector<float> expected = project(convert, column, 700);

        const QVariant previous = qApp->property("maxtexsize");
        qApp->setProperty("maxtexsize", 64);
        std::vector<float> sliced;
        // A thread of its own means that scratch memory kept per thread would start anew under the
        // lower limit. The join comes before the property is restored and before sliced is read,
        // so the worker runs under the limit of 64 to its end.
        std::thread worker([&] { sliced = project(convert, column, 700); });
        worker.join();
        // Restored ahead of the comparison, because a failing QCOMPARE returns at once and would
        // leave the limit of 64 to later tests.
        qApp->setProperty("maxtexsize", previous);
        QCOMPARE(sliced, expected);
    }

    // A row exactly on the Nyquist frequency right after a row at 0 Hz reads
    // the second coarsest level, whose taps past its end read the top bin
    // (7 here; cubic weights it by 1 / step as it does every top row).
    void nyquistRowOnCoarseLevel_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<int>("filtering");
        QTest::addColumn<float>("expected");

        QTest::newRow("real raw") << int(SamplingFormat::Real) << int(Convert::FilteringRaw) << 7.0f;
        QTest::newRow("real linear") << int(SamplingFormat::Real) << int(Convert::FilteringLinear) << 7.0f;
        // At step 256 the level has two values, at 0 and 1, and the row's position 512 / 256 = 2
        // is one past them, so it reads the top bin. The quotient 7 / 256 is exact in a float,
        // which allows QCOMPARE.
        QTest::newRow("real cubic") << int(SamplingFormat::Real) << int(Convert::FilteringCubic) << 7.0f / 256;
        QTest::newRow("complex raw") << int(SamplingFormat::Complex) << int(Convert::FilteringRaw) << 7.0f;
        QTest::newRow("complex cubic") << int(SamplingFormat::Complex) << int(Convert::FilteringCubic)
                                       << 7.0f / 512;
    }

    void nyquistRowOnCoarseLevel()
    {
        QFETCH(int, sampleType);
        QFETCH(int, filtering);
        QFETCH(float, expected);

        m_format = makeFormat(1, sampleType, kRate);
        Convert convert = converter(filtering);
        const double nyquist = kRate / 2;
        // Two rows lie half the area apart: 512 bins for real samples, which picks step 256, and
        // 1024 bins for complex ones, which picks step 512. In both cases the second row is
        // exactly on the Nyquist frequency.
        const Area area = sampleType == SamplingFormat::Real ? frequencies(0.0, 2 * nyquist)
                                                             : frequencies(-nyquist, 4 * nyquist);
        convert.setProjection(area, QSize(8, 2), true, nullptr, {1.0f, 1.0f});

        constexpr int kGuard = 8;
        // The sample type serves as a factor here: a complex column is twice as long as a real
        // one.
        const int length = kSize * sampleType;
        std::vector<float> column(size_t(length + 2 * kGuard), std::numeric_limits<float>::quiet_NaN());
        std::fill(column.begin() + kGuard, column.begin() + kGuard + length, 1.0f);
        column[size_t(kGuard + length - 1)] = 7.0f;
        float rows[2] = {kUntouched, kUntouched};
        convert.projectRows(column.data() + kGuard, rows);
        QCOMPARE(rows[0], 1.0f);
        QCOMPARE(rows[1], expected);
    }

    // Random areas, scales, offsets and factors over a column framed by NaN
    // guards: a read outside the column turns its row into NaN even at a
    // weight of 0, and no row past the height is written.
    void randomAreasStayInsideColumn()
    {
        // The fixed seed lets a failing round come back on the next run. Adding or removing a
        // random call shifts the values of the calls after it.
        QRandomGenerator random(20261217);
        constexpr int kGuard = 64;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int round = 0; round < 3000; ++round) {
            const int sampleType = random.bounded(2) ? SamplingFormat::Complex : SamplingFormat::Real;
            m_format = makeFormat(1, sampleType, kRate);
            m_transform = makeTransform(1 << random.bounded(2, 13), 1 << random.bounded(3));
            const int filtering = random.bounded(3);
            Convert convert = converter(filtering, random.bounded(5));

            const double nyquist = kRate / 2;
            double low = (random.generateDouble() * 3.0 - 1.5) * nyquist;
            double length = (random.generateDouble() * 2.5 - 0.25) * nyquist;
            const QPointF offset(0.0, (random.generateDouble() * 2.0 - 1.0) * nyquist);
            float factor = float(random.generateDouble() * 4.0);
            // The branches exclude each other. A round divisible by 3 keeps factor 1 and gets no
            // offset below, so its area edges stay on quarters of the Nyquist frequency. Of the
            // others, those divisible by 17 get factor 0, and of the rest those divisible by 19
            // get a negative one.
            if (round % 3 == 0) {
                // Rows exactly on the Nyquist frequency, where the last taps
                // of the coarse levels would run past the column.
                low = std::round(low / nyquist * 4.0) * nyquist / 4.0;
                length = std::round(length / nyquist * 4.0) * nyquist / 4.0;
                factor = 1.0f;
            } else if (round % 17 == 0)
                factor = 0.0f;
            else if (round % 19 == 0)
                factor = -factor;
            // Few rows far apart reach the coarsest levels and the top bin.
            const int height = round % 2 ? random.bounded(1, 900) : random.bounded(2, 6);
            const bool useOffset = random.bounded(2);
            convert.setProjection(frequencies(low, length), QSize(8, height), random.bounded(2),
                                  useOffset && round % 3 ? &offset : nullptr, {1.0f, factor});

            const int columnLength = m_transform.length() * sampleType;
            std::vector<float> column(size_t(columnLength + 2 * kGuard), nan);
            for (int i = 0; i < columnLength; ++i)
                column[size_t(kGuard + i)] = float(random.generateDouble());
            std::vector<float> rows(size_t(height + kGuard), kUntouched);
            convert.projectRows(column.data() + kGuard, rows.data());
            for (int r = 0; r < height; ++r) {
                if (!std::isfinite(rows[size_t(r)]))
                    QFAIL(qPrintable(QStringLiteral("round %1 row %2 read outside the column").arg(round).arg(r)));
            }
            for (int r = height; r < height + kGuard; ++r)
                QCOMPARE(rows[size_t(r)], kUntouched);
        }
    }

    // Frame columns holding unit vectors show the weights themselves.
    void interpolationWeights_data()
    {
        QTest::addColumn<int>("i");
        QTest::newRow("t = 0.25") << 1;
        QTest::newRow("t = 0.5") << 2;
        QTest::newRow("t = 0.75") << 3;
    }

    void interpolationWeights()
    {
        QFETCH(int, i);
        Convert convert = converter(Convert::FilteringCubic);
        convert.setInterpolationFactor(4);
        constexpr int n = 4;
        // Factor 4 puts the four frames at columns 0, 4, 8 and 12, so 3 * 4 + 1 = 13 columns of n
        // floats hold them and the gaps between.
        std::vector<float> block(size_t(13 * n), kUntouched);
        for (int frame = 0; frame < 4; ++frame)
            for (int k = 0; k < n; ++k)
                block[size_t(frame * 4 * n + k)] = frame == k ? 1.0f : 0.0f;
        // Frame k has its 1 in place k, so float k of a filled column is the weight of frame k.
        // Mode 0 fills the middle gap, columns 5 to 7.
        convert.interpolateColumns(block.data(), n, 0);
        float sum = 0.0f;
        for (int k = 0; k < n; ++k) {
            QCOMPARE(block[size_t((4 + i) * n + k)], kWeights4[i][k]);
            sum += block[size_t((4 + i) * n + k)];
        }
        // The weights are multiples of 1/128, for i = 1 these are -9, 111, 29 and -3, so their
        // float sum comes to exactly 1.
        QCOMPARE(sum, 1.0f);
    }

    // Frame columns a, b, c, d at 0, K, 2K, 3K (K = 4); columns of three
    // floats (a, 2a, -a) and vectors (a, 2a, -a, 0) alike.
    void interpolationModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("firstTarget");
        QTest::addColumn<QVector<int>>("taps"); // weight table of frames 0..3, -1 for none

        // The list says which weight frames 0 to 3 get. For i = 2 and the frames 3, 5, 11 and 17
        // used below, that is 0.5625 * (5 + 11) - 0.0625 * (3 + 17) = 7.75.
        QTest::newRow("middle segment") << 0 << 4 << QVector<int>{0, 1, 2, 3};
        // There is no fourth frame here. Its weight is dropped, not shared among the others, so
        // the same place gives 8.8125.
        QTest::newRow("last segment") << 1 << 4 << QVector<int>{0, 1, 2, -1};
        // The missing frame is the one before, so frames 0 to 2 take weights 1 to 3 and columns 1
        // to 3 are filled. The middle one gives 0.5625 * (3 + 5) - 0.0625 * 11 = 3.8125.
        QTest::newRow("first segment") << -1 << 0 << QVector<int>{1, 2, 3, -1};
        QTest::newRow("lone segment") << 2 << 0 << QVector<int>{1, 2, -1, -1};
        QTest::newRow("lone segment, negative") << -2 << 0 << QVector<int>{1, 2, -1, -1};
        QTest::newRow("unknown mode") << 3 << -1 << QVector<int>{};
    }

    void interpolationModes()
    {
        QFETCH(int, mode);
        QFETCH(int, firstTarget);
        QFETCH(QVector<int>, taps);

        constexpr int k = 4;
        constexpr int n = 3;
        const float frame[4] = {3.0f, 5.0f, 11.0f, 17.0f};
        std::vector<float> block(size_t((3 * k + 1) * n), kUntouched);
        std::vector<QVector4D> vectors(size_t(3 * k + 1), QVector4D(kUntouched, 0, 0, 0));
        for (int f = 0; f < 4; ++f) {
            for (int c = 0; c < n; ++c)
                block[size_t(f * k * n + c)] = frame[f] * float(c == 0 ? 1 : c == 1 ? 2 : -1);
            vectors[size_t(f * k)] = QVector4D(frame[f], 2 * frame[f], -frame[f], 0);
        }

        Convert convert = converter(Convert::FilteringCubic);
        convert.setInterpolationFactor(k);
        convert.interpolateColumns(block.data(), n, mode);
        convert.interpolateVectors(vectors.data(), mode);

        for (int column = 0; column <= 3 * k; ++column) {
            const bool isFrame = column % k == 0;
            const bool filled = firstTarget >= 0 && column > firstTarget && column < firstTarget + k;
            if (isFrame)
                continue;
            double expected = kUntouched;
            if (filled) {
                const int i = column - firstTarget;
                // The source frames: the taps list the weight table per frame
                // 0..3 counted from the segment's first source frame.
                expected = 0.0;
                for (int f = 0; f < 4; ++f)
                    if (f < taps.size() && taps[f] >= 0)
                        expected += double(kWeights4[i][taps[f]]) * frame[f];
            }
            const float tolerance = 1e-4f;
            COMPARE_NEAR(block[size_t(column * n)], expected, tolerance);
            // The floats of a column are interpolated independently, so twice the input gives
            // twice the output. In a column left alone they still hold the marker value itself,
            // hence the choice by filled.
            COMPARE_NEAR(block[size_t(column * n + 1)], filled ? 2 * expected : expected, tolerance);
            COMPARE_NEAR(block[size_t(column * n + 2)], filled ? -expected : expected, tolerance);
            COMPARE_NEAR(vectors[size_t(column)].x(), expected, tolerance);
            if (filled) {
                COMPARE_NEAR(vectors[size_t(column)].y(), 2 * expected, tolerance);
                COMPARE_NEAR(vectors[size_t(column)].z(), -expected, tolerance);
            }
        }
    }

    // The two inner weights alone do not sum to 1: a lone segment of two
    // equal frames bulges at its middle.
    void loneSegmentIsNotRenormalised()
    {
        Convert convert = converter(Convert::FilteringCubic);
        convert.setInterpolationFactor(4);
        std::vector<float> block = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        convert.interpolateColumns(block.data(), 1, 2);
        // Both inner weights are 0.5625 at the middle, so two frames of 1 give 1.125 there.
        QCOMPARE(block[2], 1.125f);
    }

    void factorBelowTwoDoesNothing()
    {
        Convert convert = converter(Convert::FilteringCubic);
        convert.setInterpolationFactor(4);
        // The later call replaces the factor of 4. With that one still in force, columns 1 to 3
        // would be filled and the 2 in the block would be lost.
        convert.setInterpolationFactor(1);
        std::vector<float> block = {1.0f, kUntouched, 2.0f, kUntouched};
        convert.interpolateColumns(block.data(), 1, 2);
        QCOMPARE(block, (std::vector<float>{1.0f, kUntouched, 2.0f, kUntouched}));
    }
};

QTEST_MAIN(TestProjection)
#include "tst_projection.moc"
