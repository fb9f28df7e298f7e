/*
 * Tests the text form of markers: how an entry becomes a tab-separated line, how a line becomes an
 * entry again, and how files are written, read and refused. A slot ending in _data fills a table,
 * and the slot without that ending runs once per row of it. Entries hold sample positions while
 * lines hold clock text, so a Clock converts between them at 48000 samples per second. The file
 * tests use a temporary folder and also check that a refused read leaves the caller's list alone.
 */
#include "core/MarkerTable.h"

#include "core/Convert.h"
#include "core/TransformSettings.h"
#include "tests/support/TestSupport.h"

#include "pluginapi/WindowType.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Lets an Entry travel in a QVariant, which addColumn and QFETCH need for the entry column. It has
// to stand at global scope and ahead of the first use of the type in a table.
Q_DECLARE_METATYPE(MarkerTable::Entry)

namespace {

const double SampleRate = 48000.0;

TransformSettings transformSettings()
{
    TransformSettings settings;
    settings.type = 1;
    settings.window = int(WindowType::BlackmanHarris);
    settings.size = 2048;
    settings.overlap = 8;
    settings.zeroPadding = 2;
    return settings;
}

// The clock converter of the marker list file.
struct Clock
{
    // The order of the fields matters: members are initialised in the order of their declaration,
    // and convert takes the addresses of the two above it.
    SamplingFormat format = TestSupport::audioFormat(SampleRate, 1, 4);
    TransformSettings transform = transformSettings();
    Convert convert{&format, &transform, Convert::TimeDecimal};
};

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestMarkerTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lineFormat_data();
    void lineFormat();
    void lineParsing_data();
    void lineParsing();
    void timesOutOfReachAreRefused_data();
    void timesOutOfReachAreRefused();
    void fileRoundTrip();
    void oversizedFilesAreRefused_data();
    void oversizedFilesAreRefused();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestMarkerTable::init()
{
    // Runs before each data row, not just once per test function. Assigning the new folder
    // destroys the old one, which removes its files, so a row finds no file from the row before.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestMarkerTable::lineFormat_data()
{
    QTest::addColumn<MarkerTable::Entry>("entry");
    QTest::addColumn<bool>("spectral");
    QTest::addColumn<QString>("line");

    const auto entry = [](const QString& name, double start, double duration, double freq = 0.0,
                          double range = 0.0) {
        MarkerTable::Entry e;
        e.name = name;
        e.start = start;
        e.duration = duration;
        e.freq = freq;
        e.range = range;
        return e;
    };
    QTest::newRow("second and a half") << entry("a", 48000, 24000) << false << "a\t00:00:01.000\t00:00:00.500";
    QTest::newRow("negative position") << entry("b", -48000, 0) << false << "b\t-00:00:01.000\t00:00:00.000";
    // 25 * 3600 * 48000 is 4.32e9 samples, more than 32 bits can hold, and the hour field must go
    // on to 25 instead of starting again at 0.
    QTest::newRow("25 hours do not wrap")
        << entry("c", 0, 25.0 * 3600 * SampleRate) << false << "c\t00:00:00.000\t25:00:00.000";
    // At 48 samples per millisecond, 24 samples are exactly 0.5 ms and round to 1, while 23 are
    // about 0.479 ms and round to 0.
    QTest::newRow("half a millisecond rounds up") << entry("d", 24, 23) << false << "d\t00:00:00.001\t00:00:00.000";
    // A tab or line end within a name would split the line on reading. CR and LF are replaced one
    // by one, which is why two blanks stand between z and w.
    QTest::newRow("tab and line breaks become blanks")
        << entry("x\ty\nz\r\nw", 0, 0) << false << "x y z  w\t00:00:00.000\t00:00:00.000";
    // The spectral flag adds frequency and range with six significant digits: 1234.5678 becomes
    // 1234.57, and 12345678 needs the exponent form.
    QTest::newRow("spectral six digits")
        << entry("s", 48000, 4800, 1234.5678, 0.25) << true << "s\t00:00:01.000\t00:00:00.100\t1234.57\t0.25";
    QTest::newRow("spectral exponent form")
        << entry("e", 0, 0, 12345678.0, 100.0) << true << "e\t00:00:00.000\t00:00:00.000\t1.23457e+07\t100";
}

void TestMarkerTable::lineFormat()
{
    QFETCH(MarkerTable::Entry, entry);
    QFETCH(bool, spectral);
    QFETCH(QString, line);
    Clock clock;
    QCOMPARE(MarkerTable::formatLine(entry, spectral, clock.convert), line);
}

void TestMarkerTable::lineParsing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("startSeconds");
    QTest::addColumn<double>("durationSeconds");
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("range");

    QTest::newRow("exported line") << "a\t00:00:01.000\t00:00:00.500" << "a" << 1.0 << 0.5 << 0.0 << 0.0;
    // Parts count from the right in steps of 60: 1:2:3.5 is 3600 + 120 + 3.5 = 3723.5 s. A time
    // without colons is in seconds and may exceed 59.
    QTest::newRow("hours minutes seconds") << "t\t1:2:3.5\t90" << "t" << 3723.5 << 90.0 << 0.0 << 0.0;
    QTest::newRow("negative minutes") << "n\t-1:00\t" << "n" << -60.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("more than 24 hours") << "d\t25:00:00.000\t0" << "d" << 90000.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("comma separated") << "m,00:00:01,00:00:02" << "m,00:00:01,00:00:02" << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("empty line") << "" << "" << 0.0 << 0.0 << 0.0 << 0.0;
    // Unreadable text counts as 0 part by part: abc gives 0, and x:2 gives 0 minutes and 2
    // seconds. The nan here stands in the frequency field, where it becomes 0; as a start time it
    // makes parseLine refuse the line.
    QTest::newRow("not numbers") << "z\tabc\tx:2\tnan\t-" << "z" << 0.0 << 2.0 << 0.0 << 0.0;
    QTest::newRow("spectral fields") << "s\t0:01\t0.25\t1234.57\t1e+03" << "s" << 1.0 << 0.25 << 1234.57 << 1000.0;
}

void TestMarkerTable::lineParsing()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(double, startSeconds);
    QFETCH(double, durationSeconds);
    QFETCH(double, freq);
    QFETCH(double, range);
    Clock clock;
    const std::optional<MarkerTable::Entry> entry = MarkerTable::parseLine(line, clock.convert);
    QVERIFY(entry);
    QCOMPARE(entry->name, name);
    QCOMPARE(entry->start, startSeconds * SampleRate);
    QCOMPARE(entry->duration, durationSeconds * SampleRate);
    QCOMPARE(entry->freq, freq);
    QCOMPARE(entry->range, range);
}

// Times that read as numbers but are no position: refused line by line, and
// a file holding one is refused whole.
void TestMarkerTable::timesOutOfReachAreRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("nan start") << "a\tnan\t0";
    QTest::newRow("inf start") << "a\tinf\t0";
    QTest::newRow("1e300 start") << "a\t1e300\t0";
    QTest::newRow("-1e300 start") << "a\t-1e300\t0";
    QTest::newRow("nan minutes") << "a\tnan:00\t0";
    QTest::newRow("huge hours") << "a\t1e12:00:00\t0";
    QTest::newRow("inf duration") << "a\t0:01\tinf";
    QTest::newRow("-1e300 duration") << "a\t0\t-1e300";
}

void TestMarkerTable::timesOutOfReachAreRefused()
{
    QFETCH(QString, line);
    Clock clock;
    QVERIFY(!MarkerTable::parseLine(line, clock.convert));

    const QString path = m_folder->filePath(QStringLiteral("bad.csv"));
    QVERIFY(writeText(path, "Name\tStart\tDuration\ngood\t0:01\t0\n" + line.toUtf8() + "\n"));
    // The list starts with one default entry, so a size of 1 afterwards shows that the failed read
    // neither cleared the list nor added the good row.
    QList<MarkerTable::Entry> entries{MarkerTable::Entry()};
    QString error;
    QVERIFY(!MarkerTable::read(path, clock.convert, &entries, &error));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(error, QStringLiteral("Cannot read the file \"%1\": line 3 holds a time out of range").arg(path));
}

void TestMarkerTable::fileRoundTrip()
{
    Clock clock;
    MarkerTable::Entry first;
    // The tab is meant to be lost: write turns it into a blank, so the name read back differs from
    // this one.
    first.name = QStringLiteral("Grüße\tvom Meer");
    first.start = 48000;
    first.duration = 24000;
    MarkerTable::Entry second;
    second.name = QStringLiteral("点");
    second.start = -96000;
    const QString path = m_folder->filePath(QStringLiteral("markers.csv"));

    QVERIFY(MarkerTable::write(path, {first, second}, false, clock.convert));
    QCOMPARE(readText(path), QStringLiteral("Name\tStart\tDuration\nGrüße vom Meer\t00:00:01.000\t00:00:00.500\n"
                                            "点\t-00:00:02.000\t00:00:00.000\n"));

    QList<MarkerTable::Entry> entries;
    QVERIFY(MarkerTable::read(path, clock.convert, &entries));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].name, QStringLiteral("Grüße vom Meer"));
    QCOMPARE(entries[0].start, 48000.0);
    QCOMPARE(entries[0].duration, 24000.0);
    QCOMPARE(entries[1].name, QStringLiteral("点"));
    QCOMPARE(entries[1].start, -96000.0);

    // A file written elsewhere with CR LF line ends and any header.
    QVERIFY(writeText(path, "whatever\r\none\t0:01\t0:02\r\ntwo\t0:03\t0\r\n"));
    // read adds to the list it is given, so without this the two rows of the earlier read would
    // still be counted.
    entries.clear();
    QVERIFY(MarkerTable::read(path, clock.convert, &entries));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].name, QStringLiteral("one"));
    QCOMPARE(entries[0].duration, 2.0 * SampleRate);
    QCOMPARE(entries[1].start, 3.0 * SampleRate);

    // A header alone imports nothing.
    QVERIFY(writeText(path, "Name\tStart\tDuration\n"));
    entries.clear();
    QVERIFY(MarkerTable::read(path, clock.convert, &entries));
    QVERIFY(entries.isEmpty());
}

// The limits, each at its edge: the largest file and the most rows are read,
// one byte or one row more is refused and leaves the list as it was.
void TestMarkerTable::oversizedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("reason");

    const QByteArray header("Name\tStart\tDuration\n");
    const QByteArray line("m\t0:01\t0\n");
    QByteArray largest = header;
    // Fills the file to exactly the limit: 20 bytes of header, MaxFileBytes - 21 times x, and one
    // line feed. Having no tab, the long line is a single marker with all of it as the name.
    largest.append(QByteArray(int(MarkerTable::MaxFileBytes) - header.size() - 1, 'x')).append('\n');
    QTest::newRow("largest file") << largest << 1 << QString();
    QTest::newRow("a byte too large") << largest + "y" << 0 << "the file is larger than 4 MB";
    QTest::newRow("most rows") << header + line.repeated(MarkerTable::MaxRows) << MarkerTable::MaxRows
                               << QString();
    QTest::newRow("a row too many") << header + line.repeated(MarkerTable::MaxRows + 1) << 0
                                    << "the file holds more than 10000 markers";
    // Blank lines count like markers, so a file with nothing else behind its header meets the same
    // limit.
    QTest::newRow("empty lines count") << header + QByteArray(MarkerTable::MaxRows + 1, '\n') << 0
                                       << "the file holds more than 10000 markers";
}

void TestMarkerTable::oversizedFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    QFETCH(QString, reason);
    Clock clock;
    const QString path = m_folder->filePath(QStringLiteral("large.csv"));
    QVERIFY(writeText(path, content));

    QList<MarkerTable::Entry> entries{MarkerTable::Entry()};
    QString error;
    QCOMPARE(MarkerTable::read(path, clock.convert, &entries, &error), reason.isEmpty());
    if (reason.isEmpty()) {
        QCOMPARE(entries.size(), 1 + rows);
    } else {
        QCOMPARE(entries.size(), 1);
        QCOMPARE(error, QStringLiteral("Cannot read the file \"%1\": %2").arg(path, reason));
    }
}

QTEST_GUILESS_MAIN(TestMarkerTable)
#include "tst_markertable.moc"
