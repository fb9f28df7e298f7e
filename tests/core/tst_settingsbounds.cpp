/*
 * Checks how SettingsBounds turns a stored setting into a usable number. The table in
 * bounded_data() feeds bounded(), which stores one value under one key through an
 * AppPropertyScope, reads it back twice and counts the warnings. The remaining tests each set
 * several keys at once, for what one value alone can't show: shipped values taken from
 * "defaultsettings", the order of the lowest and highest level, and the rounding done by count().
 * A scope has to outlive the reads that depend on it.
 */
#include "core/SettingsBounds.h"

#include "platform/SystemMemory.h"

#include "tests/support/AppPropertyScope.h"
#include "tests/support/WarningCollector.h"

#include <QtTest>

#include <cmath>

using namespace TestSupport;

// Stored numbers come back inside the bounds of their controls, or as the
// shipped value with one warning.
class TestSettingsBounds : public QObject
{
    Q_OBJECT

private slots:
    // In these rows text, nan and infinities give the shipped value. A finite number out of bounds
    // depends on the key: some move to the nearest bound (gamma 0 becomes 0.25), others return to
    // the shipped value (a high level of 1e308 becomes -18). A new key needs rows for both kinds
    // of input.
    void bounded_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("warned");
        // A default-constructed QVariant is invalid and stands for a setting without a stored
        // value. Falling back is no fault then, so its row expects the shipped value without a
        // warning.
        const QVariant unset;
        QTest::newRow("low unset") << QByteArray("defaultlowdb") << unset << -90.0 << false;
        QTest::newRow("low unclamped") << QByteArray("defaultlowdb") << QVariant("-130") << -130.0 << false;
        QTest::newRow("low nan") << QByteArray("defaultlowdb") << QVariant("nan") << -90.0 << true;
        // Both sides of the range fall back for this key: 0 and -1e300 give -90, not the nearest
        // bound.
        QTest::newRow("low above the highest") << QByteArray("defaultlowdb") << QVariant("0") << -90.0 << true;
        QTest::newRow("low text") << QByteArray("defaultlowdb") << QVariant("quiet") << -90.0 << true;
        QTest::newRow("low far down") << QByteArray("defaultlowdb") << QVariant(-1e300) << -90.0 << true;
        // The lower bound itself belongs to the range: -200 comes back unchanged and without a
        // warning.
        QTest::newRow("low at the bound") << QByteArray("defaultlowdb") << QVariant(-200) << -200.0 << false;
        QTest::newRow("high huge") << QByteArray("defaulthighdb") << QVariant("1e308") << -18.0 << true;
        QTest::newRow("high within") << QByteArray("defaulthighdb") << QVariant("-3") << -3.0 << false;
        QTest::newRow("gamma -inf") << QByteArray("defaultgamma") << QVariant("-inf") << 0.5 << true;
        QTest::newRow("gamma 0 is the flattest") << QByteArray("defaultgamma") << QVariant("0") << 0.25 << true;
        QTest::newRow("gamma within") << QByteArray("defaultgamma") << QVariant("0.25") << 0.25 << false;
        QTest::newRow("sharpness 1e300") << QByteArray("defaultsharpness") << QVariant("1e300") << 1.0 << true;
        QTest::newRow("sharpness within") << QByteArray("defaultsharpness") << QVariant(".5") << 0.5 << false;
        QTest::newRow("waveform share nan") << QByteArray("waveformdisplay") << QVariant("nan") << 0.15 << true;
        QTest::newRow("waveform share negative") << QByteArray("waveformdisplay") << QVariant(-2) << 0.0 << true;
        QTest::newRow("session days text") << QByteArray("maxsessiondays") << QVariant("week") << 7.0 << true;
        QTest::newRow("session days negative") << QByteArray("maxsessiondays") << QVariant(-1) << 0.0 << true;
        QTest::newRow("logs none") << QByteArray("maxlogs") << QVariant("0") << 0.0 << false;
        QTest::newRow("logs nan") << QByteArray("maxlogs") << QVariant("nan") << 20.0 << true;
        // 1e300 doesn't fit an integer, and converting such a double to one is undefined in C++,
        // so the bound has to be applied while the value is still a double.
        QTest::newRow("logs huge") << QByteArray("maxlogs") << QVariant("1e300") << 30.0 << true;
        QTest::newRow("recent none") << QByteArray("maxrecentprojects") << QVariant(0) << 1.0 << true;
        QTest::newRow("recent inf") << QByteArray("maxrecentprojects") << QVariant("inf") << 8.0 << true;
        QTest::newRow("history within") << QByteArray("maxhistory") << QVariant("100") << 100.0 << false;
        QTest::newRow("history negative") << QByteArray("maxhistory") << QVariant(-3) << 5.0 << true;
        QTest::newRow("history huge") << QByteArray("maxhistory") << QVariant("3e9") << 100.0 << true;
        QTest::newRow("limit within") << QByteArray("wysiwyglimit") << QVariant("3500000") << 3.5e6 << false;
        QTest::newRow("limit -inf") << QByteArray("wysiwyglimit") << QVariant("-inf") << 2e6 << true;
        QTest::newRow("limit huge") << QByteArray("wysiwyglimit") << QVariant(1e20) << 1e7 << true;
        // A rate must fit the 32-bit rate of a project file; a limit above
        // that means the largest rate, a proposed rate above it is wrong.
        const double topRate = 2147483647.0;
        QTest::newRow("rate limit at the top") << QByteArray("maxsamplerate") << QVariant("2147483647") << topRate
                                               << false;
        QTest::newRow("rate limit above 32 bits") << QByteArray("maxsamplerate") << QVariant("5e9") << topRate << true;
        QTest::newRow("rate limit 1e300") << QByteArray("maxsamplerate") << QVariant("1e300") << topRate << true;
        // The two sides differ for this key: too large a limit becomes the top rate, while 0 gives
        // the shipped 192000.
        QTest::newRow("rate limit 0") << QByteArray("maxsamplerate") << QVariant(0) << 192000.0 << true;
        QTest::newRow("rate limit inf") << QByteArray("maxsamplerate") << QVariant("inf") << 192000.0 << true;
        QTest::newRow("new rate nan") << QByteArray("defaultsamplerate") << QVariant("nan") << 48000.0 << true;
        QTest::newRow("new rate negative") << QByteArray("defaultsamplerate") << QVariant(-44100) << 48000.0 << true;
        // The row sets only this key. A rate far above the 192000 that "maxsamplerate" falls back
        // to is still accepted, so this lookup doesn't cap a new rate by that limit.
        QTest::newRow("new rate at the top") << QByteArray("defaultsamplerate") << QVariant(topRate) << topRate
                                             << false;
        // 3e9 would fit an unsigned 32-bit number but not a signed one, whose largest value is
        // 2147483647.
        QTest::newRow("new rate above 32 bits") << QByteArray("defaultsamplerate") << QVariant("3e9") << 48000.0
                                                << true;
        QTest::newRow("new rate 1e300") << QByteArray("defaultsamplerate") << QVariant("1e300") << 48000.0 << true;
        QTest::newRow("channel limit huge") << QByteArray("maxchannels") << QVariant("1e300") << 64.0 << true;
        QTest::newRow("channel limit text") << QByteArray("maxchannels") << QVariant("many") << 12.0 << true;
        QTest::newRow("new channels 0") << QByteArray("defaultchannels") << QVariant(0) << 1.0 << true;
        QTest::newRow("new channels within") << QByteArray("defaultchannels") << QVariant("2") << 2.0 << false;
        QTest::newRow("new length -inf") << QByteArray("defaultprojectsizems") << QVariant("-inf") << 10000.0 << true;
        QTest::newRow("new length negative") << QByteArray("defaultprojectsizems") << QVariant(-5) << 0.0 << true;
        QTest::newRow("new length huge") << QByteArray("defaultprojectsizems") << QVariant(1e15) << 1e7 << true;
        QTest::newRow("buffer none") << QByteArray("maxbuffersizemb") << QVariant("0") << 0.0 << false;
        // 0 is a valid size, so -1 isn't moved to that nearest bound, which would mean no buffer;
        // it gives the shipped 300.
        QTest::newRow("buffer negative") << QByteArray("maxbuffersizemb") << QVariant(-1) << 300.0 << true;
        QTest::newRow("buffer text") << QByteArray("maxbuffersizemb") << QVariant("big") << 300.0 << true;
        // A buffer never caches more than the machine holds: a larger limit
        // means all of it.
        const double memoryMb = std::floor(double(physicalMemoryBytes()) / double(1 << 20));
        // Expects a machine with at least 1024 MB, as a smaller one would lower the limit. The
        // memory is rounded down to whole megabytes: 8500000000 bytes are 8106.2 MB and count as
        // 8106.
        QTest::newRow("buffer within the memory") << QByteArray("maxbuffersizemb") << QVariant("1024") << 1024.0
                                                  << false;
        QTest::newRow("buffer the memory") << QByteArray("maxbuffersizemb") << QVariant(memoryMb) << memoryMb
                                           << false;
        QTest::newRow("buffer at the type's top")
            << QByteArray("maxbuffersizemb") << QVariant("2147483647") << memoryMb << true;
        QTest::newRow("buffer huge") << QByteArray("maxbuffersizemb") << QVariant("1e12") << memoryMb << true;
        QTest::newRow("scrub tail negative") << QByteArray("previousnewpositionms") << QVariant(-50) << 0.0 << true;
        QTest::newRow("scrub tail huge") << QByteArray("previousnewpositionms") << QVariant("9e18") << 3.6e6 << true;
        QTest::newRow("scrub tail nan") << QByteArray("previousnewpositionms") << QVariant("nan") << 200.0 << true;
    }

    // Reads twice under one collector, so a bad value has to give the same number both times but
    // warn only on the first read.
    void bounded()
    {
        QFETCH(QByteArray, key);
        QFETCH(QVariant, stored);
        QFETCH(double, expected);
        QFETCH(bool, warned);
        const AppPropertyScope scope{{key.constData(), stored}};
        double first = 0.0;
        double second = 0.0;
        {
            // The inner block ends the collector before the comparisons. The static warnings() is
            // read after that, so the list has to outlast the object.
            const WarningCollector collector;
            first = SettingsBounds::number(key.constData());
            second = SettingsBounds::number(key.constData());
        }
        // QCOMPARE allows doubles a tiny relative difference, about 1 in 10^12. That still tells
        // 2147483647 from 2147483646, and an expected 0 has to match exactly.
        QCOMPARE(first, expected);
        QCOMPARE(second, expected);
        QCOMPARE(WarningCollector::warnings().size(), warned ? 1 : 0);
    }

    // The edition's shipped value stands in when it is within the bounds.
    void shippedFromTheDefaults()
    {
        // Both stored values are infinite, which forces the fallback. -72 is usable and replaces
        // the built-in -90; "x" is no number, so gamma goes on to the built-in 0.5.
        const QVariantHash defaults{{"defaultlowdb", -72.0}, {"defaultgamma", "x"}};
        const AppPropertyScope scope{
            {"defaultsettings", defaults}, {"defaultlowdb", "inf"}, {"defaultgamma", "inf"}};
        // Has to come before the read that warns. Qt Test also fails the test if the announced
        // message never arrives, so this line checks the warning as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("defaultlowdb.*-72"));
        QCOMPARE(SettingsBounds::number("defaultlowdb"), -72.0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("defaultgamma.*0.5"));
        QCOMPARE(SettingsBounds::number("defaultgamma"), 0.5);
    }

    // A top that is not above the bottom would leave no amplitude range.
    // Either value may be in range on its own: one warning names the pair
    // with the values read, and both ends take their shipped values.
    void highestAboveLowest()
    {
        const AppPropertyScope scope{{"defaultlowdb", -10.0}, {"defaulthighdb", "-18"}};
        {
            const WarningCollector collector;
            // -18 is both the stored and the shipped highest level, so only the next comparison,
            // -90 instead of -10, shows that the pair was replaced.
            QCOMPARE(SettingsBounds::number("defaulthighdb"), -18.0);
            QCOMPARE(SettingsBounds::number("defaultlowdb"), -90.0);
        }
        QCOMPARE(WarningCollector::warnings(),
                 QStringList{"settings \"defaultlowdb\" = -10 and \"defaulthighdb\" = -18 are out of order: the "
                             "lowest level must be below the highest; using -90 and -18"});
        // A key without bounds has to be reported as such.
        QVERIFY(!SettingsBounds::isBounded("maxtexsize"));
    }

    // The counts are whole: a fraction rounds as the field rounds it.
    void countsRound()
    {
        // 7.6 has to give 8, which truncation would miss; 2.4 has to give 2, which rounding up
        // would miss.
        const AppPropertyScope scope{{"maxhistory", "7.6"}, {"maxlogs", "2.4"}};
        QCOMPARE(SettingsBounds::count("maxhistory"), 8);
        QCOMPARE(SettingsBounds::count("maxlogs"), 2);
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is declared in a source
// file, not a header.
QTEST_MAIN(TestSettingsBounds)
#include "tst_settingsbounds.moc"
