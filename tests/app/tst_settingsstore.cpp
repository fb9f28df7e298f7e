/*
 * Checks how settings get from an XML resource and a stored INI file onto a QObject's dynamic
 * properties, and back to disk. The first tests read XML elements and choose an edition; the next
 * lay a store over the loaded defaults and check which stored values win. The rest write real
 * settings files and compare bytes, permissions and neighbouring files after full disks, killed
 * writers and symbolic links. QSettings remembers paths it has read, so the helpers use fresh file
 * names or copies to see what is really on disk. Tests that share the program's own store file
 * delete it at their end, so that the next one starts without it.
 */
#include "app/SettingsStore.h"
#include "core/AppProperties.h"
#include "core/UserSettings.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SettingsFolderScope.h"
#include "platform/ProcessLiveness.h"

#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QXmlStreamReader>
#include <QtTest>

#include <unistd.h>

namespace {

// Writes `xml` into `dir` and returns the file's path.
QString writeResource(const QTemporaryDir& dir, const QByteArray& xml)
{
    // Gives a null string when the file cannot be opened or is written short. The file is flushed
    // and closed as the function returns, so the caller can hand the path straight to a reader.
    const QString path = dir.filePath("settings.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
        return QString();
    return path;
}

// The common name stands before the editions, so an edition that is read replaces it; the tail
// stands after them, so it arrives only if reading goes on past the editions, chosen or skipped.
const QByteArray kTwoEditions = R"(<settings>
  <maxlogs>20</maxlogs>
  <name>common</name>
  <edition id="first"><name>First</name></edition>
  <edition id="second"><name>Second</name><major>7</major></edition>
  <tail>after</tail>
</settings>)";

// Qt lists dynamic properties in the order they were first set. Giving one a new value keeps its
// place, which is what lets the tests check document order and the place of overlaid settings.
QList<QByteArray> names(const QObject& object)
{
    return object.dynamicPropertyNames();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker text keeps a missing file apart from an empty one: a test that expects empty
    // contents fails if the file is not there at all.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A process id that no process has any more.
qint64 goneProcessId()
{
    // The id must be taken while the process is known to have started, since QProcess forgets it
    // at the end. Waiting for the finish also reaps the child, so the id no longer names even a
    // zombie. If the program cannot start, the result is 0.
    QProcess process;
    process.start("true", QStringList());
    const qint64 id = process.waitForStarted() ? process.processId() : 0;
    process.waitForFinished();
    return id;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What a fresh reader takes from `bytes`, a settings file: the value of
// `key`, or every key when `key` is empty. Read from a copy, since QSettings
// answers a path it read before from what it kept.
QVariant readBack(const QByteArray& bytes, const QString& key = QString())
{
    // The running count gives each copy a name not used before in this process. The value is
    // copied out before the folder goes; an invalid QVariant means that the copy could not be
    // written or that the key is not in it.
    static int count = 0;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QString("copy%1.ini").arg(++count));
    if (!writeFile(copy, bytes))
        return QVariant();
    const QSettings settings(copy, QSettings::IniFormat);
    return key.isEmpty() ? QVariant(settings.allKeys()) : settings.value(key);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, on one object, and feeds a slot
// the rows of the slot with the same name and "_data". State kept in members or statics therefore
// lives on from one test to the next.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    // A fresh store in an INI file of its own, as the platform keeps it here.
    QTemporaryDir m_dir;
    // The folder is shared by the whole run, so the count keeps two tests from meeting in one
    // file, or in what QSettings remembers of it. The caller owns the store, which writes any
    // pending values when it is destroyed.
    std::unique_ptr<QSettings> newStore()
    {
        static int count = 0;
        return std::make_unique<QSettings>(m_dir.filePath(QString("store%1.ini").arg(++count)), QSettings::IniFormat);
    }

    // The first edition of the program's resource loaded into `target`.
    static void loadProgramDefaults(QObject* target)
    {
        // The edition goes in empty, which asks for the first one, and comes back holding the id
        // that was chosen. A failed check returns from this helper alone: the test is marked as
        // failed, but its body goes on.
        QString edition;
        QVERIFY(SettingsStore::load(target, &edition));
        QCOMPARE(edition, QStringLiteral("kvp"));
    }

private slots:
    // Runs once before the first test. A resource that is linked in from a static library is not
    // registered by itself, so without this call the default resource might not be found.
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void readSettingElement_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QVariant>("value");
        // An element with more attributes than id and platform becomes a hash: the attributes by
        // name, the id included, and the element's text under "content".
        QVariantHash include{{"id", "files"}, {"source", "bin"}, {"path", "Plugins/Files"}, {"content", "a b"}};
        QTest::newRow("text") << QByteArray("<maxlogs>20</maxlogs>") << QByteArray("maxlogs") << QVariant("20");
        // An empty element still sets its property, to an empty text; only an invalid value in
        // this table stands for a property that is not set.
        QTest::newRow("empty text") << QByteArray("<language/>") << QByteArray("language") << QVariant("");
        QTest::newRow("id") << QByteArray("<show id=\"GenerateReport\">false</show>")
                            << QByteArray("show@GenerateReport") << QVariant("false");
        // The platform decides whether the element is read and does not turn the value into a
        // hash: the key is the element's name, "@" and the id, and the value stays plain text.
        QTest::newRow("id and platform win")
            << QByteArray("<avidfolder id=\"x64\" platform=\"win\">C:\\Plug-Ins</avidfolder>")
            << QByteArray("avidfolder@x64") << QVariant("C:\\Plug-Ins");
        QTest::newRow("platform mac skipped")
            << QByteArray("<avidfolder id=\"x64\" platform=\"mac\">/Library</avidfolder>") << QByteArray("avidfolder@x64")
            << QVariant();
        QTest::newRow("map") << QByteArray("<include id=\"files\" source=\"bin\" path=\"Plugins/Files\">a b</include>")
                             << QByteArray("include@files") << QVariant(include);
    }

    void readSettingElement()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, key);
        QFETCH(QVariant, value);
        QObject target;
        QXmlStreamReader reader(xml);
        // The reader has to stand on the element's start tag before readSettingElement is called.
        QVERIFY(reader.readNextStartElement());
        SettingsStore::readSettingElement(&target, reader);
        QVERIFY(!reader.hasError());
        QCOMPARE(target.property(key.constData()), value);
        // Counting the properties shows that nothing was set beside the expected key, and nothing
        // at all for the element of the other platform.
        QCOMPARE(names(target).size(), value.isValid() ? 1 : 0);
    }

    void programResourceDefaults()
    {
        QObject target;
        loadProgramDefaults(&target);
        // The "mac" element after it does not replace the value.
        QCOMPARE(target.property("defaultdeviceapi").toString(), QStringLiteral("WASAPI"));
        // An element for another platform leaves no property behind, not even an empty one, so the
        // test asks for validity and not for an empty value.
        QVERIFY(!target.property("include@macbin").isValid());
        QCOMPARE(target.property("avidfolder@x64").toString(),
                 QStringLiteral("C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins"));
        const QVariantHash bin = target.property("include@winbin").toHash();
        QCOMPARE(bin.value("path").toString(), QStringLiteral("bin"));
        QCOMPARE(bin.value("source").toString(), QStringLiteral("bin/${platform}"));
        QCOMPARE(bin.value("content").toString(), QString());
        // The content is a list of words parted by spaces and kept as one text; index 2 is its
        // third word.
        QCOMPARE(target.property("include@selecttools").toHash().value("content").toString().split(' ').at(2),
                 QStringLiteral("dorvel"));
        QCOMPARE(target.property("maxlogs").toString(), QStringLiteral("20"));
        QCOMPARE(target.property("name").toString(), QStringLiteral("Korvane Pro"));

        // Document order: the common settings, then the edition's.
        const QList<QByteArray> order = names(target);
        QCOMPARE(order.first(), QByteArray("sampletype"));
        QVERIFY(order.indexOf("include@winbin") < order.indexOf("name"));
        QCOMPARE(order.last(), QByteArray("include@process"));
    }

    void editionChoice_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("major");
        QTest::newRow("none chooses the first") << QString() << true << "First" << "";
        QTest::newRow("second") << "second" << true << "Second" << "7";
        // An id that matches no edition makes load report failure, yet the common settings are
        // still on the target. The empty major stands for a property that was never set, since an
        // invalid value reads as an empty text.
        QTest::newRow("unknown") << "third" << false << "common" << "";
        QTest::newRow("case matters") << "Second" << false << "common" << "";
    }

    void editionChoice()
    {
        QFETCH(QString, requested);
        QFETCH(bool, found);
        QFETCH(QString, name);
        QFETCH(QString, major);
        QTemporaryDir dir;
        const QString resource = writeResource(dir, kTwoEditions);
        QObject target;
        // load takes the requested id and gives back the chosen one through the same variable, so
        // the fetched value is copied first. For "second" the name goes from "common" to "Second"
        // and major becomes 7.
        QString edition = requested;
        QCOMPARE(SettingsStore::load(&target, &edition, resource), found);
        QCOMPARE(target.property("name").toString(), name);
        QCOMPARE(target.property("major").toString(), major);
        // Holds for each row, the failing ones included: an edition that is skipped does not end
        // the reading.
        QCOMPARE(target.property("tail").toString(), QStringLiteral("after"));
    }

    void editionFile()
    {
        QTemporaryDir dir;
        // A folder without the file and a file without text both give an empty edition, the same
        // value that makes load choose the first one.
        QCOMPARE(SettingsStore::editionFromFile(dir.path()), QString());
        QFile file(dir.filePath("edition"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(SettingsStore::editionFromFile(dir.path()), QString());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the first line counts, and blanks around it are dropped, the carriage return
        // included: the bytes give "second", and "first" on the next line is ignored.
        file.write(" \tsecond \r\nfirst\n");
        file.close();
        QCOMPARE(SettingsStore::editionFromFile(dir.path()), QStringLiteral("second"));
    }

    void elementHoldingElementsEndsTheReading()
    {
        QTemporaryDir dir;
        const QString resource = writeResource(dir, R"(<settings>
            <before>1</before><nested><inner>2</inner></nested><after>3</after>
            <edition id="e"><name>E</name></edition></settings>)");
        QObject target;
        QString edition;
        // A setting may hold text but no elements. Reading stops at the nested one: what came
        // before it stays set, what comes after it is not read, and load returns false.
        QVERIFY(!SettingsStore::load(&target, &edition, resource));
        QCOMPARE(target.property("before").toString(), QStringLiteral("1"));
        QVERIFY(!target.property("after").isValid());
    }

    void notASettingsResource()
    {
        QTemporaryDir dir;
        QObject target;
        QString edition;
        QVERIFY(!SettingsStore::load(&target, &edition, writeResource(dir, "<other><edition id=\"e\"/></other>")));
        QVERIFY(!SettingsStore::load(&target, &edition, dir.filePath("missing.xml")));
        // Covers both calls above: neither a wrong root element nor a missing file leaves a
        // property on the target.
        QVERIFY(names(target).isEmpty());
    }

    void storeOverlay()
    {
        QObject target;
        target.setProperty("settingsversion", "130");
        target.setProperty("maxlogs", "20");
        target.setProperty("pluginspath", "/opt/korvane/Plugins");
        target.setProperty("shortcuts", QVariantMap{{"Edit/Heal", "Ctrl+Del"}});
        // Must come before applyStored: the snapshot is put on the target as "defaultsettings" and
        // would otherwise hold the user's values in place of the defaults.
        SettingsStore::captureDefaults(&target);

        auto store = newStore();
        // The same version as the target's, so the store is laid over the defaults and not
        // cleared.
        store->setValue("settingsversion", 130);
        store->setValue("maxlogs", 5);
        // This path and the session id below are in the store but must not be taken from it: the
        // first keeps its default, the second is not set at all.
        store->setValue("pluginspath", "/tmp/foreign");
        store->setValue("sessionid", "stolen");
        store->setValue("shortcuts", QVariantMap{{"Edit/Heal", "F9"}});
        store->setValue("tool.brisle.width", 3);
        store->sync();
        QSettings reopened(store->fileName(), QSettings::IniFormat);
        SettingsStore::applyStored(&target, reopened, false);

        // The INI store hands numbers back as text.
        QCOMPARE(target.property("maxlogs"), QVariant("5"));
        QCOMPARE(target.property("pluginspath").toString(), QStringLiteral("/opt/korvane/Plugins"));
        QVERIFY(!target.property("sessionid").isValid());
        QCOMPARE(target.property("shortcuts").toMap().value("Edit/Heal").toString(), QStringLiteral("F9"));
        QCOMPARE(target.property("tool.brisle.width").toInt(), 3);

        // The defaults were taken before the store was applied.
        const QVariantHash defaults = target.property("defaultsettings").toHash();
        QCOMPARE(defaults.value("shortcuts").toMap().value("Edit/Heal").toString(), QStringLiteral("Ctrl+Del"));
        QCOMPARE(defaults.value("maxlogs").toString(), QStringLiteral("20"));

        // Known names keep their place; names only the store has come last.
        const QList<QByteArray> order = names(target);
        // The version was set first and maxlogs second, so index 1 shows that overwriting the
        // value did not move it. The new name even comes after "defaultsettings", which was added
        // before the store was applied.
        QCOMPARE(order.indexOf("maxlogs"), 1);
        QCOMPARE(order.last(), QByteArray("tool.brisle.width"));
    }

    void changedVersionClearsTheStore()
    {
        QObject target;
        loadProgramDefaults(&target);
        const QString defaultShortcut = "Ctrl+Del";
        target.setProperty("shortcuts", QVariantMap{{"Edit/Heal", defaultShortcut}});
        auto store = newStore();
        // One less than the 130 of the resource, which is enough to drop the stored values; only
        // the new version is written back, and the target keeps its defaults.
        store->setValue("settingsversion", 129);
        store->setValue("shortcuts", QVariantMap{{"Edit/Heal", "F9"}});
        store->setValue("maxlogs", 3);
        SettingsStore::applyStored(&target, *store, false);

        QCOMPARE(store->allKeys(), QStringList{"settingsversion"});
        QCOMPARE(store->value("settingsversion").toInt(), 130);
        QCOMPARE(target.property("shortcuts").toMap().value("Edit/Heal").toString(), defaultShortcut);
        QCOMPARE(target.property("maxlogs").toString(), QStringLiteral("20"));
    }

    void resetClearsWithoutWriting()
    {
        QObject target;
        loadProgramDefaults(&target);
        auto store = newStore();
        store->setValue("settingsversion", 130);
        store->setValue("maxlogs", 3);
        // The versions agree here, so it is the last argument alone that empties the store. Not
        // even the version is written, which the second call below then finds missing and adds.
        SettingsStore::applyStored(&target, *store, true);
        QVERIFY(store->allKeys().isEmpty());
        QCOMPARE(target.property("maxlogs").toString(), QStringLiteral("20"));

        // The next start without the option writes the version again.
        SettingsStore::applyStored(&target, *store, false);
        QCOMPARE(store->allKeys(), QStringList{"settingsversion"});
    }

    void storedValueOfAnotherTypeThanAMap_data()
    {
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("taken");
        const QVariantMap keys{{"Edit/Heal", "Ctrl+Del"}};
        QTest::newRow("text over a map") << QVariant(keys) << QVariant("hello") << false;
        QTest::newRow("number over a map") << QVariant(keys) << QVariant(7) << false;
        QTest::newRow("list over a map") << QVariant(keys) << QVariant(QStringList{"a", "b"}) << false;
        QTest::newRow("text over a hash") << QVariant(QVariantHash{{"content", "x"}}) << QVariant("x") << false;
        QTest::newRow("map over a map") << QVariant(keys) << QVariant(QVariantMap{{"Edit/Heal", "F9"}}) << true;
        QTest::newRow("text over a text") << QVariant("20") << QVariant("5") << true;
    }

    // Readers of a map take anything else for an empty one: such a stored
    // value keeps the default, and says so.
    void storedValueOfAnotherTypeThanAMap()
    {
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, stored);
        QFETCH(bool, taken);
        QObject target;
        // Both sides carry version 1, so that the store is not cleared before the types are
        // compared.
        target.setProperty("settingsversion", 1);
        target.setProperty("shortcuts", defaultValue);
        auto store = newStore();
        store->setValue("settingsversion", 1);
        store->setValue("shortcuts", stored);
        store->sync();
        QSettings reopened(store->fileName(), QSettings::IniFormat);
        WindowTestSupport::LogCapture log;
        SettingsStore::applyStored(&target, reopened, false);
        const QVariant now = target.property("shortcuts");
        if (taken) {
            // Each comparison tells something for one kind of row: a map reads as an empty text
            // and a text as an empty map, so the one that does not fit compares two empty values.
            QCOMPARE(now.toString(), reopened.value("shortcuts").toString());
            QCOMPARE(now.toMap(), reopened.value("shortcuts").toMap());
            QVERIFY(log.linesStartingWith("settings: ").isEmpty());
        } else {
            QCOMPARE(now, defaultValue);
            QCOMPARE(log.linesStartingWith("settings: "),
                     QStringList{"settings: the stored \"shortcuts\" is not a map; its default stays"});
        }
    }

    // A file edited by hand may hold values in their typed form: a number
    // where the shortcut map belongs is dropped from the store, and the
    // writes that follow report no failure, whether they rewrite the file
    // or find nothing new to write.
    void typedValuesInTheFileAreWritten()
    {
        QObject target;
        loadProgramDefaults(&target);
        // Start-up sets the map beside the resource's settings.
        const QVariant defaultShortcuts = QVariantMap{{"Edit/Heal", "Ctrl+Del"}};
        target.setProperty("shortcuts", defaultShortcuts);
        // Files of names no store has opened yet: QSettings would answer a
        // path it read before from what it kept.
        const auto fileFor = [&target](const QString& name) {
            // The store's file name is built from this property, so it has to be set before the
            // path is worked out, and it stays set for the openStore call that follows.
            target.setProperty("name", name);
            const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/"
                                 + target.property("vendor").toString() + "/" + UserSettings::applicationName(&target)
                                 + ".conf";
            // The test writes the file before any store is opened, so the folder has to be made
            // here.
            QDir().mkpath(QFileInfo(path).path());
            return path;
        };
        // The backslashes are doubled so that the file holds the escapes themselves, as QSettings
        // writes a typed value; the checks below read it as the number 7.
        const QByteArray typedNumber = "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\a)";
        const QString path = fileFor("Typed One");
        // The version is the target's own, so the store is kept and its two values are judged one
        // by one: maxlogs takes the number, the shortcut map does not.
        QVERIFY(writeFile(path, "[General]\nsettingsversion=" + target.property("settingsversion").toByteArray()
                                    + "\nmaxlogs=" + typedNumber + "\nshortcuts=" + typedNumber + "\n"));
        WindowTestSupport::LogCapture log;
        {
            // The block ends the store before the file is read, so that whatever it writes on its
            // way out is in the bytes checked below.
            const auto store = SettingsStore::openStore(&target);
            QCOMPARE(store->fileName(), path);
            SettingsStore::applyStored(&target, *store, false);
            QString error;
            QVERIFY2(store->save(&error), qPrintable(error));
        }
        QCOMPARE(log.linesStartingWith("settings: "),
                 QStringList{"settings: the stored \"shortcuts\" is not a map; its default stays"});
        QCOMPARE(target.property("shortcuts"), defaultShortcuts);
        QCOMPARE(target.property("maxlogs").toInt(), 7);
        const QByteArray written = readFile(path);
        // The unfit value is gone from the file too, not just passed over, so the next start has
        // nothing left to complain about.
        QVERIFY(!readBack(written, "shortcuts").isValid());
        QCOMPARE(readBack(written, "maxlogs").toInt(), 7);
        QVERIFY(QFile::remove(path));

        // Nothing to write: the number in its typed form is still held.
        const QString unchanged = fileFor("Typed Two");
        QVERIFY(writeFile(unchanged, "[General]\nmaxlogs=" + typedNumber + "\n"));
        {
            const auto store = SettingsStore::openStore(&target);
            QString error;
            QVERIFY2(store->save(&error), qPrintable(error));
        }
        QVERIFY(QFile::remove(unchanged));
    }

    void invalidValuesNeverRemoveASetting()
    {
        QObject target;
        target.setProperty("settingsversion", 1);
        target.setProperty("coloricon", "#d0d0d0");
        auto store = newStore();
        store->setValue("settingsversion", 1);
        // Setting a dynamic property to an invalid value removes it, so applyStored has to pass
        // over such an entry or the default would be lost.
        store->setValue("coloricon", QVariant());
        SettingsStore::applyStored(&target, *store, false);
        QCOMPARE(target.property("coloricon").toString(), QStringLiteral("#d0d0d0"));
    }

    // Every kind of value the program stores is found again in the file
    // written: a check that took one for lost would put the old file back
    // and lose the setting each time.
    void everyKindOfValueLands_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << QVariant("#d0d0d0");
        QTest::newRow("empty text") << QVariant("");
        // A leading "@" marks typed values in the INI format, so QSettings has to escape it in a
        // text; otherwise this one would come back as no value.
        QTest::newRow("text starting with @") << QVariant("@Invalid()");
        QTest::newRow("text with a comma and quotes") << QVariant("a, \"b\"; c=d");
        // The literal is split because "e" is a hex digit and would be read as part of the escape
        // before it.
        QTest::newRow("text beyond Latin-1") << QVariant(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xe9\x9f\xb3"));
        QTest::newRow("number") << QVariant(-42);
        QTest::newRow("large number") << QVariant(qlonglong(1) << 40);
        QTest::newRow("fraction") << QVariant(0.1);
        QTest::newRow("truth value") << QVariant(false);
        QTest::newRow("text list") << QVariant(QStringList{"/a/one.kvp", "/b/two, three.kvp"});
        QTest::newRow("one-item list") << QVariant(QStringList{"/a/one.kvp"});
        QTest::newRow("empty list") << QVariant(QStringList());
        QTest::newRow("list of numbers") << QVariant(QVariantList{1, 2.5});
        QTest::newRow("map") << QVariant(QVariantMap{{"Edit/Heal", "F9"}, {"list", QStringList{"x", "y"}}});
        QTest::newRow("hash") << QVariant(QVariantHash{{"content", "a b"}, {"id", 3}});
        // The length is given because the bytes hold a null, where a plain C string would end; the
        // closing bracket is also the character that ends a typed value in the file.
        QTest::newRow("bytes") << QVariant(QByteArray("a\0b\n)", 5));
        QTest::newRow("rectangle") << QVariant(QRect(-10, 20, 300, 400));
        // Even an entry without a value keeps its key in the file, as the list of keys checked by
        // the test expects.
        QTest::newRow("no value") << QVariant();
    }

    void everyKindOfValueLands()
    {
        QFETCH(QVariant, value);
        QObject target;
        loadProgramDefaults(&target);
        WindowTestSupport::LogCapture log;
        QString path;
        {
            // Saved, then checked again as the store goes with nothing new.
            const auto store = SettingsStore::openStore(&target);
            path = store->fileName();
            store->setValue("coloricon", "#010203");
            store->setValue("value", value);
            QVERIFY(store->save());
        }
        {
            // Written as the store goes.
            const auto store = SettingsStore::openStore(&target);
            store->setValue("value2", value);
        }
        // Asked after both stores are gone, since the second reports a failed write only in the
        // log.
        QVERIFY(log.linesStartingWith("settings:").isEmpty());
        const QByteArray written = readFile(path);
        // The second store added its key to those of the first, so the rewrite lost nothing. No
        // version is among them because applyStored was not called.
        QCOMPARE(readBack(written).toStringList(), (QStringList{"coloricon", "value", "value2"}));
        QCOMPARE(readBack(written, "coloricon").toString(), QStringLiteral("#010203"));
        QVERIFY(QFile::remove(path));
    }

    void fullDiskKeepsTheStoredSettings_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<qint64>("fromEnd"); // the file size limit: this many bytes short of the new file
        QTest::addColumn<bool>("empty");     // the file held no settings yet
        for (const char* writer : {"save", "store going", "storeUserSetting"}) {
            // Far more than the file's size, so the limit comes out as 0 and not one byte can be
            // written.
            QTest::addRow("%s: nothing written", writer) << QString(writer) << qint64(1 << 20) << false;
            QTest::addRow("%s: half way", writer) << QString(writer) << qint64(-1) << false;
            QTest::addRow("%s: inside the last line", writer) << QString(writer) << qint64(10) << false;
            QTest::addRow("%s: last byte", writer) << QString(writer) << qint64(1) << false;
        }
        QTest::newRow("save: first settings, half way") << QString("save") << qint64(-1) << true;
        QTest::newRow("save: first settings, last byte") << QString("save") << qint64(1) << true;
    }

    // A full disk anywhere in a rewrite of the settings file, its last
    // buffered bytes included, is reported and leaves the file byte for byte
    // as it was, with nothing beside it; the same write without the limit
    // lands whole.
    void fullDiskKeepsTheStoredSettings()
    {
        QFETCH(QString, writer);
        QFETCH(qint64, fromEnd);
        QFETCH(bool, empty);
        QObject defaults;
        loadProgramDefaults(&defaults);
        // The writers that open the store through the application object.
        TestSupport::AppPropertyScope identity;
        for (const char* name : {"vendor", "name", "major", "minor"})
            identity.set(name, defaults.property(name));

        QString path;
        {
            const auto store = SettingsStore::openStore(QCoreApplication::instance());
            path = store->fileName();
            // Starts from a known state whatever the store held. For the rows that begin without
            // settings, the save must leave a file that exists and is empty.
            store->clear();
            if (!empty) {
                store->setValue("settingsversion", 130);
                store->setValue("recentfilelist", QStringList{"/a/one.kvp", "/b/two.kvp"});
                store->setValue("shortcuts", QVariantMap{{"Edit/Heal", "F9"}});
            }
            QVERIFY(store->save());
        }
        const QByteArray old = readFile(path);
        QCOMPARE(old.isEmpty(), empty);
        const QDir folder = QFileInfo(path).dir();
        // The folder's contents before the write, hidden files included, to show later that a
        // failed write left no lock, link or save file.
        const QStringList beside = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        // Stores a long last folder; true when no failure was reported.
        const QString folderValue = "/home/someone/" + QString(600, 'x');
        const auto write = [&] {
            WindowTestSupport::LogCapture log;
            bool saved = true;
            if (writer == "storeUserSetting") {
                storeUserSetting("lastfolder", folderValue);
            } else {
                // The store ends with this block, before the log is asked, so a failure while it
                // goes is counted as well. For the "store going" writer the log is the only sign
                // of it.
                const auto store = SettingsStore::openStore(QCoreApplication::instance());
                store->setValue("lastfolder", folderValue);
                if (writer == "save")
                    saved = store->save();
            }
            return saved && log.linesStartingWith("settings:").isEmpty()
                   && log.linesStartingWith("the setting").isEmpty();
        };
        // The run without a limit gives the size of the complete new file, from which the limit is
        // reckoned. The old bytes are then put back so that the limited run starts from the same
        // state.
        QVERIFY(write());
        const QByteArray whole = readFile(path);
        QCOMPARE(readBack(whole, "lastfolder").toString(), folderValue);
        QCOMPARE(readBack(whole, "shortcuts").toMap().value("Edit/Heal").toString(), empty ? QString() : "F9");
        QVERIFY(writeFile(path, old));

        {
            // For a new file of 900 bytes the limits are 0 for "nothing written", since 900 less a
            // megabyte is negative, 450 for half way, 890 inside the last line and 899 for the
            // last byte.
            const qint64 limit = fromEnd < 0 ? whole.size() / 2 : qMax<qint64>(0, whole.size() - fromEnd);
            const TestSupport::FileSizeLimit full(limit);
            QVERIFY(full.isOk());
            QVERIFY(!write());
        }
        QCOMPARE(readFile(path), old);
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), beside);
        // The mask picks the bits of the group and of others: keeping or putting back the old file
        // must not open it to them.
        QCOMPARE(QFile::permissions(path) & 0x0077, QFile::Permissions());
        QVERIFY(QFile::remove(path));
    }

    // A write ended part-way leaves a second link, the lock and (on a file
    // system without unnamed files) a save file beside the settings file; the
    // next start removes the link and the lock, keeps the settings as they
    // were, a link of a process that still runs, and any file whose name
    // tells no maker: a save file of QSettings is named like a copy of the
    // user's.
    void interruptedWriteLeavesNothingAfterTheNextStart()
    {
        QObject defaults;
        loadProgramDefaults(&defaults);
        TestSupport::AppPropertyScope identity;
        for (const char* name : {"vendor", "name", "major", "minor"})
            identity.set(name, defaults.property(name));
        QString path;
        QStringList storeName;
        {
            const auto store = SettingsStore::openStore(QCoreApplication::instance());
            store->setValue("coloricon", "#010203");
            QVERIFY(store->save());
            path = store->fileName();
            // The helper is a separate process and gets the store's two names as arguments, so
            // that it writes to the very file made here.
            storeName << store->organizationName() << store->applicationName();
        }
        const QByteArray old = readFile(path);
        const QFileInfo info(path);
        const auto beside = [&] {
            return info.dir().entryList({info.fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
        };

        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start(QStringLiteral(KORVANE_SETTINGS_WRITE_HELPER), storeName << QStringLiteral("2000"));
        QVERIFY(helper.waitForFinished(60000));
        // The helper has to die in the middle of its work; a normal exit would mean that no write
        // was interrupted and the rest would prove nothing.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const QStringList left = beside();
        QVERIFY2(left.contains(info.fileName() + QStringLiteral(".lock"))
                     && left.filter(QStringLiteral(".kept(")).size() == 1,
                 qPrintable(left.join(QLatin1Char(' '))));
        const QStringList copies = {info.fileName() + ".aB3xY9", info.fileName() + ".backup"};
        for (const QString& name : copies)
            QVERIFY(writeFile(info.dir().filePath(name), "lastfolder=/x"));
        // A process that runs: the one that started this test.
        const QString live = path + QStringLiteral(".kept(%1%2%3)")
                                        .arg(::getppid(), 8, 16, QLatin1Char('0'))
                                        .arg(processStartTime(::getppid()), 16, 16, QLatin1Char('0'))
                                        .arg(QString(16, '0'));
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(live).constData()), 0);

        // The store is a temporary and is gone at the end of this statement, before the folder is
        // listed.
        SettingsStore::openStore(QCoreApplication::instance())->removeLeftovers();
        QStringList expected = copies + QStringList{info.fileName(), QFileInfo(live).fileName()};
        // The folder listing comes sorted by name, so the expected names have to be in order too.
        expected.sort();
        QCOMPARE(beside(), expected);
        QCOMPARE(readFile(path), old);
        for (const QString& name : copies)
            QCOMPARE(readFile(info.dir().filePath(name)), QByteArray("lastfolder=/x"));
        for (const QString& name : expected)
            QVERIFY(QFile::remove(info.dir().filePath(name)));
    }

    // A settings file that is a link into another folder: writes and the
    // start-up clean-up take the lock of the path as given, put their
    // second links beside it, and never touch the folder the link leads to.
    void linkedSettingsFile()
    {
        const QTemporaryDir home;
        // Declared after the temporary folder, so it ends before that folder is deleted.
        const TestSupport::SettingsFolderScope settingsFolder(home.filePath("config"));
        const QString given = home.filePath("config/TRELMO-linked/Linked 1.0.conf");
        const QString target = home.filePath("dotfiles/korvane.conf");
        QVERIFY(QDir().mkpath(QFileInfo(given).absolutePath()) && QDir().mkpath(QFileInfo(target).absolutePath()));
        QVERIFY(writeFile(target, "[General]\ncoloricon=#010203\n"));
        QVERIFY(QFile::link(target, given));
        // Has the shape of a leftover's name, 8 hex digits of the process id and 32 more, for a
        // process that has ended. Beside the given path it marks a file to remove; in the linked
        // folder it must save nobody's file from being left alone.
        const QString gone = QStringLiteral("(%1%2)").arg(goneProcessId(), 8, 16, QLatin1Char('0')).arg(QString(32, '3'));
        for (const QString& name : QStringList{".backup", ".old123", ".README", ".kept" + gone, ".check" + gone})
            QVERIFY(writeFile(target + name, "someone's"));
        const QDir linkedFolder = QFileInfo(target).dir();
        const QStringList theirs = linkedFolder.entryList(QDir::Files | QDir::Hidden);
        const auto unchanged = [&] {
            if (linkedFolder.entryList(QDir::Files | QDir::Hidden) != theirs)
                return false;
            for (const QString& name : theirs) {
                // The settings file itself may change, as the store writes through the link; the
                // other files must keep their bytes.
                if (name != QFileInfo(target).fileName() && readFile(linkedFolder.filePath(name)) != "someone's")
                    return false;
            }
            return true;
        };

        {
            GuardedSettings store("TRELMO-linked", "Linked 1.0");
            QCOMPARE(store.fileName(), given);
            store.setValue("coloricon", "#040506");
            QVERIFY(store.save());
        }
        // A rewrite that replaced the path by a new file would turn the link into a plain file and
        // leave the real settings behind.
        QVERIFY(QFileInfo(given).isSymLink());
        QCOMPARE(readBack(readFile(target), "coloricon").toString(), QStringLiteral("#040506"));
        QVERIFY(unchanged());

        // Left by a write that was killed: its kept link beside the link.
        const QString left = given + ".kept" + gone;
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(left).constData()), 0);
        {
            QLockFile writing(given + ".lock");
            // Stands for a writer at work. While the lock is held, the clean-up must leave the
            // kept link, which that writer may still need; once the block has released it, the
            // same call removes the link.
            QVERIFY(writing.tryLock(0));
            GuardedSettings("TRELMO-linked", "Linked 1.0").removeLeftovers();
            QVERIFY(QFileInfo::exists(left));
        }
        GuardedSettings("TRELMO-linked", "Linked 1.0").removeLeftovers();
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(unchanged());
        // System entries are listed as well, so a dangling link would show up. Only the settings
        // link may be left, which means that the lock is gone too.
        QCOMPARE(QDir(QFileInfo(given).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(given).fileName()});
    }

    void storeIsNamedAfterTheEdition()
    {
        QObject target;
        loadProgramDefaults(&target);
        const auto store = SettingsStore::openStore(&target);
        // The organization comes from the vendor property, and the application name joins the
        // edition's name with its version.
        QCOMPARE(store->organizationName(), QStringLiteral("TRELMO"));
        QCOMPARE(store->applicationName(), QStringLiteral("Korvane Pro 5.0"));
    }

    // The store holds file paths: its file is its owner's alone from the
    // first write on, and an older one open to others is closed to them.
    void storeIsPrivate()
    {
        // For a file of the current user Qt reports the owner bits and the user bits together, so
        // both sets are needed for an exact comparison.
        const QFile::Permissions ownerOnly =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QObject target;
        loadProgramDefaults(&target);
        QString path;
        {
            const auto store = SettingsStore::openStore(&target);
            path = store->fileName();
            store->setValue("coloricon", "#010203");
            QVERIFY(store->save());
        }
        QCOMPARE(QFile::permissions(path) & 0x7777, ownerOnly);
        // Opens the file to others on purpose. The store that follows only reads a value, so it is
        // shown that the rights are narrowed without a write being asked for.
        QVERIFY(QFile::setPermissions(path, ownerOnly | QFile::ReadGroup | QFile::ReadOther));
        {
            const auto store = SettingsStore::openStore(&target);
            QCOMPARE(store->value("coloricon").toString(), QStringLiteral("#010203"));
        }
        QCOMPARE(QFile::permissions(path) & 0x7777, ownerOnly);
        QVERIFY(QFile::remove(path));
    }
};

// Makes a QCoreApplication, whose instance several tests hand to openStore, and needs no display.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
