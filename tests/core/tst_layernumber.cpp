/*
 * Checks nextLayerNumber(), which searches a Project for names made of a prefix and a number and
 * returns the highest number plus one, or 1 if none counts. One data-driven test covers flat lists
 * of names, and two more cover nested groups and a prefix given by the caller. Each run builds its
 * own small tree from the fixture helpers.
 */
#include "core/LayerNumber.h"

#include "bench/support/LayerFixtures.h"

#include <QtTest>

#include <limits>
#include <memory>

using namespace TestSupport;

// QTest::addColumn() and QFETCH pass values through QMetaType, so the enum has to be known there.
Q_DECLARE_METATYPE(Qt::CaseSensitivity)

class TestLayerNumber : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around each data row too, so no row sees the session of
    // the one before.
    void init() { m_session = std::make_unique<SessionFolderFixture>(); }
    void cleanup() { m_session.reset(); }

    // Names of a flat Project, with the prefix compared either way.
    void numbers_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<Qt::CaseSensitivity>("prefixCase");
        QTest::addColumn<qint64>("expected");

        // "Layer x" has the prefix but no number, so the highest is 7 with case ignored and 1 with
        // exact case.
        const QStringList mixed{"Layer 1", "layer 7", "Layer x"};
        QTest::newRow("any case counts layer 7") << mixed << Qt::CaseInsensitive << qint64(8);
        QTest::newRow("exact case skips layer 7") << mixed << Qt::CaseSensitive << qint64(2);
        QTest::newRow("no name of the form") << QStringList{"Bass", "Layered"} << Qt::CaseInsensitive << qint64(1);
        QTest::newRow("empty project") << QStringList{} << Qt::CaseSensitive << qint64(1);
        QTest::newRow("blanks around the number") << QStringList{"Layer  41 "} << Qt::CaseSensitive << qint64(42);
        // The result is 0 + 1, not -5 + 1, so a new number is never below 1.
        QTest::newRow("a negative number counts as 0") << QStringList{"Layer -5"} << Qt::CaseSensitive << qint64(1);
        QTest::newRow("beyond 32 bits")
            << QStringList{"Layer 9000000000"} << Qt::CaseSensitive << qint64(9000000001LL);
        // Adding one to the largest qint64 would overflow, so the result is capped.
        QTest::newRow("at the 64-bit limit stays there")
            << QStringList{"Layer 9223372036854775807"} << Qt::CaseSensitive
            << std::numeric_limits<qint64>::max();
        // Twenty digits don't fit in 64 bits, so that name is passed over and 3 + 1 remains.
        QTest::newRow("past the 64-bit limit is no number")
            << QStringList{"Layer 3", "Layer 99999999999999999999"} << Qt::CaseSensitive << qint64(4);
    }

    void numbers()
    {
        QFETCH(QStringList, names);
        QFETCH(Qt::CaseSensitivity, prefixCase);
        QFETCH(qint64, expected);

        const SamplingFormat format = makeFormat(1);
        const LayerPtr project = newGroup(format, QStringLiteral("Project"));
        for (const QString& name : names)
            project->appendChild(newLayer(format, 0, false, name), false);
        QCOMPARE(nextLayerNumber(project, prefixCase), expected);
    }

    // Layers inside closed groups and the groups' own names count too.
    void everyDepthCounts()
    {
        const SamplingFormat format = makeFormat(1);
        const LayerPtr project = newGroup(format, QStringLiteral("Project"));
        const LayerPtr closed = newGroup(format, QStringLiteral("Layer 3"), false);
        closed->appendChild(newLayer(format, 0, false, QStringLiteral("Layer 12")), false);
        project->appendChild(newLayer(format, 0, false, QStringLiteral("Layer 5")), false);
        project->appendChild(closed, false);
        // The candidates are 3, 5 and 12; the 12 sits inside the closed group.
        QCOMPARE(nextLayerNumber(project, Qt::CaseSensitive), qint64(13));
        // A null project gives the same answer as an empty one.
        QCOMPARE(nextLayerNumber(LayerPtr(), Qt::CaseSensitive), qint64(1));
    }

    // The prefix is the caller's: the word alone takes the blank into the
    // number's surroundings, and layers and groups count for either prefix.
    void otherPrefixes()
    {
        const SamplingFormat format = makeFormat(1);
        const LayerPtr project = newGroup(format, QStringLiteral("Project"));
        project->appendChild(newLayer(format, 0, false, QStringLiteral("Layer 3")), false);
        project->appendChild(newLayer(format, 0, false, QStringLiteral("layer 7")), false);
        project->appendChild(newGroup(format, QStringLiteral("Layer 12")), false);
        project->appendChild(newLayer(format, 0, false, QStringLiteral("GROUP 4")), false);
        project->appendChild(newLayer(format, 0, false, QStringLiteral("Groupie")), false);
        QCOMPARE(nextLayerNumber(project, QStringLiteral("Layer"), Qt::CaseInsensitive), qint64(13));
        // "GROUP 4" gives 4 + 1; "Groupie" matches the prefix, but "ie" is no number.
        QCOMPARE(nextLayerNumber(project, QStringLiteral("Group"), Qt::CaseInsensitive), qint64(5));
        QCOMPARE(nextLayerNumber(project, QStringLiteral("Group"), Qt::CaseSensitive), qint64(1));
    }

private:
    std::unique_ptr<SessionFolderFixture> m_session;
};

QTEST_GUILESS_MAIN(TestLayerNumber)
#include "tst_layernumber.moc"
