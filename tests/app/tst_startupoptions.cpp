/*
 * Checks the decisions made from start arguments, stored settings and the parent process by
 * calling the functions directly with prepared input. Raw command lines are split at spaces, held
 * in an Argv and read through RawArguments; the values found for an option then go to the function
 * that limits threads or processor features. Machine values such as 8 threads or a 1200 pixel
 * screen are passed in, so those results don't depend on the computer. Processor and parent
 * process detection ask the real system and are held only to loose conditions. The test class has
 * no fields, so its functions share no state and can run in any order.
 */
#include "app/CpuFeatures.h"
#include "app/ParentHost.h"
#include "app/RawArguments.h"
#include "app/RunTimeProperties.h"
#include "app/ScaleFactorArgument.h"
#include "app/ThreadLimit.h"

#include <QtTest>

#include <vector>

namespace {

// An argument vector that lives as long as the RawArguments made from it.
struct Argv
{
    // Owns the bytes that the entries of pointers refer to. It is filled in the initializer list,
    // before the constructor body takes addresses, and must not be changed afterwards.
    std::vector<QByteArray> storage;
    std::vector<const char*> pointers;
    explicit Argv(const QList<QByteArray>& arguments)
        : storage(arguments.begin(), arguments.end())
    {
        // Adds one pointer per argument and no closing null pointer, so the count given in raw()
        // is the only bound of the array.
        for (const QByteArray& argument : storage)
            pointers.push_back(argument.constData());
    }
    RawArguments raw() const { return RawArguments(int(pointers.size()), pointers.data()); }
};

// Cuts at every single space: an argument can't contain a space, and two spaces in a row would
// give an empty argument.
QList<QByteArray> split(const char* line)
{
    return QByteArray(line).split(' ');
}

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills the table, and the slot without
// that ending runs once per row. Renaming one of a pair means renaming the other.
class TestStartupOptions : public QObject
{
    Q_OBJECT

private slots:
    void debugMatchesTheWholeArgument_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("debug");
        // The values are wrapped in QByteArray because Qt Test stores a bare literal as a QString,
        // which would not match the column's type.
        QTest::newRow("exact") << QByteArray("Korvane -debug") << true;
        QTest::newRow("after a file") << QByteArray("Korvane a.wav -debug") << true;
        QTest::newRow("longer word") << QByteArray("Korvane -debugx") << false;
        QTest::newRow("capitals") << QByteArray("Korvane -DEBUG") << false;
        QTest::newRow("inside a value") << QByteArray("Korvane x-debug") << false;
    }

    void debugMatchesTheWholeArgument()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, debug);
        QCOMPARE(Argv(line.split(' ')).raw().contains("-debug"), debug);
    }

    void rawValuesFollowEachOccurrence()
    {
        const RawArguments raw = Argv(split("Korvane -parent A -x -parent B -parent")).raw();
        // The first -parent gives A, -x is passed over, the second gives B, and the last has
        // nothing after it, so it adds no entry, not even an empty one.
        QCOMPARE(raw.valuesOf("-parent"), (QList<QByteArray>{"A", "B"}));
        QVERIFY(Argv(split("Korvane -cpu")).raw().valuesOf("-cpu").isEmpty());
    }

    void listedOptionsUseTheFirstOccurrence()
    {
        const QStringList arguments = {"Korvane", "-criticalerror", "11", "text", "-criticalerror", "other"};
        // The last parameter is the distance from the option: 1 is the argument right after it, 2
        // the one after that. The later "other" must not replace "11".
        QCOMPARE(ListedArguments::valueAfter(arguments, "-criticalerror", 1), QStringLiteral("11"));
        QCOMPARE(ListedArguments::valueAfter(arguments, "-criticalerror", 2), QStringLiteral("text"));
        // The option is the last argument here, so distance 1 points past the end of the list and
        // must give an empty string.
        QVERIFY(ListedArguments::valueAfter({"Korvane", "-criticalerror"}, "-criticalerror", 1).isEmpty());
        QVERIFY(!ListedArguments::hasValue({"Korvane", "-edition"}, "-edition"));
        QVERIFY(!ListedArguments::contains({"Korvane", "-Reset"}, "-reset"));
    }

    void threadCount_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << QByteArray("Korvane") << 8;
        QTest::newRow("zero") << QByteArray("Korvane -threads 0") << 1;
        QTest::newRow("negative") << QByteArray("Korvane -threads -3") << 1;
        QTest::newRow("word") << QByteArray("Korvane -threads abc") << 1;
        QTest::newRow("above ideal") << QByteArray("Korvane -threads 999") << 8;
        // The next rows hold numbers too large for an integer type. They still count as numbers,
        // so the sign decides: positive ends at the upper limit 8, negative at 1. With a letter at
        // the end the text is no number, and the result is 1 as for any word.
        QTest::newRow("beyond 32 bits") << QByteArray("Korvane -threads 99999999999999") << 8;
        QTest::newRow("beyond 64 bits") << QByteArray("Korvane -threads +99999999999999999999999") << 8;
        QTest::newRow("negative beyond 64 bits") << QByteArray("Korvane -threads -99999999999999999999999") << 1;
        QTest::newRow("digits and a word") << QByteArray("Korvane -threads 99999999999999999999x") << 1;
        QTest::newRow("within") << QByteArray("Korvane -threads 3") << 3;
        // The smallest value wins, whatever the order. This row alone would also pass if the last
        // value won, and the next one if the first did; only both together rule that out.
        QTest::newRow("twice") << QByteArray("Korvane -threads 6 -threads 4") << 4;
        QTest::newRow("twice, larger second") << QByteArray("Korvane -threads 4 -threads 6") << 4;
        QTest::newRow("last, no value") << QByteArray("Korvane -threads") << 8;
    }

    void threadCount()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, count);
        QCOMPARE(limitedThreadCount(8, Argv(line.split(' ')).raw().valuesOf("-threads")), count);
    }

    void scaleFactorArgument_data()
    {
        QTest::addColumn<QByteArray>("factor");
        QTest::addColumn<bool>("usable");
        QTest::newRow("normal") << QByteArray("1") << true;
        QTest::newRow("a half step") << QByteArray("1.5") << true;
        // Both ends of the range, 0.5 and 4, are themselves allowed.
        QTest::newRow("lowest") << QByteArray("0.5") << true;
        QTest::newRow("highest") << QByteArray("4") << true;
        QTest::newRow("just above") << QByteArray("4.01") << false;
        QTest::newRow("1000: gigabytes of window") << QByteArray("1000") << false;
        QTest::newRow("1e308") << QByteArray("1e308") << false;
        QTest::newRow("inf") << QByteArray("inf") << false;
        // Every comparison with nan is false, so a check that only rejects values below 0.5 or
        // above 4 would let it through.
        QTest::newRow("nan") << QByteArray("nan") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("negative") << QByteArray("-2") << false;
        QTest::newRow("a word") << QByteArray("big") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void scaleFactorArgument()
    {
        QFETCH(QByteArray, factor);
        QFETCH(bool, usable);
        QCOMPARE(isUsableScaleFactor(factor), usable);
    }

    // A factor from the command line too large for the screen restarts the
    // program once, with the factor a stored one would be lowered to: 1 when
    // its 500-fold exceeds the screen's height.
    void scaleFactorCapRestart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("height");
        QTest::addColumn<QStringList>("restart");
        const QStringList file{"-threads", "2", "song.wav"};
        QTest::newRow("fits") << QStringList{"-dpiscaling", "2"} + file << 2.0 << 1200.0 << QStringList();
        // 1.5 times 500 is 750, exactly the height: only a larger product restarts.
        QTest::newRow("just fits") << QStringList{"-dpiscaling", "1.5"} << 1.5 << 750.0 << QStringList();
        // 4 times 500 is 2000, above 768. The option and its value are taken out, the other
        // arguments keep their order, and the new pair goes to the end.
        QTest::newRow("too large") << QStringList{"-dpiscaling", "4"} + file << 4.0 << 768.0
                                   << file + QStringList{"-dpiscaling", "1"};
        // 3 times 500 is 1500, above 1200. The earlier pair with the unusable "abc" must go too,
        // or the restarted program would get the option twice.
        QTest::newRow("every occurrence goes")
            << QStringList{"-dpiscaling", "abc", "song.wav", "-dpiscaling", "3"} << 3.0 << 1200.0
            << QStringList{"song.wav", "-dpiscaling", "1"};
        // 500 exceeds 300 here, but a restart with 1 would meet the same condition again and never
        // end.
        QTest::newRow("1 itself never restarts") << QStringList{"-dpiscaling", "1"} << 1.0 << 300.0 << QStringList();
        // 0.5 times 500 is 250, above 200, yet replacing the factor by 1 would make the window
        // larger still.
        QTest::newRow("below 1 never rises") << QStringList{"-dpiscaling", "0.5"} << 0.5 << 200.0 << QStringList();
    }

    void scaleFactorCapRestart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(double, factor);
        QFETCH(double, height);
        QFETCH(QStringList, restart);
        // The leading colons reach the free function; without them the name would mean this test
        // slot.
        QCOMPARE(::scaleFactorCapRestart(arguments, factor, height), restart);
        // Feeds the restart arguments back in, as the restarted program would see them, to prove
        // that no second restart follows. This relies on the factor being the last argument.
        if (!restart.isEmpty())
            QCOMPARE(::scaleFactorCapRestart(restart, restart.last().toDouble(), height), QStringList());
    }

    void cpuLimits_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<quint64>("word");
        const quint64 all = ~quint64(0);
        // All bits are set in the input, so the expected word is the limit's mask itself, and one
        // bit too many or too few fails the row.
        QTest::newRow("sse42") << QByteArray("Korvane -cpu sse42") << quint64(0x80cdf);
        QTest::newRow("avx") << QByteArray("Korvane -cpu avx") << quint64(0x86fdf);
        QTest::newRow("avx2") << QByteArray("Korvane -cpu avx2") << quint64(0xfefff);
        QTest::newRow("avx512") << QByteArray("Korvane -cpu avx512") << quint64(0x1fefff);
        // The masks are combined bit by bit: 0xfefff and 0x80cdf have 0x80cdf in common, so the
        // lower limit holds.
        QTest::newRow("two narrow to both") << QByteArray("Korvane -cpu avx2 -cpu sse42") << quint64(0x80cdf);
        // A missing or unknown value must leave the word untouched, not clear it.
        QTest::newRow("last, no value") << QByteArray("Korvane -cpu") << all;
        QTest::newRow("unknown word") << QByteArray("Korvane -cpu avx3") << all;
        QTest::newRow("capitals") << QByteArray("Korvane -cpu AVX2") << all;
    }

    // The injected word has every bit set, also those above bit 31.
    void cpuLimits()
    {
        QFETCH(QByteArray, line);
        QFETCH(quint64, word);
        QCOMPARE(CpuFeatures::limit(~quint64(0), Argv(line.split(' ')).raw().valuesOf("-cpu")), word);
    }

    void instructionSetLabel_data()
    {
        QTest::addColumn<quint64>("word");
        QTest::addColumn<QString>("label");
        // Even a word without any bits gets a label, the lowest one.
        QTest::newRow("nothing") << quint64(0) << "SSE3";
        // The masks are those expected in cpuLimits_data, so a limited word is labelled with the
        // limit's name. Change both tables together.
        QTest::newRow("sse42 mask") << quint64(0x80cdf) << "SSE4.2";
        QTest::newRow("avx mask") << quint64(0x86fdf) << "AVX";
        QTest::newRow("avx2 mask") << quint64(0xfefff) << "AVX2";
        QTest::newRow("avx512 mask") << quint64(0x1fefff) << "AVX512";
        QTest::newRow("ssse3 only") << quint64(CpuFeatures::Ssse3) << "SSSE3";
    }

    void instructionSetLabel()
    {
        QFETCH(quint64, word);
        QFETCH(QString, label);
        QCOMPARE(CpuFeatures::label(word), label);
    }

    void detectedWordMatchesTheProcessor()
    {
        const quint64 word = CpuFeatures::detect();
        // Every x86-64 processor has SSE2; AVX2 implies AVX.
        QVERIFY(word & CpuFeatures::Sse2);
        if (word & CpuFeatures::Avx2)
            QVERIFY(word & CpuFeatures::Avx);
    }

    void parentHost_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("host");
        QTest::newRow("workstation folder") << "/opt/Avid/Pro Tools/ProToolsApp" << "Pro Tools";
        QTest::newRow("joined name") << "/opt/avid/protools" << "Pro Tools";
        // Only the folder carries the full name here; the file name "studio" would not be enough.
        QTest::newRow("our editor") << "/opt/Trelmo Studio/bin/studio" << "Trelmo Studio";
        QTest::newRow("shell") << "/usr/bin/bash" << "";
        QTest::newRow("empty") << "" << "";
    }

    void parentHost()
    {
        QFETCH(QString, path);
        QFETCH(QString, host);
        QCOMPARE(ParentHost::hostNameFor(path), host);
    }

    void parentProcessIsThisTestsParent()
    {
        const QString path = ParentHost::parentProcessPath();
        QVERIFY(!path.isEmpty());
        QVERIFY(QFileInfo(path).isExecutable());
    }

    void scaleRestart_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("restartWith");
        // An invalid QVariant stands for "nothing stored" in the first column and for "no restart"
        // in the second.
        QTest::newRow("none") << QVariant() << QVariant();
        QTest::newRow("automatic") << QVariant("0") << QVariant();
        QTest::newRow("word") << QVariant("big") << QVariant();
        // Unlike a factor from the command line, a stored one that fits still asks for a restart,
        // with the stored value itself.
        QTest::newRow("fits") << QVariant("2") << QVariant("2");
        // 2.5 times 500 is 1250, above 1200, so the factor drops to 1.
        QTest::newRow("too large") << QVariant("2.5") << QVariant(1);
        QTest::newRow("stored as number") << QVariant(1.5) << QVariant(1.5);
    }

    // A screen 1200 pixels high, as the tests' virtual display.
    void scaleRestart()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, restartWith);
        QCOMPARE(RunTimeProperties::scaleRestartFactor(stored, 1200), restartWith);
    }

    void runTimeProperties()
    {
        QObject target;
        // These properties have to be there before set() runs, since it builds the logs folder
        // from the name and rewrites the help path.
        target.setProperty("name", "Korvane Pro");
        target.setProperty("vendor", "TRELMO");
        target.setProperty("helppath", "Documentation/index.html");
        target.setProperty("manualpath", "https://example.com/manual.pdf");
        RunTimeProperties::set(&target, "2024.05.01-09.30.12.345", "/opt/korvane/bin");

        // The folder passed in is the one with the program; "path" is its parent, and the plug-in
        // folder and relative help path are resolved against that. A path that is already a web
        // address stays as it is.
        QCOMPARE(target.property("path").toString(), QStringLiteral("/opt/korvane"));
        QCOMPARE(target.property("pluginspath").toString(), QStringLiteral("/opt/korvane/Plugins"));
        QCOMPARE(target.property("helppath").toString(),
                 QStringLiteral("file:///opt/korvane/Documentation/index.html"));
        QCOMPARE(target.property("manualpath").toString(), QStringLiteral("https://example.com/manual.pdf"));
        // A path that was never given stays unset instead of becoming the bare program folder.
        QVERIFY(!target.property("tutorialspath").isValid());
        QCOMPARE(target.property("logspath").toString(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Korvane Pro logs");
        QVERIFY(QFileInfo(target.property("sessionpath").toString()).isDir());
        QVERIFY(target.property("shortcuts").toMap().contains("Edit/Heal"));
    }

    void missingFolderFallsBackToItsDefault()
    {
        QTemporaryDir dir;
        QObject target;
        const QString fallback = dir.filePath("fallback");
        // Neither "a" nor "a/b" exists yet, so the missing parent has to be created as well.
        target.setProperty("logspath", dir.filePath("a/b"));
        RunTimeProperties::ensureFolder(&target, "logspath", fallback);
        QVERIFY(QFileInfo(dir.filePath("a/b")).isDir());

        // A regular file stands where a parent folder is needed, so "file/logs" can't be created
        // whatever rights the test runs with. The property must then change to the fallback, and
        // that folder must exist too.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        target.setProperty("logspath", dir.filePath("file/logs"));
        RunTimeProperties::ensureFolder(&target, "logspath", fallback);
        QCOMPARE(target.property("logspath").toString(), fallback);
        QVERIFY(QFileInfo(fallback).isDir());
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the definition.
QTEST_MAIN(TestStartupOptions)
#include "tst_startupoptions.moc"
