/*
 * Checks the scaling, range filter and merging of markers at the values where the result tips
 * over. The first two tests take their rows from the _data slot of the same name, and the merge
 * test calls its function directly on small lists. The expected values are written out by hand, so
 * they state the rules independently of the code under test.
 */
#include "project/MarkerTransfer.h"

#include <QtTest>

#include <limits>

// The rules at the edges of marker transfers: rounding at a rate change and
// what an exported range lets through.
class TestMarkerTransfer : public QObject
{
    Q_OBJECT

private slots:
    void scaleRoundsHalvesAwayFromZero_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<qint64>("expected");
        // 44100 * 48000 / 44100 is 48000; rounding has to absorb any error left by the inexact
        // ratio.
        QTest::newRow("44.1 to 48 kHz") << qint64(44100) << 48000.0 / 44100.0 << qint64(48000);
        QTest::newRow("half up") << qint64(3) << 0.5 << qint64(2);
        // -3 * 0.5 is -1.5 and must become -2. Rounding by adding a half and taking the floor
        // would give -1.
        QTest::newRow("negative half down") << qint64(-3) << 0.5 << qint64(-2);
        QTest::newRow("below half") << qint64(7) << 0.3 << qint64(2);
    }

    void scaleRoundsHalvesAwayFromZero()
    {
        QFETCH(qint64, value);
        QFETCH(double, ratio);
        QFETCH(qint64, expected);
        // The value serves as both position and length, so one row checks the rounding of both.
        MarkerList markers{Marker(1, Range{value, value}, "m")};
        MarkerTransfer::scale(markers, ratio);
        QCOMPARE(markers, MarkerList{Marker(1, Range{expected, expected}, "m")});

        SpectralMarkerList spectral{SpectralMarker(double(value), 1000.0, 2.0, -1.0, "s")};
        MarkerTransfer::scale(spectral, ratio);
        // Spectral markers keep fractions: nothing is rounded, and the height of -1 is scaled like
        // the other values.
        QCOMPARE(spectral, SpectralMarkerList{SpectralMarker(double(value) * ratio, 1000.0 * ratio, 2.0 * ratio,
                                                             -1.0 * ratio, "s")});
    }

    void spectralCoverInRange_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("kept");
        // The range is [100, 200).
        QTest::newRow("region inside") << 120.5 << 10.0 << true;
        QTest::newRow("cover ends on the range end") << 190.2 << 9.8 << true;
        // 190.2 + 9.9 is 200.1, which reaches into sample 200, the first one outside the range.
        QTest::newRow("cover one past the end") << 190.2 << 9.9 << false;
        QTest::newRow("starts in the sample before") << 99.5 << 10.0 << false;
        // A point exactly on 150 covers no sample, while one at 150.5 lies within sample 150 and
        // covers it.
        QTest::newRow("point on a sample") << 150.0 << 0.0 << false;
        QTest::newRow("point between samples covers one") << 150.5 << 0.0 << true;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0 << false;
    }

    void spectralCoverInRange()
    {
        QFETCH(double, time);
        QFETCH(double, width);
        QFETCH(bool, kept);
        const SpectralMarkerList passed =
            MarkerTransfer::inRange(SpectralMarkerList{SpectralMarker(time, 10.0, width, 5.0, "s")}, Range{100, 100});
        QCOMPARE(passed.size(), kept ? 1 : 0);
        // Times become relative to the range's start, so 120.5 turns into 20.5. Frequency, width
        // and height stay as they were.
        if (kept)
            QCOMPARE(passed.first(), SpectralMarker(time - 100.0, 10.0, width, 5.0, "s"));
        QVERIFY(MarkerTransfer::inRange(SpectralMarkerList{SpectralMarker(time, 10.0, width, 5.0, "s")}, Range{100, 0})
                    .isEmpty());
    }

    void mergeNumbersAfterTheHighestId()
    {
        MarkerList project;
        // The second marker repeats the first one's id and range and is dropped despite its other
        // text. In an empty project the numbering starts at 0, not at the incoming 9.
        MarkerTransfer::merge(project, {Marker(9, Range{5, 0}, "a"), Marker(9, Range{5, 0}, "b")});
        QCOMPARE(project, MarkerList{Marker(0, Range{5, 0}, "a")});
        // Starts one below the largest id, so that the next number, 2147483647, is the last one
        // that fits.
        project = {Marker(std::numeric_limits<qint32>::max() - 1, Range{1, 0}, "top")};
        MarkerTransfer::merge(project, {Marker(0, Range{2, 0}, "c")});
        QCOMPARE(project.last().id, std::numeric_limits<qint32>::max());
    }
};

QTEST_APPLESS_MAIN(TestMarkerTransfer)
#include "tst_markertransfer.moc"
