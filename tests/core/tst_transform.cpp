/*
 * Checks window tables, DFT scaling, size limits and copy behaviour of Transform against values
 * worked out separately in double. Reference helpers build the textbook windows, scale them to sum
 * 2 and compare whole tables, while the test class sets up a Transform per case and reads its
 * tables or runs frames through it. Where a test has a _data partner, Qt runs that first and then
 * calls the test once per row. Library initialisation comes before all of them. One test changes
 * application-wide limits and has to put them back, since the other tests rely on the defaults.
 */
#include "core/Transform.h"

#include "pluginapi/ArrayTemplate.h"
#include "tests/support/TestSupport.h"

#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>
#include <vector>

using namespace TestSupport;

namespace {

// Both parts are widened to double before hypot, so the result is not rounded to float again
// before it meets a tolerance.
double magnitude(const Complex& c)
{
    return std::hypot(double(c.re), double(c.im));
}

// The periodic windows from their textbook definitions, in double:
// 1 Blackman-Harris, 2 Blackman, 3 Hann, 4 Hamming, 5 Bartlett, 6 Rectangle.
std::vector<double> referenceWindow(int type, int count)
{
    const double pi = 3.14159265358979323846;
    std::vector<double> w(size_t(count), 0.0);
    for (int j = 0; j < count; ++j) {
        // Dividing by count rather than count - 1 makes the window periodic: the value that would
        // follow the last one equals w[0]. With count 8 a Hann window is 0 at j = 0 and reaches 1
        // at j = 4, with no second zero at j = 7.
        const double x = 2.0 * pi * j / count;
        switch (type) {
        case 1: w[j] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x); break;
        case 2: w[j] = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x); break;
        case 3: w[j] = 0.5 - 0.5 * std::cos(x); break;
        case 4: w[j] = 0.53836 - 0.46164 * std::cos(x); break;
        // A triangle with its peak at count / 2. For count 8, j = 2 gives 1 - |0.5 - 1| = 0.5 and
        // j = 4 gives 1.
        case 5: w[j] = 1.0 - std::fabs(2.0 * j / count - 1.0); break;
        // Any type outside 1 to 5 ends up here, including 0, which the tables below use for
        // Kaiser. Type 0 therefore has no reference here, and its values are listed by hand in
        // createWindowValues_data.
        default: w[j] = 1.0; break;
        }
    }
    return w;
}

// The analysis window: the reference scaled to sum 2.
std::vector<double> referenceAnalysis(int type, int count)
{
    std::vector<double> w = referenceWindow(type, count);
    double sum = 0.0;
    for (double v : w)
        sum += v;
    // A real cosine of amplitude A puts half of itself at the positive frequency, so its bin reads
    // A / 2 times the window sum. With a sum of 2 the bin reads A directly.
    for (double& v : w)
        v *= 2.0 / sum;
    return w;
}

// Compares a table with reference values at every index, with a tolerance
// relative to the largest reference value.
bool matches(const WindowTable& table, const std::vector<double>& expected, double relative, QString* where)
{
    double largest = 0.0;
    for (double v : expected)
        largest = std::max(largest, std::fabs(v));
    // The small constant keeps the tolerance above zero when every reference value is 0.
    const double tolerance = relative * largest + 1e-9;
    // Sizes are compared first because the loop below indexes expected with the table's size.
    if (table.size != int(expected.size())) {
        *where = QStringLiteral("size %1 vs %2").arg(table.size).arg(expected.size());
        return false;
    }
    for (int j = 0; j < table.size; ++j) {
        // Written as a negated <= so that a NaN in the table counts as a mismatch; a plain > would
        // be false for NaN and let it pass.
        if (!(std::fabs(double(table[j]) - expected[size_t(j)]) <= tolerance)) {
            *where = QStringLiteral("index %1: %2 vs %3 (tolerance %4)")
                         .arg(j).arg(double(table[j]), 0, 'g', 9).arg(expected[size_t(j)], 0, 'g', 9).arg(tolerance);
            return false;
        }
    }
    return true;
}

} // namespace

// QCOMPARE and QVERIFY leave the test function when they fail, so a size check placed before a
// loop also guards the indexing inside that loop.
class TestTransform : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot of this name once before the first test, so the library is initialised
    // before any Transform is built.
    void initTestCase() { Transform::initialiseLibrary(); }

    void createWindowValues_data()
    {
        QTest::addColumn<int>("windowType");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("total");
        QTest::addColumn<QVector<double>>("expected");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("hann")
            << 3 << 8 << 8
            << QVector<double>{0, 0.1464466, 0.5, 0.8535534, 1, 0.8535534, 0.5, 0.1464466} << 1e-6;
        QTest::newRow("bartlett") << 5 << 8 << 8 << QVector<double>{0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25} << 1e-7;
        // I0(15 sqrt(1 - x^2)) / I0(15), computed with the full-precision series.
        QTest::newRow("kaiser15")
            << 0 << 8 << 8
            << QVector<double>{2.944214e-06, 0.0076958, 0.144236, 0.631358, 1, 0.631358, 0.144236, 0.0076958}
            << 2e-6;
        // A window shorter than the table sits in its middle: 4 values in 8 leave (8 - 4) / 2 = 2
        // zeros on each side.
        QTest::newRow("rectangle centred") << 6 << 4 << 8 << QVector<double>{0, 0, 1, 1, 1, 1, 0, 0} << 0.0;
        QTest::newRow("unknown type is zeros") << 9 << 4 << 4 << QVector<double>{0, 0, 0, 0} << 0.0;
    }

    void createWindowValues()
    {
        QFETCH(int, windowType);
        QFETCH(int, count);
        QFETCH(int, total);
        QFETCH(QVector<double>, expected);
        QFETCH(double, tolerance);
        const WindowTable table = Transform::createWindow(windowType, count, total);
        QCOMPARE(table.size, total);
        QCOMPARE(table.scale, 1.0f);
        QCOMPARE(table.flag, false);
        // The relative part of the tolerance vanishes where the expected value is 0, so the rows
        // with tolerance 0.0 leave no room for stray values in the padding.
        for (int j = 0; j < total; ++j)
            COMPARE_NEAR(table[j], expected[j], tolerance + 1e-6 * std::fabs(expected[j]));
    }

    void analysisWindowSumsToTwo_data()
    {
        QTest::addColumn<int>("windowType");
        for (int w = 0; w <= 6; ++w)
            QTest::newRow(qPrintable(QStringLiteral("window %1").arg(w))) << w;
    }

    void analysisWindowSumsToTwo()
    {
        QFETCH(int, windowType);
        // The arguments are type (1 real, 2 complex), window, size, overlap and zero padding, in
        // that order throughout these tests.
        const Transform t(1, windowType, 512, 4, 2);
        double sum = 0.0;
        for (int j = 0; j < 512; ++j)
            sum += t.analysisWindow()[j];
        COMPARE_NEAR(sum, 2.0, 1e-5);
        // The spectrum table has 2048 entries whatever the frame size; the cumulative window
        // instead takes its scale from the overlap, and the zero frame has the padded length, 512
        // * 2 = 1024.
        QCOMPARE(t.windowSpectrum().size, 2048);
        QCOMPARE(t.windowSpectrum()[0], 1.0f);
        QCOMPARE(t.windowSpectrum().scale, 128.0f);
        QCOMPARE(t.cumulativeWindow()[0], 1.0f);
        QCOMPARE(t.cumulativeWindow().scale, 4.0f);
        QVERIFY(t.cumulativeWindow().flag);
        QCOMPARE(t.zeroFrame().size, 1024);
    }

    void derivedWindows_data()
    {
        QTest::addColumn<int>("windowType");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("overlap");
        QTest::addColumn<int>("zeroPadding");
        QTest::newRow("hann 64") << 3 << 64 << 4 << 2;
        QTest::newRow("blackman-harris 1024") << 1 << 1024 << 8 << 1;
        QTest::newRow("hamming 256") << 4 << 256 << 2 << 4;
        QTest::newRow("bartlett 32") << 5 << 32 << 4 << 2;
        QTest::newRow("rectangle 16") << 6 << 16 << 2 << 1;
    }

    // The time-weighted, derivative and cumulative windows at every index,
    // against the definitions applied to the textbook window in double.
    void derivedWindows()
    {
        QFETCH(int, windowType);
        QFETCH(int, size);
        QFETCH(int, overlap);
        QFETCH(int, zeroPadding);
        const Transform t(1, windowType, size, overlap, zeroPadding);
        const std::vector<double> w = referenceAnalysis(windowType, size);
        const int n = size;
        const double twoPi = 6.283185307179586;

        std::vector<double> timeWeighted(static_cast<size_t>(n));
        std::vector<double> derivative(static_cast<size_t>(n));
        std::vector<double> cumulative(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) {
            // The weight is the distance from the frame centre counted in hops of n / overlap
            // samples. For n = 64 and overlap 4, sample 48 gets (48 - 32) / 64 * 4 = 1 and sample
            // 0 gets -2.
            timeWeighted[j] = w[j] * (j - n / 2) / n * overlap;
            // The slope per frame length. Inner samples use a central difference over two steps,
            // hence n / 2; the first and last have a neighbour on one side only, so they use a
            // single step and the factor n.
            const double difference = j == 0 ? (w[1] - w[0]) * n
                : j == n - 1                 ? (w[n - 1] - w[n - 2]) * n
                                             : (w[j + 1] - w[j - 1]) * (n / 2);
            // Dividing by 2 pi turns radians per frame into cycles per frame, which are bins of
            // the unpadded DFT. The padding factor then counts in the finer padded bins, and the
            // minus sign belongs to the table's convention.
            derivative[j] = difference * -zeroPadding / twoPi;
            // The share of the window from its start up to index n - 1 - j.
            double part = 0.0;
            // The share falls as j grows: j = 0 covers the whole window and gives 2 / 2 = 1, while
            // j = n - 1 leaves just w[0] / 2.
            for (int u = 0; u <= n - 1 - j; ++u)
                part += w[u];
            cumulative[j] = part / 2.0;
        }
        QString where;
        QVERIFY2(matches(t.timeWeightedWindow(), timeWeighted, 1e-5, &where), qPrintable("time-weighted " + where));
        // The derivative has a looser tolerance than the other two because subtracting close
        // neighbours and multiplying by n enlarges their rounding errors.
        QVERIFY2(matches(t.derivativeWindow(), derivative, 1e-4, &where), qPrintable("derivative " + where));
        QVERIFY2(matches(t.cumulativeWindow(), cumulative, 1e-5, &where), qPrintable("cumulative " + where));
        QCOMPARE(t.cumulativeWindow().scale, float(overlap));
        QVERIFY(t.cumulativeWindow().flag);
    }

    void windowSpectrum_data()
    {
        QTest::addColumn<int>("windowType");
        QTest::newRow("rectangle") << 6;
        QTest::newRow("hann") << 3;
        QTest::newRow("blackman-harris") << 1;
    }

    // The magnitudes of a 128-sample window zero-padded to 4096, normalised at
    // 0, against a direct sum at bins across the whole half spectrum.
    void windowSpectrum()
    {
        QFETCH(int, windowType);
        // The frame size of 256 differs from the 128 samples used for the reference, which shows
        // that the spectrum table does not depend on the frame size.
        const Transform t(1, windowType, 256, 4, 2);
        const WindowTable& spectrum = t.windowSpectrum();
        QCOMPARE(spectrum.size, 2048);
        QCOMPARE(spectrum.scale, 128.0f);
        const std::vector<double> w = referenceWindow(windowType, 128);
        // The plain sum is the DFT at frequency 0, so dividing by it makes entry 0 equal to 1.
        double dc = 0.0;
        for (double v : w)
            dc += v;
        // With 4096 / 128 = 32, entry 32 lies one bin of the unpadded window away from the centre.
        // Entries 31 to 33 straddle that point, and 2047 is the last entry of the table.
        for (const int k : {1, 7, 16, 31, 32, 33, 48, 64, 100, 500, 1024, 2047}) {
            double re = 0.0;
            double im = 0.0;
            for (int j = 0; j < 128; ++j) {
                re += w[j] * std::cos(6.283185307179586 * k * j / 4096);
                im -= w[j] * std::sin(6.283185307179586 * k * j / 4096);
            }
            const double expected = std::hypot(re, im) / dc;
            // The absolute part is needed at the nulls: the rectangle's expected value is 0 at
            // multiples of 32, such as 32, 64 and 1024, where a relative tolerance alone would
            // shrink to nothing.
            COMPARE_NEAR(spectrum[k], expected, 2e-6 + 1e-4 * expected);
        }
    }

    void hannAnalysisWindowIsHalved()
    {
        const Transform t(1, 3, 8, 2, 1);
        // These values add up to 4, so scaling the window to sum 2 halves each of them.
        const double expected[] = {0, 0.1464466, 0.5, 0.8535534, 1, 0.8535534, 0.5, 0.1464466};
        for (int j = 0; j < 8; ++j)
            COMPARE_NEAR(t.analysisWindow()[j], expected[j] / 2, 1e-6);
    }

    void synthesisWindowFollowsTriangle()
    {
        const int n = 2048;
        const int r = 2;
        const Transform t(1, 1, n, 4, r);
        const WindowTable& s = t.synthesisWindow();
        const WindowTable& w = t.analysisWindow();
        for (int j = 0; j < n; ++j) {
            // The triangle reaches one hop, 2048 / 4 = 512 samples, to each side of the centre. It
            // is 1 at 1024, 0.5 at 768 and 0 from 512 downwards and 1536 upwards, so copies placed
            // one hop apart add up to 1. Dividing by a power of two is exact, which lets the next
            // line compare with 0.0.
            const double k = std::max(0.0, 1.0 - std::fabs(double(n / 2 - j) / 512.0));
            if (k == 0.0) {
                QVERIFY2(s[j] == 0.0f, qPrintable(QString::number(j)));
            } else {
                // s * W * N * R rebuilds the triangle.
                COMPARE_NEAR(double(s[j]) * w[j] * n * r, k, 1e-5);
            }
        }
        QVERIFY(s[512] == 0.0f);
        QVERIFY(s[513] > 0.0f);
        QVERIFY(s[1535] > 0.0f);
        QVERIFY(s[1536] == 0.0f);
    }

    void sineAtBinCentreGivesItsAmplitude_data()
    {
        QTest::addColumn<int>("windowType");
        QTest::addColumn<int>("zeroPadding");
        for (int w = 0; w <= 6; ++w) {
            QTest::newRow(qPrintable(QStringLiteral("window %1, R 1").arg(w))) << w << 1;
            QTest::newRow(qPrintable(QStringLiteral("window %1, R 2").arg(w))) << w << 2;
        }
    }

    void sineAtBinCentreGivesItsAmplitude()
    {
        QFETCH(int, windowType);
        QFETCH(int, zeroPadding);
        const int n = 1024;
        const int length = n * zeroPadding;
        const Transform t(1, windowType, n, 4, zeroPadding);
        QVERIFY(t.hasPlan());
        QCOMPARE(t.binCount(), length / 2 + 1);
        // Padding makes the bins finer without moving the frequency: 100 cycles per frame fall on
        // bin 100 without padding and on bin 200 with padding 2.
        const int bin = 100 * zeroPadding; // 100 cycles per frame
        const double amplitude = 0.75;
        ArrayTemplate<float> input(length);
        std::fill(input.data, input.data + length, 0.0f);
        // The frame sits in the middle of the padded input: padding 2 puts 512 zeros on each side,
        // padding 1 none. This shift alters the phase of a bin, not its magnitude.
        const int offset = (zeroPadding - 1) * n / 2;
        // The caller applies the analysis window; forward transforms the samples as they are
        // given.
        for (int j = 0; j < n; ++j)
            input[offset + j] = float(amplitude * std::cos(2 * M_PI * 100 * j / n + 0.3)) * t.analysisWindow()[j];
        ArrayTemplate<Complex> spectrum(t.binCount());
        t.forward(input.data, spectrum.data);
        COMPARE_NEAR(magnitude(spectrum[bin]), amplitude, 0.01 * amplitude);
    }

    void complexNegativeFrequencyIsStoredAtTheTop()
    {
        const int n = 256;
        const Transform t(2, 6, n, 2, 1);
        QCOMPARE(t.binCount(), n);
        // Complex input is interleaved as real and imaginary floats, so n samples take 2 * n
        // floats.
        ArrayTemplate<float> input(2 * n);
        for (int j = 0; j < n; ++j) { // e^(-i 2 pi 10 j / n): bin -10
            input[2 * j] = float(std::cos(2 * M_PI * 10 * j / n)) * t.analysisWindow()[j];
            input[2 * j + 1] = float(-std::sin(2 * M_PI * 10 * j / n)) * t.analysisWindow()[j];
        }
        ArrayTemplate<Complex> spectrum(n);
        t.forward(input.data, spectrum.data);
        // A complex exponential has all its energy in one bin, so unit amplitude reads as the full
        // window sum of 2 rather than 1. Bin -10 wraps round to 256 - 10 = 246.
        COMPARE_NEAR(magnitude(spectrum[n - 10]), 2.0, 1e-4);
        QVERIFY(magnitude(spectrum[10]) < 1e-4);
    }

    void roundTripIsUnnormalisedAndKeepsTheSpectrum_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("alignmentOffset"); // floats past an aligned start
        QTest::newRow("real aligned") << 1 << 0;
        QTest::newRow("real unaligned") << 1 << 1;
        QTest::newRow("complex aligned") << 2 << 0;
        // The complex case moves by two floats, one whole sample, so that real and imaginary parts
        // stay paired.
        QTest::newRow("complex unaligned") << 2 << 2;
    }

    void roundTripIsUnnormalisedAndKeepsTheSpectrum()
    {
        QFETCH(int, type);
        QFETCH(int, alignmentOffset);
        const int n = 300; // not a power of two
        const int length = 2 * n;
        const Transform t(type, 1, n, 4, 2);
        const int floats = length * type;
        // The spare elements leave room for the shifted start, so the last float or bin stays
        // inside its block.
        std::vector<float> inputBlock(floats + 4), outputBlock(floats + 4);
        std::vector<Complex> spectrumBlock(t.binCount() + 2);
        float* input = inputBlock.data() + alignmentOffset;
        float* output = outputBlock.data() + alignmentOffset;
        // Integer division leaves the spectrum at the start of its block for the real case, as 1 /
        // 2 is 0, and moves it by one Complex for the complex case.
        Complex* spectrum = spectrumBlock.data() + alignmentOffset / 2;
        for (int i = 0; i < floats; ++i)
            input[i] = float(std::sin(i * 0.37) + 0.25 * std::cos(i * 1.3));
        const std::vector<float> inputCopy(input, input + floats);
        t.forward(input, spectrum);
        // Both directions must leave their source untouched. Inverse real FFTs may use their input
        // as scratch space, so the spectrum gets the same bytewise check after the inverse.
        QVERIFY(std::memcmp(inputCopy.data(), input, sizeof(float) * floats) == 0);
        const std::vector<Complex> spectrumCopy(spectrum, spectrum + t.binCount());
        t.inverse(spectrum, output);
        QVERIFY(std::memcmp(spectrumCopy.data(), spectrum, sizeof(Complex) * t.binCount()) == 0);
        for (int i = 0; i < floats; ++i)
            COMPARE_NEAR(output[i] / length, input[i], 1e-5);
    }

    void isSilent_data()
    {
        QTest::addColumn<QVector<float>>("frame");
        QTest::addColumn<bool>("silent");
        QTest::newRow("zeros") << QVector<float>(8, 0.0f) << true;
        // A negative zero has a different bit pattern but equals 0, so it still counts as silence.
        QVector<float> negativeZeros(8, 0.0f);
        negativeZeros[3] = -0.0f;
        negativeZeros[7] = -0.0f;
        QTest::newRow("negative zeros") << negativeZeros << true;
        QVector<float> withNan(8, 0.0f);
        withNan[5] = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("one NaN") << withNan << false;
        QVector<float> tiny(8, 0.0f);
        // The smallest positive float is still a signal: silence means exactly zero, not below
        // some threshold.
        tiny[0] = std::numeric_limits<float>::denorm_min();
        QTest::newRow("one denormal") << tiny << false;
        QVector<float> pastEnd(9, 0.0f);
        pastEnd[8] = 1.0f; // only the first N floats count
        QTest::newRow("value past N") << pastEnd << true;
        QVector<float> longFrame(19, -0.0f);
        QTest::newRow("19 negative zeros") << longFrame << true;
        // The row added above keeps its own value, because writing to a shared QVector detaches it
        // first. With 19 floats, indices 16 to 18 remain after two blocks of eight.
        longFrame[18] = std::numeric_limits<float>::quiet_NaN(); // past the last full block of eight
        QTest::newRow("NaN in the tail") << longFrame << false;
    }

    void isSilent()
    {
        QFETCH(QVector<float>, frame);
        QFETCH(bool, silent);
        // The size is 8 even for the nine-float row, so that its last value lies outside the
        // frame. Padding 1 makes the transform length equal to the size.
        const Transform t(1, 6, frame.size() == 19 ? 19 : 8, 2, 1);
        QCOMPARE(t.isSilent(frame.constData()), silent);
    }

    void setupWithoutSizeKeepsTables()
    {
        Transform t(1, 3, 64, 4, 2);
        const float before = t.analysisWindow()[16];
        // Size 0 is taken over as a setting and drops the plan, but the tables are not rebuilt:
        // window already reads 5 while the analysis window keeps its 64 old values.
        t.setup(1, 5, 0, 4, 2);
        QVERIFY(!t.hasPlan());
        QCOMPARE(t.size, 0);
        QCOMPARE(t.window, 5);
        QCOMPARE(t.analysisWindow().size, 64);
        QCOMPARE(t.analysisWindow()[16], before);
        Transform empty;
        QVERIFY(!empty.hasPlan());
        QCOMPARE(empty.window, 6);
        QCOMPARE(empty.analysisWindow().size, 0);
    }

    // Sizes from settings or files whose DFT is longer than the program
    // runs, or whose product overflows an int, are refused and change nothing.
    void setupRefusesOversizedTransforms_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("zeroPadding");
        QTest::addColumn<bool>("accepted");
        // This row and the next both reach exactly 131072, the default limit, so the limit itself
        // is accepted and applies to the product rather than to size alone.
        QTest::newRow("largest size at largest padding") << 32768 << 4 << true;
        QTest::newRow("longer size at less padding") << 65536 << 2 << true;
        QTest::newRow("one padding too many") << 32768 << 5 << false;
        QTest::newRow("size too long") << 262144 << 1 << false;
        // 46341 squared is 2147488281, just above the largest 32-bit int, 2147483647.
        QTest::newRow("product past int") << 46341 << 46341 << false;
        // The product is 2 to the power 32, which is 0 in 32 bits and could pass for a setup
        // without a size.
        QTest::newRow("product wrapping to zero") << 65536 << 65536 << false;
        QTest::newRow("largest int") << std::numeric_limits<int>::max() << 2 << false;
    }

    void setupRefusesOversizedTransforms()
    {
        QFETCH(int, size);
        QFETCH(int, zeroPadding);
        QFETCH(bool, accepted);
        Transform t(1, 3, 64, 4, 2);
        // Type, window and overlap all differ from the first setup, so a refused call that had
        // stored any of them would show in the checks below.
        QCOMPARE(t.setup(2, 1, size, 8, zeroPadding), accepted);
        // True in both cases: an accepted setup has a new plan and a refused one keeps the old
        // plan.
        QCOMPARE(t.hasPlan(), true);
        if (accepted) {
            QCOMPARE(t.length(), size * zeroPadding);
            QCOMPARE(t.zeroFrame().size, size * zeroPadding);
            return;
        }
        QCOMPARE(t.type, 1);
        QCOMPARE(t.window, 3);
        QCOMPARE(t.size, 64);
        QCOMPARE(t.overlap, 4);
        QCOMPARE(t.zeroPadding, 2);
        QCOMPARE(t.zeroFrame().size, 128);
        QCOMPARE(t.analysisWindow().size, 64);

        // A constructor has no result to return, so a refused size shows as an object without a
        // plan and with size 0.
        const Transform made(1, 3, size, 8, zeroPadding);
        QVERIFY(!made.hasPlan());
        QCOMPARE(made.size, 0);
    }

    // The limit follows the settings; the settings cannot lift it past what
    // an int holds.
    void largestTransformFollowsTheSettings()
    {
        QCOMPARE(TransformSettings::maxLength(), 32768 * 4);
        QCoreApplication::instance()->setProperty("maxtransformsize", 1024);
        QCoreApplication::instance()->setProperty("maxoverlap", 8);
        // Results are collected here and compared only after the properties are cleared. A failing
        // QCOMPARE returns at once and would otherwise leave the changed limits in force for later
        // tests.
        const int limited = TransformSettings::maxLength();
        // Padding counts towards the limit: 1024 * 8 = 8192 just fits, while 2048 * 8 = 16384 on
        // the next line does not.
        const bool eightKAccepted = Transform().setup(1, 6, 1024, 4, 8);
        const bool sixteenKRefused = !Transform().setup(1, 6, 2048, 4, 8);
        QCoreApplication::instance()->setProperty("maxoverlap", 1); // heal's padding of 4 stays possible
        // The padding factor does not drop below 4, so the limit is 1024 * 4 = 4096 although
        // maxoverlap is 1.
        const int healKept = TransformSettings::maxLength();
        QCoreApplication::instance()->setProperty("maxtransformsize", std::numeric_limits<int>::max());
        QCoreApplication::instance()->setProperty("maxoverlap", std::numeric_limits<int>::max());
        const int ceiling = TransformSettings::maxLength();
        // Setting an invalid QVariant removes a dynamic property, which brings the default limit
        // back.
        QCoreApplication::instance()->setProperty("maxtransformsize", QVariant());
        QCoreApplication::instance()->setProperty("maxoverlap", QVariant());
        QCOMPARE(limited, 8192);
        QVERIFY(eightKAccepted);
        QVERIFY(sixteenKRefused);
        QCOMPARE(healKept, 4096);
        QCOMPARE(ceiling, TransformSettings::HardMaxLength);
    }

    // Settings written field by field (as a plug-in's block or a file gives
    // them) never overflow their derived sizes.
    void derivedSizesNeverOverflow_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("zeroPadding");
        QTest::addColumn<int>("length");
        QTest::newRow("usual") << 2048 << 2 << 4096;
        // The ceiling also has to leave room for doubling, since a complex frame takes 2 * length
        // floats and that count is an int too.
        QTest::newRow("hard ceiling") << TransformSettings::HardMaxLength << 1 << TransformSettings::HardMaxLength;
        QTest::newRow("past the ceiling") << TransformSettings::HardMaxLength << 2 << 0;
        QTest::newRow("past int") << 46341 << 46341 << 0;
        // The product would be a harmless-looking 6, so the factors have to be checked as well as
        // the result.
        QTest::newRow("negative times negative") << -2 << -3 << 0;
        QTest::newRow("no padding") << 1024 << 0 << 0;
    }

    void derivedSizesNeverOverflow()
    {
        QFETCH(int, size);
        QFETCH(int, zeroPadding);
        QFETCH(int, length);
        TransformSettings settings;
        settings.size = size;
        settings.zeroPadding = zeroPadding;
        settings.type = 2;
        QCOMPARE(settings.length(), length);
        QCOMPARE(settings.binCount(), length);
        QCOMPARE(settings.frameFloats(), 2 * length);
        settings.type = 1;
        // For a real transform a length of 0 still gives 0 / 2 + 1 = 1 bin, so a bin count above
        // zero does not prove that the settings are usable.
        QCOMPARE(settings.binCount(), length / 2 + 1);
        if (length == 0) {
            Transform copied;
            // Assigning through the base class writes the settings without going through setup and
            // its checks. Copying such an object must still end without a plan.
            static_cast<TransformSettings&>(copied) = settings;
            QVERIFY(!Transform(copied).hasPlan());
        }
    }

    void copiesAreIndependent()
    {
        // Held by pointer so that the original can be destroyed while its copies are still in use.
        auto original = std::make_unique<Transform>(1, 1, 128, 4, 2);
        Transform copy(*original);
        Transform assigned;
        assigned = *original;
        QVERIFY(copy.analysisWindow().data != original->analysisWindow().data);
        // The original is first set up anew and then destroyed, so a copy that still shared its
        // tables or plan would be affected by one or the other.
        original->setup(1, 6, 64, 2, 1);
        original.reset();
        for (const Transform* t : {&copy, &assigned}) {
            QVERIFY(t->hasPlan());
            QCOMPARE(t->size, 128);
            ArrayTemplate<float> input(256);
            std::fill(input.data, input.data + 256, 1.0f);
            ArrayTemplate<Complex> spectrum(129);
            t->forward(input.data, spectrum.data);
            // Bin 0 is the plain sum of the input, 256 ones, and floats hold that value exactly.
            // The 256 floats are 128 * 2, giving 256 / 2 + 1 = 129 bins.
            QCOMPARE(spectrum[0].re, 256.0f);
        }
    }

    void concurrentFramesMatchSerialOnes()
    {
        const Transform t(1, 1, 512, 4, 2);
        const int frames = 64;
        std::vector<std::vector<float>> inputs(frames, std::vector<float>(1024));
        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < 1024; ++i)
                inputs[f][i] = float(std::sin(i * 0.01 * (f + 1)));
        std::vector<std::vector<Complex>> serial(frames, std::vector<Complex>(513));
        std::vector<std::vector<Complex>> parallel(frames, std::vector<Complex>(513));
        for (int f = 0; f < frames; ++f)
            t.forward(inputs[f].data(), serial[f].data());
        QVector<int> indices(frames);
        std::iota(indices.begin(), indices.end(), 0);
        // All threads share the one const Transform, but each frame has its own input and output
        // vector, so forward must not keep working data in the object. blockingMap returns once
        // every frame is done, which makes the comparison below possible.
        QtConcurrent::blockingMap(indices, [&](int f) { t.forward(inputs[f].data(), parallel[f].data()); });
        for (int f = 0; f < frames; ++f)
            QVERIFY(std::memcmp(serial[f].data(), parallel[f].data(), sizeof(Complex) * 513) == 0);
    }
};

// Creates a QCoreApplication without a GUI; the settings test needs that instance to hold its
// properties.
QTEST_GUILESS_MAIN(TestTransform)
#include "tst_transform.moc"
