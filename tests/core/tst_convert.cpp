/*
 * Exercises Convert, which turns sample positions, frequencies and powers into text and back,
 * warps frequencies onto a display scale and places ruler ticks. The fixture owns one sampling
 * format and one set of transform settings, and the converters it hands out keep pointing at both,
 * so a test can alter a field and see an existing converter react. Qt Test runs each private slot
 * as a test, with rows from the slot of the same name ending in _data. The expected numbers follow
 * from 48000 samples per second, a top frequency of 24000 Hz, a hop of 256 samples and a padded
 * transform of 4096.
 */
#include "core/Convert.h"

#include "pluginapi/SamplingFormat.h"
#include "tests/support/TestSupport.h"
#include "core/TransformSettings.h"

#include <QtTest>

#include <cmath>

using namespace TestSupport;

namespace {

// The pixel rows depend on these three values: the hop is 2048 / 8 = 256 samples and the padded
// transform is 2048 * 2 = 4096 samples. Changing one means recomputing those rows.
TransformSettings defaultTransform()
{
    TransformSettings t;
    t.size = 2048;
    t.overlap = 8;
    t.zeroPadding = 2;
    return t;
}

} // namespace

class TestConvert : public QObject
{
    Q_OBJECT

    SamplingFormat m_format = stereo();
    TransformSettings m_transform = defaultTransform();

    // Being private but not a slot, this is not run as a test. The result holds the addresses of
    // the two members, so it must not outlive the fixture.
    Convert converter(int timeUnit = Convert::TimeSamples, int freqUnit = Convert::FreqHertz,
                      int freqScale = Convert::ScaleLinear, int powerUnit = Convert::PowerNormalized)
    {
        // The constructor takes the power unit before the frequency unit and scale, unlike the
        // parameters above. All are plain ints, so a swapped pair would compile without complaint.
        return Convert(&m_format, &m_transform, timeUnit, powerUnit, freqUnit, freqScale, Convert::FilteringRaw);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so a test may
    // spoil the format or the settings without restoring them. The custom unit is static in
    // Convert and is therefore set here too.
    void init()
    {
        m_format = stereo();
        m_transform = defaultTransform();
        // One custom unit lasts 1/30 second, which is 1600 samples at 48000 per second.
        Convert::setCustomUnit(QStringLiteral("frm"), 1.0 / 30.0);
    }

    void wordsAndNames()
    {
        // Upper-casing the name first shows that reading a time unit ignores case.
        for (int u = 0; u <= 4; ++u)
            QCOMPARE(Convert::timeUnitFromText(Convert::timeUnitName(u).toUpper()), u);
        for (int u = 0; u <= 2; ++u)
            QCOMPARE(Convert::powerUnitFromText(Convert::powerUnitName(u)), u);
        for (int u = 0; u <= 4; ++u)
            QCOMPARE(Convert::freqUnitFromText(Convert::freqUnitName(u)), u);
        for (int s = 0; s <= 4; ++s)
            QCOMPARE(Convert::freqScaleFromText(Convert::freqScaleName(s)), s);
        for (int f = 0; f <= 2; ++f)
            QCOMPARE(Convert::filteringFromText(Convert::filteringName(f)), f);
        // A second word for the normalized unit, which the loop over the unit's own name does not
        // reach.
        QCOMPARE(Convert::powerUnitFromText(QStringLiteral("Value")), int(Convert::PowerNormalized));
        // Unknown words and numbers out of range fall back to the linear scale instead of failing.
        QCOMPARE(Convert::freqScaleFromText(QStringLiteral("nonsense")), int(Convert::ScaleLinear));
        QCOMPARE(Convert::freqScaleName(9), QStringLiteral("Linear"));
        QCOMPARE(Convert::freqScaleName(4), QStringLiteral("MIDI-logarithmic"));
        QCOMPARE(Convert::timeUnitSuffix(Convert::TimeCustom), QStringLiteral("frm"));
        const Convert c = converter();
        QCOMPARE(c.freqUnitSuffix(Convert::FreqNormalized), QStringLiteral("norm"));
        // The converter was built before this change, so the new suffix below proves that it reads
        // the format through its pointer at each call.
        m_format.channelsType = SamplingFormat::Ecg;
        QCOMPARE(c.freqUnitSuffix(Convert::FreqNormalized), QStringLiteral("mV"));
        QCOMPARE(c.freqUnitSuffix(Convert::FreqNotes), QString(QChar(0x266A)) + QLatin1Char(' '));
    }

    void warpEndpointsAndRoundTrip_data()
    {
        QTest::addColumn<int>("scale");
        for (int s = 0; s <= 4; ++s)
            QTest::newRow(qPrintable(Convert::freqScaleName(s))) << s;
    }

    void warpEndpointsAndRoundTrip()
    {
        QFETCH(int, scale);
        const Convert c = converter(Convert::TimeSamples, Convert::FreqHertz, scale);
        // Every scale is stretched so that half the sample rate maps to itself, which keeps the
        // top of the display in place whichever scale is chosen.
        COMPARE_NEAR(c.warpFrequency(24000), 24000, 1e-9);
        // QCOMPARE on doubles uses a relative tolerance, so against 0.0 it accepts nothing but
        // zero.
        QCOMPARE(c.warpFrequency(0), 0.0);
        for (double f : {5.0, 16.0, 100.0, 440.0, 1000.0, 12345.0, -440.0}) {
            // The warp is an odd function: negative frequencies mirror the positive ones. The list
            // includes -440 so that the round trip also starts from a negative value.
            COMPARE_NEAR(c.warpFrequency(-f), -c.warpFrequency(f), 1e-9);
            // The tolerance grows with the frequency, for instance 0.00044 at 440 Hz, since the
            // logarithmic scales lose precision in proportion to the value.
            COMPARE_NEAR(c.unwarpFrequency(c.warpFrequency(f)), f, 1e-6 * std::fabs(f));
        }
    }

    void warpValues()
    {
        // By the usual mel formula, 2595 * log10(1 + f / 700), 1000 Hz is about 1000 mel and 24000
        // Hz about 4016. Stretching so that the top stays fixed gives 24000 * 1000 / 4016, about
        // 5976.
        COMPARE_NEAR(converter(0, 0, Convert::ScaleMel).warpFrequency(1000), 5975.98, 0.01);
        const Convert midi = converter(0, 0, Convert::ScaleMidiLog);
        COMPARE_NEAR(midi.unwarpFrequency(midi.warpFrequency(-440)), -440, 1e-9);
        // Note 69 is A4 at 440 Hz and an octave is 12 notes, so 16.35 Hz, nearly five octaves
        // lower, lands just under 12.
        COMPARE_NEAR(Convert::midiLog(440), 69, 1e-12);
        COMPARE_NEAR(Convert::midiLog(16.35), 11.998308205, 1e-6);
        // The Bark value is 6 * asinh(f / 600), so 600 Hz makes the argument exactly 1.
        COMPARE_NEAR(Convert::bark(600), 6 * std::asinh(1.0), 1e-9);
        // With no sample rate there is no top frequency to scale by. Both directions must then
        // give 0, not a NaN or an infinity.
        m_format.sampleRate = 0;
        QCOMPARE(midi.warpFrequency(440), 0.0);
        QCOMPARE(midi.unwarpFrequency(440), 0.0);
    }

    void timeText_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("samples");
        QTest::addColumn<QString>("text");
        QTest::newRow("samples rounds half up") << 0 << 2.5 << "3";
        // 90000 / 48000 = 1.875 seconds.
        QTest::newRow("decimal") << 1 << 90000.0 << "00:00:01.875";
        QTest::newRow("decimal negative") << 1 << -48000.0 << "-00:00:01.000";
        // The extra 48 samples are one millisecond. Hours must run on past 24 instead of wrapping
        // to a new day.
        QTest::newRow("decimal past a day") << 1 << 48000.0 * 3600 * 25 + 48 << "25:00:00.001";
        QTest::newRow("decimal a week") << 1 << 48000.0 * 3600 * 168 << "168:00:00.000";
        QTest::newRow("seconds") << 2 << 48000.0 << "1.000";
        // 1024 samples / 256 per hop = 4 pixels.
        QTest::newRow("pixels") << 3 << 1024.0 << "4";
        QTest::newRow("custom frames") << 4 << 48000.0 << "30";
    }

    void timeText()
    {
        QFETCH(int, unit);
        QFETCH(double, samples);
        QFETCH(QString, text);
        QCOMPARE(converter(unit).timeText(samples), text);
    }

    // Unreadable text still yields a value, namely 0. This differs from the rows of
    // timeFromTextOutOfReach, where the result is empty.
    void timeFromText_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("samples");
        // Larger than 32 bits can hold, so a parse through int would fail here.
        QTest::newRow("samples") << 0 << "5000000000" << qint64(5000000000LL);
        QTest::newRow("samples unreadable") << 0 << "abc" << qint64(0);
        // 62.5 seconds * 48000 = 3000000 samples.
        QTest::newRow("clock minutes") << 1 << "1:02.5" << qint64(3000000);
        // The sign belongs to the whole time. Taken from the minutes alone it would be lost,
        // because -0 equals 0.
        QTest::newRow("clock negative") << 1 << "-0:01" << qint64(-48000);
        QTest::newRow("clock seconds only") << 1 << "90" << qint64(4320000);
        QTest::newRow("clock hours") << 1 << "30:00:00" << qint64(48000LL * 3600 * 30);
        QTest::newRow("seconds") << 2 << "1.5" << qint64(72000);
        QTest::newRow("pixels") << 3 << "3" << qint64(768);
        QTest::newRow("custom") << 4 << "30" << qint64(48000);
        QTest::newRow("samples fraction is unreadable") << 0 << "1.5" << qint64(0);
        QTest::newRow("pixels unreadable") << 3 << "x" << qint64(0);
        // The limit is 2^53, up to which a double holds every whole number exactly. The limit
        // itself is still accepted, on both sides of zero.
        QTest::newRow("samples at the limit") << 0 << "9007199254740992" << Convert::MaxTextSamples;
        QTest::newRow("samples at the negative limit") << 0 << "-9007199254740992" << -Convert::MaxTextSamples;
        // 35184372088832 is 2^45, and times the hop of 2^8 it gives exactly 2^53.
        QTest::newRow("pixels at the limit") << 3 << "35184372088832" << Convert::MaxTextSamples;
    }

    void timeFromText()
    {
        QFETCH(int, unit);
        QFETCH(QString, text);
        QFETCH(qint64, samples);
        const std::optional<qint64> parsed = converter(unit).timeFromText(text);
        QVERIFY(parsed);
        QCOMPARE(*parsed, samples);
    }

    // Text that reads as a number but as no position gives no value, never
    // a wrapped or saturated position.
    void timeFromTextOutOfReach_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        // These words are read as numbers, so they must give no value, while a word such as "abc"
        // gives 0.
        const QStringList bad{"nan", "inf", "-inf", "1e300", "-1e300"};
        for (int unit = 0; unit <= 4; ++unit) {
            for (const QString& text : bad)
                QTest::newRow(qPrintable(Convert::timeUnitName(unit) + " " + text)) << unit << text;
        }
        // This is 2^53 + 1, which a double rounds back to 2^53. Parsed as a double it would
        // wrongly pass as the limit.
        QTest::newRow("samples past the limit") << 0 << "9007199254740993";
        QTest::newRow("samples past 64 bits") << 0 << "99999999999999999999";
        // The lowest 64-bit integer has no positive counterpart, so a range check that negates it
        // or takes its absolute value would overflow.
        QTest::newRow("samples most negative") << 0 << "-9223372036854775808";
        QTest::newRow("clock hours") << 1 << "1e12:00:00";
        QTest::newRow("clock nan minutes") << 1 << "nan:00";
        QTest::newRow("clock inf hours") << 1 << "inf:00:00";
        // 1e12 seconds * 48000 = 4.8e16 samples, past the limit of about 9e15.
        QTest::newRow("seconds past the limit") << 2 << "1e12";
        QTest::newRow("pixels past the limit") << 3 << "35184372088833";
        // Times 256 this wraps to -256 in 64 bits, which looks like a valid position. The range
        // must therefore be checked before multiplying.
        QTest::newRow("pixels overflowing the hop") << 3 << "9223372036854775807";
        // This is -2^55, and times 256 it is exactly -2^63: the product fits in 64 bits but lies
        // far past the limit.
        QTest::newRow("pixels overflowing negative") << 3 << "-36028797018963968";
        QTest::newRow("custom past the limit") << 4 << "1e13";
    }

    void timeFromTextOutOfReach()
    {
        QFETCH(int, unit);
        QFETCH(QString, text);
        QVERIFY(!converter(unit).timeFromText(text));
    }

    // A sample rate of 0 disables all units, even those that need no rate: "12" in samples gives
    // 0, not 12. Parsing gives 0, text is empty and rulers have no ticks.
    void unusableFormatGivesNothing()
    {
        m_format.sampleRate = 0;
        for (int unit = 0; unit <= 4; ++unit) {
            QCOMPARE(converter(unit).timeFromText(QStringLiteral("12")), std::optional<qint64>(0));
            QVERIFY(converter(unit).timeText(100).isEmpty());
            QCOMPARE(converter(0, unit).freqFromText(QStringLiteral("A4")), 0.0);
            QVERIFY(converter(0, unit).freqText(440).isEmpty());
        }
        QVERIFY(converter().timeTicks({0, 0, 1000, 1000}, 100, 10).isEmpty());
        QVERIFY(converter().freqTicks({0, 0, 1000, 1000}, 100, 10).isEmpty());
        m_format = stereo();
        // A transform size of 0 counts as unusable too, although the default unit here is samples.
        m_transform.size = 0;
        QVERIFY(converter().timeText(100).isEmpty());
    }

    void freqText_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("hz");
        QTest::addColumn<QString>("text");
        QTest::newRow("hertz whole") << 0 << 1000.0 << "1000";
        QTest::newRow("hertz decimal") << 0 << 1234.56 << "1234.6";
        QTest::newRow("pixels") << 1 << 1000.0 << "85"; // 4096 * 1000 / 48000 = 85.33
        QTest::newRow("octaves") << 2 << 500.0 << "500";
        QTest::newRow("notes") << 3 << 440.0 << "A 4";
        // Normalized means relative to half the sample rate: 12000 / 24000 = 0.5.
        QTest::newRow("normalized") << 4 << 12000.0 << "0.500";
    }

    void freqText()
    {
        QFETCH(int, unit);
        QFETCH(double, hz);
        QFETCH(QString, text);
        const Convert c = converter(0, unit);
        QCOMPARE(c.freqText(hz), text);
        // Pixels are left out because rounding loses too much: "85" stands for 85 * 48000 / 4096,
        // about 996 Hz rather than 1000. The tolerance of 0.1 covers "1234.6" against 1234.56.
        if (unit != 1 && unit != 3)
            COMPARE_NEAR(c.freqFromText(text), hz, 0.1);
    }

    void powerText_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("decibel zero") << 0 << 0.0 << "-inf";
        // 20 * log10(0.5) is about -6.02. The next row gives the same text because the level uses
        // the magnitude and drops the sign.
        QTest::newRow("decibel half") << 0 << 0.5 << "-6";
        QTest::newRow("decibel negative") << 0 << -0.5 << "-6";
        QTest::newRow("percents") << 1 << 0.5 << "50";
        QTest::newRow("normalized") << 2 << 0.5 << "0.50";
    }

    void powerText()
    {
        QFETCH(int, unit);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(converter(0, 0, 0, unit).powerText(value), text);
    }

    void noteText_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<QString>("text");
        QTest::newRow("A4") << 440.0 << "A 4";
        QTest::newRow("A#4 rounds up") << 466.16 << "A#4";
        QTest::newRow("below 16 Hz") << 15.99 << "";
        QTest::newRow("negative") << -440.0 << "-A 4";
        // 16 Hz is about 11.62 as a note number and rounds to 12, which is C 0. Anything lower
        // gives no text.
        QTest::newRow("16 Hz is C0") << 16.0 << "C 0";
        // About a quarter of a semitone below C 7. The octave must be taken after rounding, or
        // this would read "C 6".
        QTest::newRow("B rounds to next C") << 2093.0 * 0.985 << "C 7";
        // What a typed note far above the audible range parses to.
        QTest::newRow("infinite") << Convert::noteFromText(QStringLiteral("C99999")) << "";
        QTest::newRow("negative infinite") << -std::numeric_limits<double>::infinity() << "";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
    }

    void noteText()
    {
        QFETCH(double, hz);
        QFETCH(QString, text);
        QCOMPARE(Convert::noteText(hz), text);
    }

    void noteFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("hz");
        QTest::newRow("A4") << "A4" << 440.0;
        QTest::newRow("blanks") << " A 4 " << 440.0;
        QTest::newRow("lower case") << "a4" << 0.0;
        QTest::newRow("no octave") << "A" << 0.0;
        QTest::newRow("negative") << "-A4" << -440.0;
        QTest::newRow("sharp") << "A#4" << 466.1638;
        // Fifty cents are half a semitone: 523.25 * 2^(50 / 1200) = 538.58.
        QTest::newRow("cents") << "C5+50" << 538.58;
        QTest::newRow("unknown letter") << "H4" << 0.0;
    }

    void noteFromText()
    {
        QFETCH(QString, text);
        QFETCH(double, hz);
        COMPARE_NEAR(Convert::noteFromText(text), hz, 0.01);
    }

    void timeTickSteps_data()
    {
        QTest::addColumn<int>("minimumDistance");
        QTest::addColumn<double>("step");
        // 1000 pixels over 48000 samples: one millisecond (48 samples) is 1 px.
        QTest::newRow("1 px") << 1 << 48.0;
        QTest::newRow("2 px") << 2 << 96.0;
        // Three pixels are 3 ms, and steps follow the series 1, 2, 5, 10, so the next step is 5 ms
        // or 240 samples.
        QTest::newRow("3 px") << 3 << 240.0;
        QTest::newRow("8 px") << 8 << 480.0;
        QTest::newRow("15 px") << 15 << 960.0;
        QTest::newRow("40 px") << 40 << 2400.0;
    }

    void timeTickSteps()
    {
        QFETCH(int, minimumDistance);
        QFETCH(double, step);
        const QList<double> ticks = converter(Convert::TimeSeconds).timeTicks({100, 0, 48000, 0}, 1000, minimumDistance);
        QVERIFY(ticks.size() >= 2);
        QCOMPARE(ticks[1] - ticks[0], step);
        // Ticks sit on multiples of the step, not at offsets from the start. With a step of 48 the
        // first is ceil(100 / 48) * 48 = 144.
        QCOMPARE(ticks.first(), std::ceil(100 / step) * step);
        QVERIFY(ticks.last() <= 48100);
        // Together with the check above, this shows that the last tick is the final multiple
        // inside the span, with none missing at the end.
        QVERIFY(ticks.last() + step > 48100);
    }

    // Positions beyond 32 bits must keep their exact value. The span has 10 samples per pixel, so
    // a distance of 100 pixels asks for steps of 1000.
    void timeTicksFarPastTwoBillionSamples()
    {
        const double start = 5e9;
        const QList<double> ticks = converter(Convert::TimeSamples).timeTicks({start, 0, 10000, 0}, 1000, 100);
        QCOMPARE(ticks.size(), 11); // steps of 1000 samples, both ends included
        QCOMPARE(ticks.first(), start);
        QCOMPARE(ticks.last(), start + 10000);
        const QList<double> hops = converter(Convert::TimePixels).timeTicks({start, 0, 10000, 0}, 1000, 100);
        QVERIFY(!hops.isEmpty());
        QVERIFY(hops.first() >= start);
    }

    // Far from 0 a step no longer changes a double: ticks come from their
    // index, stay inside the span, never repeat and end.
    void timeTicksNearTheEndsOfTheRange_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("length");
        for (int unit = 0; unit <= 4; ++unit) {
            const QString name = Convert::timeUnitName(unit);
            // Neighbouring doubles are 1024 apart here, so the whole span holds two of them, and
            // adding a small step to a position would leave it unchanged forever.
            QTest::newRow(qPrintable(name + " at 9e18")) << unit << 9e18 << 1000.0;
            QTest::newRow(qPrintable(name + " at -9e18")) << unit << -9e18 << 1000.0;
            QTest::newRow(qPrintable(name + " across 9e18")) << unit << 9e18 - 1e7 << 1e7 + 2.0e5;
        }
    }

    void timeTicksNearTheEndsOfTheRange()
    {
        QFETCH(int, unit);
        QFETCH(double, start);
        QFETCH(double, length);
        const int width = 1000;
        const int distance = 10;
        const QList<double> ticks = converter(unit).timeTicks({start, 0, length, 0}, width, distance);
        // 1000 / 10 makes 100 gaps, hence 101 ticks with both ends; the bound leaves room for one
        // more.
        QVERIFY(ticks.size() <= width / distance + 2);
        for (int i = 0; i < ticks.size(); ++i) {
            QVERIFY(ticks[i] >= start && ticks[i] <= start + length);
            if (i > 0)
                QVERIFY(ticks[i] > ticks[i - 1]);
        }
        const QList<double> levels =
            converter(0, 0, 0, Convert::PowerPercents).powerTicks({start, start + length}, width, distance);
        QVERIFY(levels.size() <= width / distance + 2);
    }

    // A negative length, no pixels, no minimum distance and a reversed power range each give an
    // empty ruler.
    void degenerateTickAreas()
    {
        QVERIFY(converter().timeTicks({0, 0, -100, 100}, 100, 10).isEmpty());
        QVERIFY(converter().timeTicks({0, 0, 100, 0}, 0, 10).isEmpty());
        QVERIFY(converter().timeTicks({0, 0, 100, 0}, 100, 0).isEmpty());
        QVERIFY(converter(0, 0, 0, Convert::PowerPercents).powerTicks({1, -1}, 100, 10).isEmpty());
    }

    void decibelPowerTicks()
    {
        const QList<double> ticks = converter(0, 0, 0, Convert::PowerDecibel).powerTicks({-1, 1}, 100000, 5);
        QVERIFY(!ticks.isEmpty());
        QCOMPARE(ticks.last(), 0.0);
        // Levels come in pairs of plus and minus, followed by a single 0 at the end, so the count
        // is odd.
        QCOMPARE(ticks.size() % 2, 1);
        COMPARE_NEAR(ticks[0], 1.0 / 1024, 1e-15);
        for (int i = 0; i + 1 < ticks.size(); i += 2) {
            QCOMPARE(ticks[i + 1], -ticks[i]);
            // Successive levels differ by a factor of the square root of 2, about 3 dB.
            if (i >= 2)
                COMPARE_NEAR(ticks[i] / ticks[i - 2], std::sqrt(2.0), 1e-12);
        }
        // Counting back from the closing 0 and the last negative level, this is the largest
        // positive one. It stays below full scale.
        QVERIFY(ticks[ticks.size() - 3] < 1.0);
    }

    void percentPowerTicks()
    {
        const QList<double> ticks = converter(0, 0, 0, Convert::PowerPercents).powerTicks({0, 1}, 100, 10);
        QCOMPARE(ticks.size(), 11);
        COMPARE_NEAR(ticks[1] - ticks[0], 0.1, 1e-12);
    }

    void freqTicksKeepTheirDistance_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("scale");
        for (int u = 0; u <= 4; ++u) {
            QTest::newRow(qPrintable(Convert::freqUnitName(u) + " linear")) << u << 0;
            QTest::newRow(qPrintable(Convert::freqUnitName(u) + " mel")) << u << 1;
        }
    }

    void freqTicksKeepTheirDistance()
    {
        QFETCH(int, unit);
        QFETCH(int, scale);
        const Convert c = converter(0, unit, scale);
        const int height = 600;
        const int distance = 30;
        const auto ticks = c.freqTicks({0, 0, 48000, 24000}, height, distance);
        // Pixels per unit of warped frequency: 600 / 24000 = 0.025, so 30 pixels are 1200 units on
        // any scale.
        const double pixels = height / c.warpFrequency(24000);
        int inside = 0;
        for (int i = 0; i < ticks.size(); ++i) {
            QCOMPARE(ticks[i].second, c.warpFrequency(ticks[i].first));
            // Ticks may lie outside the visible span, so only those within it count towards the
            // limits below.
            if (ticks[i].first >= 0 && ticks[i].first <= 24000)
                ++inside;
            // Each tick is compared with all earlier ones, not just its neighbour, because the
            // list need not be sorted.
            for (int j = 0; j < i; ++j)
                QVERIFY(std::fabs(ticks[i].second - ticks[j].second) * pixels >= distance);
        }
        QVERIFY2(inside >= 5, qPrintable(QString::number(inside)));
        QVERIFY(inside <= height / distance + 1);
    }

    // Rulers fed an absurd span return, with no more ticks than fit.
    void ticksOverAbsurdSpans_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("length");
        QTest::newRow("both ends huge") << -1e300 << 2e300;
        QTest::newRow("huge top") << 0.0 << 1e300;
        // The 24000 is lost when added to 1e300, so this span really ends at 0.
        QTest::newRow("huge bottom") << -1e300 << 1e300 + 24000.0;
        QTest::newRow("far from zero") << 1e200 << 1e190;
        // The product overflows to infinity.
        QTest::newRow("past a double") << 0.0 << 1e308 * 10.0;
        QTest::newRow("not a number") << std::nan("") << 100.0;
    }

    void ticksOverAbsurdSpans()
    {
        QFETCH(double, start);
        QFETCH(double, length);
        const int height = 600;
        const int distance = 20;
        for (int unit = 0; unit <= 4; ++unit) {
            for (int scale = 0; scale <= 4; ++scale) {
                const auto ticks = converter(unit, unit, scale).freqTicks({0, start, 1000, length}, height, distance);
                // A looser bound than for time ticks, at most one tick per pixel, against 600 / 20
                // + 2 = 32 below.
                QVERIFY(ticks.size() <= height);
            }
            const QList<double> times = converter(unit).timeTicks({start, 0, length, 0}, height, distance);
            QVERIFY(times.size() <= height / distance + 2);
        }
        for (int unit = 0; unit <= 2; ++unit) {
            const Convert c = converter(0, 0, 0, unit);
            QVERIFY(c.powerTicks({start, start + length}, height, distance).size() <= height);
        }
    }

    void hertzTicksOnLinearScale()
    {
        const auto ticks = converter().freqTicks({0, 0, 1, 24000}, 240, 20);
        QList<double> inside;
        for (const auto& tick : ticks)
            if (tick.first >= 0 && tick.first <= 24000)
                inside.append(tick.first);
        // Sorting is needed before first() can stand for the lowest tick, as ticks are not
        // promised in ascending order.
        std::sort(inside.begin(), inside.end());
        // 1 px per 100 Hz: the decade of 10 kHz fits, thousands fit where 20 px remain.
        QCOMPARE(inside.first(), 0.0);
        QVERIFY(inside.contains(10000.0));
        QVERIFY(inside.contains(20000.0));
        // 2000 Hz lies exactly 20 pixels from 0, so a tick at precisely the minimum distance must
        // be kept.
        QVERIFY(inside.contains(2000.0));
    }
};

// The class is defined in a source file, so the moc output has to be included after it; otherwise
// its meta-object would be missing at link time.
QTEST_MAIN(TestConvert)
#include "tst_convert.moc"
