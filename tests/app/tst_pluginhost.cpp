/*
 * Fills a temporary folder with copies of a probe library, starts a main window on it and checks
 * what the window made of them. The evidence comes from the probes' own log of calls, the window's
 * lists of plug-ins and loaders, its process menu and the captured log lines. Folder, settings and
 * include entries must be in place before the window is constructed, since loading happens in its
 * constructor. The last test destroys the window early to check the order of tear-down.
 */
#include "app/MainWindow.h"

#include "tests/app/WindowTestSupport.h"

#include "pluginapi/IFilePlugin.h"
#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QPluginLoader>
#include <QToolBar>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

// The plug-in host: which files of the plug-in folder become plug-ins, in
// which order they are initialised, and where each is filed. One probe
// library, copied under names that spell what each copy answers (see
// tests/fixtures/hostprobe/ProbeTraits.h), plays every plug-in.
class TestPluginHost : public QObject
{
    Q_OBJECT

private:
    // Held by the test object, so the library files outlive the window local to each test.
    std::unique_ptr<PluginTree> m_tree;

    // Entries are paths below the plug-in folder. A prefix such as "fifo:" or "links:" is handed
    // on to PluginTree::add, which puts something other than a plain copy there.
    void prepare(const QStringList& files)
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        for (const QString& file : files)
            QVERIFY2(m_tree->add(file, KORVANE_HOSTPROBE), qPrintable(file));
    }

    // Keeps the order of the list, so comparing names checks the order of filing as well as the
    // members.
    static QStringList names(const QList<IToolPlugin*>& tools)
    {
        QStringList result;
        for (IToolPlugin* tool : tools)
            result << tool->name();
        return result;
    }

    static QStringList names(const QList<IFilePlugin*>& plugins)
    {
        QStringList result;
        for (IFilePlugin* plugin : plugins)
            result << plugin->name();
        return result;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        // A failure in initTestCase keeps Qt Test from running the other tests, so a probe that
        // was not built shows up once, here.
        QVERIFY(QFileInfo(KORVANE_HOSTPROBE).isFile());
    }

    void castingOrderAndFiling_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("includes"); // "path|content", in property order
        // Holds the plug-ins whose initialize was called, also those where it failed; the two
        // columns after it hold those that were filed.
        QTest::addColumn<QStringList>("initialized");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QStringList>("filePlugins");
        QTest::addColumn<int>("count");

        const QStringList three{"Tools/amber_tool_gA", "Tools/birch_tool_gA", "Tools/cedar_tool_gA"};
        const QStringList inOrder{"amber", "birch", "cedar"};
        QTest::newRow("folder order without includes") << three << QStringList() << inOrder << inOrder
                                                       << QStringList() << 3;
        // The content is a list of name parts separated by blanks. Cedar and amber are cast first,
        // as listed, and birch follows from the rest of the folder.
        QTest::newRow("includes first, in their order")
            << three << QStringList{"Plugins/Tools|cedar amber"} << QStringList{"cedar", "amber", "birch"}
            << QStringList{"cedar", "amber", "birch"} << QStringList() << 3;
        // "BIR" is found in "birch", and the path matches without regard to case too.
        QTest::newRow("substrings without case")
            << three << QStringList{"plugins/TOOLS|BIR"} << QStringList{"birch", "amber", "cedar"}
            << QStringList{"birch", "amber", "cedar"} << QStringList() << 3;
        QTest::newRow("a setting without path or content is skipped")
            << three << QStringList{"|cedar", "Plugins/Tools|"} << inOrder << inOrder << QStringList() << 3;
        // "cedar  birch" splits into "cedar", an empty part and "birch". The empty part is
        // contained in every name, so it takes amber and birch in folder order. Olive lies outside
        // Plugins/Tools and comes with the rest.
        QTest::newRow("a double blank names every library of the path")
            << three + QStringList{"Other/olive_tool_gA"} << QStringList{"Plugins/Tools|cedar  birch"}
            << QStringList{"cedar", "amber", "birch", "olive"} << QStringList{"cedar", "amber", "birch", "olive"}
            << QStringList() << 4;
        // The second include finds birch already cast and adds cedar alone; amber is left for the
        // end.
        QTest::newRow("a name in two includes is cast once")
            << three << QStringList{"Plugins/Tools|birch", "Plugins/Tools|birch cedar"}
            << QStringList{"birch", "cedar", "amber"} << QStringList{"birch", "cedar", "amber"} << QStringList()
            << 3;
        // Initialising follows the folder, but cedar is filed next to amber because both are in
        // group A.
        QTest::newRow("tools of one group stay together")
            << QStringList{"Tools/amber_tool_gA", "Tools/birch_tool_gB", "Tools/cedar_tool_gA"} << QStringList()
            << inOrder << QStringList{"amber", "cedar", "birch"} << QStringList() << 3;
        // Delta answers as file and tool and is filed as a file plug-in; amber answers as tool and
        // process and is filed as a tool. Neither shows up in a second list.
        QTest::newRow("two identifiers: the first in file, device, tool, process")
            << QStringList{"Files/delta_tool_file", "Tools/amber_tool_process_gA"} << QStringList()
            << QStringList{"delta", "amber"} << QStringList{"amber"} << QStringList{"delta"} << 2;
        // Amber is initialised first through the include and fails: it is missing from the tools,
        // yet the count is 2.
        QTest::newRow("a failed initialize is counted, not filed")
            << QStringList{"Tools/amber_tool_fail_gA", "Tools/birch_tool_gA"} << QStringList{"Plugins/Tools|amber"}
            << QStringList{"amber", "birch"} << QStringList{"birch"} << QStringList() << 2;
        QTest::newRow("outward link, non-library and hidden file skipped")
            << QStringList{"out:Tools/amber_tool_gA", "text:Tools/birch.txt", "Tools/.hidden_tool_gA",
                           "Tools/cedar_tool_gA"}
            << QStringList() << QStringList{"cedar"} << QStringList{"cedar"} << QStringList() << 1;
        // Neither blocks start-up: a FIFO is never read, and the walk does not
        // leave the plug-in folder.
        QTest::newRow("a FIFO and a link to the root skipped")
            << QStringList{"fifo:Tools/amber_tool_gA", "root:Tools/all", "Tools/cedar_tool_gA"} << QStringList()
            << QStringList{"cedar"} << QStringList{"cedar"} << QStringList() << 1;
        // Each folder of the tree is walked once, not once per path to it.
        QTest::newRow("a tree of links before the plug-ins")
            << QStringList{"links:Tools/aaa", "Tools/amber_tool_gA", "links:Files/aaa", "Files/delta_file"}
            << QStringList() << QStringList{"delta", "amber"} << QStringList{"amber"} << QStringList{"delta"} << 2;
        // One entry ends in ".plugin" and one has no suffix, so cedar is the one that loads.
        QTest::newRow("only libraries of the platform's suffix are probed")
            << QStringList{"named:Tools/amber_tool_gA.plugin", "named:Tools/birch_tool_gA", "Tools/cedar_tool_gA"}
            << QStringList() << QStringList{"cedar"} << QStringList{"cedar"} << QStringList() << 1;
    }

    void castingOrderAndFiling()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, includes);
        QFETCH(QStringList, initialized);
        QFETCH(QStringList, tools);
        QFETCH(QStringList, filePlugins);
        QFETCH(int, count);
        prepare(files);
        // The text before the bar is the path and all after it the content: "|cedar" gives an
        // empty path, "Plugins/Tools|" an empty content.
        for (int i = 0; i < includes.size(); ++i)
            addInclude(QString::number(i), includes.at(i).section('|', 0, 0), includes.at(i).section('|', 1));

        // The "Plugins loaded" line is logged during construction, so capturing starts before it.
        LogCapture log;
        MainWindow window;
        // Every table was written before its plug-in's initialize ran.
        QCOMPARE(probeLog("initialize "), initialized);
        QCOMPARE(names(window.toolPlugins()), tools);
        QCOMPARE(names(window.filePlugins()), filePlugins);
        QCOMPARE(log.linesStartingWith(QString::number(count) + " Plugins loaded").size(), 1);
        // Files that were skipped leave no loader behind, and a plug-in whose initialize failed
        // keeps its own, marked as cast like the others.
        QCOMPARE(window.pluginLoaders().size(), count);
        for (QPluginLoader* loader : window.pluginLoaders())
            QVERIFY(loader->property("casted").toBool());
    }

    // An object that answers no identifier stays loaded and is tried again
    // by every later match; it is not counted.
    void objectWithoutIdentifierIsRetried()
    {
        prepare({"Tools/nomad", "Tools/amber_tool_gA"});
        addInclude("first", "Plugins/Tools", "nomad");
        LogCapture log;
        MainWindow window;
        // Nomad is asked for the include, then again when the rest of the folder is gone through,
        // after amber.
        QCOMPARE(probeLog("asked "), QStringList({"nomad", "amber", "nomad"}));
        QCOMPARE(log.linesStartingWith("1 Plugins loaded").size(), 1);
        // Two attempts at nomad still make one loader.
        QCOMPARE(window.pluginLoaders().size(), 2);
        QPluginLoader* nomad = window.pluginLoaders().last();
        QVERIFY(nomad->fileName().endsWith("nomad.so"));
        QVERIFY(!nomad->property("casted").toBool());
        QVERIFY(nomad->isLoaded());
    }

    // A folder of junk libraries costs at most its kind's bound of probes,
    // and hides neither the plug-ins of another kind nor those nearer the
    // plug-in folder.
    void junkHidesNoPlugin()
    {
        prepare({"Process/amber_process_aOne", "Files/delta_file", "Tools/zeta_tool_gA"});
        QDir junk(m_tree->plugins() + "/Tools/junk");
        QVERIFY(junk.mkpath("."));
        // 300 empty files exceed the bound of 256 for the Tools folder, and none of them can be
        // loaded as a library.
        for (int i = 0; i < 300; ++i) {
            QFile file(junk.filePath(QString("j%1.so").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        LogCapture log;
        MainWindow window;
        // The order is that of the folders: Files, Process, Tools. Zeta lies directly in Tools and
        // is found although the junk below it uses up the bound.
        QCOMPARE(probeLog("initialize "), QStringList({"delta", "amber", "zeta"}));
        QCOMPARE(log.linesStartingWith("3 Plugins loaded").size(), 1);
        // The log names the resolved path, which differs from the plain one if the temporary
        // folder is reached through a link.
        const QString tools = QFileInfo(m_tree->plugins()).canonicalFilePath() + "/Tools";
        QCOMPARE(log.linesStartingWith("file listing: "),
                 QStringList{"file listing: " + tools + " holds more than 256 files ending in \".so\"; "
                                                        "the rest is left out"});
    }

    void missingFolderLoadsNothing()
    {
        prepare({});
        // Set after prepare, so that the settings are loaded as usual and the folder alone is
        // missing.
        QCoreApplication::instance()->setProperty("pluginspath", m_tree->plugins() + "/nosuch");
        LogCapture log;
        MainWindow window;
        QCOMPARE(log.linesStartingWith("0 Plugins loaded").size(), 1);
        QVERIFY(window.pluginLoaders().isEmpty());
    }

    // Process plug-ins with one submenu title share the submenu; an empty
    // title puts the actions into the menu itself. An action runs its
    // process through the edit manager with its own text.
    void processMenu()
    {
        // Amber and cedar share the submenu title "Amp", birch has none, and delta fails to
        // initialise.
        prepare({"Process/amber_process_sAmp_aOne_aUno", "Process/birch_process_aTwo",
                 "Process/cedar_process_sAmp_aThree", "Process/delta_process_fail_aNone"});
        MainWindow window;
        const QList<QAction*> entries = window.processMenu()->actions();
        // One entry is the shared submenu and one is birch's action; delta's "None" does not
        // appear.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), QString("Amp"));
        QVERIFY(entries.at(0)->menu());
        QStringList amp;
        for (QAction* action : entries.at(0)->menu()->actions())
            amp << action->text();
        // Cedar's action is added behind amber's two in the submenu that already exists.
        QCOMPARE(amp, QStringList({"One", "Uno", "Three"}));
        QCOMPARE(entries.at(1)->text(), QString("Two"));
        QCOMPARE(window.processPlugins().size(), 3);

        // Index 2 is "Three": the submenu was made for amber, but the action must run cedar's
        // process.
        entries.at(0)->menu()->actions().at(2)->trigger();
        entries.at(1)->trigger();
        QCOMPARE(probeLog("execute "), QStringList({"cedar Three", "birch Two"}));
    }

    // The tool plug-ins' widgets are parts of the plug-in objects: the window
    // lets go of them before the plug-ins are unloaded.
    void pluginWidgetsInTheBarsGoWithTheirPlugin()
    {
        prepare({"Tools/amber_tool_gA"});
        // Held by pointer so that the window can be destroyed in the middle of the test.
        auto window = std::make_unique<MainWindow>();
        QCOMPARE(window->toolPlugins().size(), 1);
        IToolPlugin* tool = window->toolPlugins().first();
        QToolBar* bar = window->addToolBar("Tools");
        // A tool bar takes ownership of a widget added to it. If the window kept that, it would
        // delete an object that is part of the plug-in.
        bar->addWidget(tool->toolButton());
        window->addToolBar(tool->toolBar());
        // A QPointer turns null when its object is destroyed, so it can still be read after the
        // plug-in is gone.
        QPointer<QToolBar> options(tool->toolBar());
        // After this the tool pointer is dangling and must not be used.
        window.reset();
        QVERIFY(options.isNull());
    }
};

// The application object made here holds the properties that settings and includes are read from.
QTEST_MAIN(TestPluginHost)
#include "tst_pluginhost.moc"
