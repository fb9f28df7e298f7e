/*
 * Feeds argument lists to commandLineMessage and compares the returned bytes with records built by
 * the StreamBytes helpers. initTestCase fills a temporary folder and makes it the current one, so
 * a relative name such as a.wav resolves there and the expected absolute paths can be formed from
 * the same folder. The slots ending in _data supply rows of arguments and expected bytes to the
 * slot they are named after. The last test covers the queue that messages are appended to, which
 * is a property of the application object.
 */
#include "app/CommandLineMessage.h"
#include "app/SessionCommandWriter.h"
#include "tests/app/StreamBytes.h"

#include <QtTest>

using namespace StreamBytes;

class TestCommandLineMessage : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, since the current folder and the paths in the data rows
    // depend on it.
    QTemporaryDir m_dir;
    // Handed to commandLineMessage so that arguments naming the program can be told from files to
    // open.
    QString m_program;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Files exist in the current folder, which is the temporary one.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Korvane plays the program file. Because it exists, an argument naming it would pass for
        // a file to open if it were not recognised as the program.
        for (const char* name : {"a.wav", "b.wav", "c.wav", "Korvane"}) {
            QFile file(m_dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir().mkdir(m_dir.filePath("folder")));
        QVERIFY(QDir::setCurrent(m_dir.path()));
        m_program = m_dir.filePath("Korvane");
    }

    void goldenBytes()
    {
        // Empty parent and server names make each file its own parent. -merge holds for b.wav and
        // carries on to c.wav, both mode 1, while 1200 belongs to b.wav alone, so c.wav starts at
        // 0.
        const QByteArray message = commandLineMessage(
            {"./Korvane", "a.wav", "-merge", "b.wav", "1200", "c.wav", "-deviceapi", "X"}, m_program, QString(),
            QString());
        // The audio API comes first, wherever the option stands.
        QCOMPARE(message.left(8).toHex(' '), QByteArray("00 10 00 00 00 02 00 58"));
        // The first eight bytes above are this code and string: 16 as 00 10, the length of 2 in
        // four bytes, and X as 00 58.
        const QByteArray expected = code(16) + string("X")
                                    + fileRecord(0, path("a.wav"), 0, "a.wav", "")
                                    + fileRecord(1, path("b.wav"), 1200, "b.wav", "")
                                    + fileRecord(1, path("c.wav"), 0, "c.wav", "");
        QCOMPARE(message.toHex(' '), expected.toHex(' '));
    }

    void fileRecords_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("expected");
        const QString a = m_dir.filePath("a.wav");
        QTest::newRow("empty argument after a file")
            << QStringList{"Korvane", "a.wav", ""} << fileRecord(0, a, 0, "Pro Tools", "host");
        QTest::newRow("start sample")
            << QStringList{"Korvane", "a.wav", "48000"} << fileRecord(0, a, 48000, "Pro Tools", "host");
        // The number does not fit in 64 bits. The start falls back to 0 and the file is still
        // recorded.
        QTest::newRow("overflowing start")
            << QStringList{"Korvane", "a.wav", "99999999999999999999"} << fileRecord(0, a, 0, "Pro Tools", "host");
        // A leading plus sign keeps the argument from being taken as a start sample, so 0 is
        // expected rather than 5.
        QTest::newRow("signed start")
            << QStringList{"Korvane", "a.wav", "+5"} << fileRecord(0, a, 0, "Pro Tools", "host");
        // Mode options match in capitals too, and the latest one before a file counts: -EDIT
        // replaces -MERGE and gives mode 0, then -Replace gives mode 2. A file given twice is
        // recorded twice.
        QTest::newRow("modes in capitals")
            << QStringList{"Korvane", "-MERGE", "-EDIT", "a.wav", "-Replace", "a.wav"}
            << fileRecord(0, a, 0, "Pro Tools", "host") + fileRecord(2, a, 0, "Pro Tools", "host");
        // None of the three spellings of the program's path, dotted, bare or absolute, gives a
        // record.
        QTest::newRow("program path given again")
            << QStringList{"./Korvane", "Korvane", m_dir.filePath("Korvane"), "a.wav"}
            << fileRecord(0, a, 0, "Pro Tools", "host");
        QTest::newRow("relative becomes absolute")
            << QStringList{"Korvane", "folder/../a.wav"} << fileRecord(0, a, 0, "Pro Tools", "host");
        QTest::newRow("folder") << QStringList{"Korvane", "folder"}
                                << fileRecord(0, m_dir.filePath("folder"), 0, "Pro Tools", "host");
        QTest::newRow("missing file") << QStringList{"Korvane", "nothing.wav"} << QByteArray();
        QTest::newRow("device api needs a value") << QStringList{"Korvane", "-deviceapi"} << QByteArray();
        // Unlike the mode options, -deviceapi has to match in case. X is then an ordinary
        // argument, and as no such file exists it adds nothing either.
        QTest::newRow("device api option is exact") << QStringList{"Korvane", "-DeviceApi", "X"} << QByteArray();
    }

    void fileRecords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, expected);
        QCOMPARE(commandLineMessage(arguments, m_program, "Pro Tools", "host").toHex(' '), expected.toHex(' '));
    }

    void ranges_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("expected");
        // The values stay in the order given although the second is smaller, and the leading minus
        // is read as a sign, not as the start of an option.
        QTest::newRow("time range") << QStringList{"Korvane", "-timerange", "48000", "-96000"}
                                    << code(32) + int64(48000) + int64(-96000);
        // One bad value drops the whole pair, although 12 would be valid by itself.
        QTest::newRow("time range words") << QStringList{"Korvane", "-TimeRange", "x", "12"} << QByteArray();
        QTest::newRow("time range fraction") << QStringList{"Korvane", "-timerange", "0", "1.5"} << QByteArray();
        // Both ends must come through exactly. A detour through a double, with its 53 bits of
        // precision, would round them.
        QTest::newRow("time range at the ends of 64 bits")
            << QStringList{"Korvane", "-timerange", "-9223372036854775807", "9223372036854775807"}
            << code(32) + int64(-9223372036854775807LL) + int64(9223372036854775807LL);
        QTest::newRow("frequency range words") << QStringList{"Korvane", "-freqrange", "abc", "def"} << QByteArray();
        QTest::newRow("frequency range huge")
            << QStringList{"Korvane", "-freqrange", "-1e300", "1e300"} << code(33) + real(-1e300) + real(1e300);
        QTest::newRow("frequency range") << QStringList{"Korvane", "-freqrange", "100.5", "-2000"}
                                         << code(33) + real(100.5) + real(-2000.0);
        QTest::newRow("one value short") << QStringList{"Korvane", "-timerange", "1"} << QByteArray();
        QTest::newRow("frequency range one value short") << QStringList{"Korvane", "-freqrange", "100"} << QByteArray();
        QTest::newRow("range option last") << QStringList{"Korvane", "-freqrange"} << QByteArray();
        // Not finite: no record, and the next range still counts.
        QTest::newRow("frequency range nan inf") << QStringList{"Korvane", "-freqrange", "nan", "inf"} << QByteArray();
        QTest::newRow("frequency range beyond a double")
            << QStringList{"Korvane", "-freqrange", "0", "1e999", "-freqrange", "1", "2"}
            << code(33) + real(1.0) + real(2.0);
        QTest::newRow("time range -inf") << QStringList{"Korvane", "-timerange", "-inf", "48000"} << QByteArray();
    }

    // Every pair of values that gives no record is refused aloud.
    void ranges()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, expected);
        int options = 0;
        // Lower case lets -TimeRange count like -timerange. No value in the rows ends in "range",
        // so options alone are counted.
        for (const QString& argument : arguments)
            options += argument.toLower().endsWith("range") ? 1 : 0;
        // A range record is a two-byte code followed by two values of eight bytes, 18 bytes in
        // all.
        const int recordBytes = 2 + 16;
        // The row with two options and one good pair gives 2 - 18 / 18 = 1 warning to expect; a
        // row with one option and no record gives 1 - 0 = 1.
        const int refused = options - expected.size() / recordBytes;
        // The warnings have to be announced before the call that causes them. An announced message
        // that does not arrive fails the test, so this also proves that the refusal is reported.
        for (int k = 0; k < refused; ++k)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is ignored: a range needs two finite numbers"));
        QCOMPARE(commandLineMessage(arguments, m_program, QString(), QString()).toHex(' '), expected.toHex(' '));
    }

    void queueAppends()
    {
        QCoreApplication* application = QCoreApplication::instance();
        // Starts from an unset property. "ab", nothing and "c" then join to "abc", so an empty
        // message leaves the queue as it was.
        application->setProperty("importqueue", QVariant());
        appendToImportQueue(QByteArray("ab"));
        appendToImportQueue(QByteArray());
        appendToImportQueue(QByteArray("c"));
        QCOMPARE(application->property("importqueue").toByteArray(), QByteArray("abc"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLineMessage)
#include "tst_commandlinemessage.moc"
