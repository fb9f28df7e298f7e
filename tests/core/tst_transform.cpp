#include "core/Transform.h"

#include "pluginapi/ArrayTemplate.h"
#include "tests/support/TestSupport.h"

#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace TestSupport;

namespace {

double magnitude(const Complex& c)
{
    return std::hypot(double(c.re), double(c.im));
}

} // namespace

class TestTransform : public QObject
{
    Q_OBJECT

private slots:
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
        const Transform t(1, windowType, 512, 4, 2);
        double sum = 0.0;
        for (int j = 0; j < 512; ++j)
            sum += t.analysisWindow()[j];
        COMPARE_NEAR(sum, 2.0, 1e-5);
        QCOMPARE(t.windowSpectrum().size, 2048);
        QCOMPARE(t.windowSpectrum()[0], 1.0f);
        QCOMPARE(t.windowSpectrum().scale, 128.0f);
        QCOMPARE(t.cumulativeWindow()[0], 1.0f);
        QCOMPARE(t.cumulativeWindow().scale, 4.0f);
        QVERIFY(t.cumulativeWindow().flag);
        QCOMPARE(t.zeroFrame().size, 1024);
    }

    void hannAnalysisWindowIsHalved()
    {
        const Transform t(1, 3, 8, 2, 1);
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
        const int bin = 100 * zeroPadding; // 100 cycles per frame
        const double amplitude = 0.75;
        ArrayTemplate<float> input(length);
        std::fill(input.data, input.data + length, 0.0f);
        const int offset = (zeroPadding - 1) * n / 2;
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
        ArrayTemplate<float> input(2 * n);
        for (int j = 0; j < n; ++j) { // e^(-i 2 pi 10 j / n): bin -10
            input[2 * j] = float(std::cos(2 * M_PI * 10 * j / n)) * t.analysisWindow()[j];
            input[2 * j + 1] = float(-std::sin(2 * M_PI * 10 * j / n)) * t.analysisWindow()[j];
        }
        ArrayTemplate<Complex> spectrum(n);
        t.forward(input.data, spectrum.data);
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
        std::vector<float> inputBlock(floats + 4), outputBlock(floats + 4);
        std::vector<Complex> spectrumBlock(t.binCount() + 2);
        float* input = inputBlock.data() + alignmentOffset;
        float* output = outputBlock.data() + alignmentOffset;
        Complex* spectrum = spectrumBlock.data() + alignmentOffset / 2;
        for (int i = 0; i < floats; ++i)
            input[i] = float(std::sin(i * 0.37) + 0.25 * std::cos(i * 1.3));
        const std::vector<float> inputCopy(input, input + floats);
        t.forward(input, spectrum);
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
        QVector<float> negativeZeros(8, 0.0f);
        negativeZeros[3] = -0.0f;
        negativeZeros[7] = -0.0f;
        QTest::newRow("negative zeros") << negativeZeros << true;
        QVector<float> withNan(8, 0.0f);
        withNan[5] = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("one NaN") << withNan << false;
        QVector<float> tiny(8, 0.0f);
        tiny[0] = std::numeric_limits<float>::denorm_min();
        QTest::newRow("one denormal") << tiny << false;
        QVector<float> pastEnd(9, 0.0f);
        pastEnd[8] = 1.0f; // only the first N floats count
        QTest::newRow("value past N") << pastEnd << true;
        QVector<float> longFrame(19, -0.0f);
        QTest::newRow("19 negative zeros") << longFrame << true;
        longFrame[18] = std::numeric_limits<float>::quiet_NaN(); // past the last full block of eight
        QTest::newRow("NaN in the tail") << longFrame << false;
    }

    void isSilent()
    {
        QFETCH(QVector<float>, frame);
        QFETCH(bool, silent);
        const Transform t(1, 6, frame.size() == 19 ? 19 : 8, 2, 1);
        QCOMPARE(t.isSilent(frame.constData()), silent);
    }

    void setupWithoutSizeKeepsTables()
    {
        Transform t(1, 3, 64, 4, 2);
        const float before = t.analysisWindow()[16];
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

    void copiesAreIndependent()
    {
        auto original = std::make_unique<Transform>(1, 1, 128, 4, 2);
        Transform copy(*original);
        Transform assigned;
        assigned = *original;
        QVERIFY(copy.analysisWindow().data != original->analysisWindow().data);
        original->setup(1, 6, 64, 2, 1);
        original.reset();
        for (const Transform* t : {&copy, &assigned}) {
            QVERIFY(t->hasPlan());
            QCOMPARE(t->size, 128);
            ArrayTemplate<float> input(256);
            std::fill(input.data, input.data + 256, 1.0f);
            ArrayTemplate<Complex> spectrum(129);
            t->forward(input.data, spectrum.data);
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
        QtConcurrent::blockingMap(indices, [&](int f) { t.forward(inputs[f].data(), parallel[f].data()); });
        for (int f = 0; f < frames; ++f)
            QVERIFY(std::memcmp(serial[f].data(), parallel[f].data(), sizeof(Complex) * 513) == 0);
    }
};

QTEST_GUILESS_MAIN(TestTransform)
#include "tst_transform.moc"
