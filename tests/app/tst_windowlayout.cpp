/*
 * Checks saving and loading of window layouts, the building of the style sheet, and entering and
 * leaving full screen. A layout is judged by an Arrangement, the window's geometry together with
 * the dock area of its history panel, taken before and after a command. The file format and the
 * sheet builder are also tested directly, without a window. Tests that need a window call
 * prepare() first for a new plug-in tree, a new folder and loaded settings, then set application
 * properties, then construct the window, which reads them as it starts. The style sheet belongs to
 * the application, not to one window.
 */
#include "app/MainWindow.h"

#include "app/LayoutFile.h"
#include "app/StyleSheet.h"
#include "panels/HistoryPanel.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHash>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;
using TestSupport::FileAnswer;

namespace {

using Properties = QHash<QString, QString>;

// Succeeds only when the whole array was accepted. Existing content is truncated first, so a test
// can reuse a path.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives an empty array when the file can't be opened, so a missing file never equals the non-empty
// content the tests expect.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the window stands and how its docks lie.
struct Arrangement
{
    // QWidget's geometry leaves out the window frame, and setGeometry() takes the same rectangle,
    // so values can be compared directly.
    QRect geometry;
    Qt::DockWidgetArea history;
    bool operator==(const Arrangement& other) const
    {
        return geometry == other.geometry && history == other.history;
    }
};

Arrangement arrangementOf(MainWindow& window)
{
    // Moves, resizes and dock changes may still be waiting as events; without this the old
    // position could be read.
    QCoreApplication::processEvents();
    return {window.geometry(), window.dockWidgetArea(window.historyPanel())};
}

// QCOMPARE finds this overload through the argument's namespace and prints its result on a
// mismatch, then frees the string. A window at 40,30 with its dock on the left reads "40,30
// 1000x700 dock 1".
char* toString(const Arrangement& arrangement)
{
    const QRect& r = arrangement.geometry;
    return QTest::toString(QStringLiteral("%1,%2 %3x%4 dock %5")
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height())
                               .arg(int(arrangement.history)));
}

// A window signal's number of connections.
int connectionsOf(const QObject* sender, const char* signal)
{
    // QObject::receivers() is protected. The using declaration makes its name accessible, while
    // the member pointer keeps the type of QObject's own method, so it can be called on any
    // QObject without a cast. The signal must be given in the form that SIGNAL() produces.
    struct Peek : QObject
    {
        using QObject::receivers;
    };
    return (sender->*(&Peek::receivers))(signal);
}

} // namespace

// Window layout files, the style sheet, full screen and its check mark.
class TestWindowLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PluginTree> m_tree;
    std::unique_ptr<QTemporaryDir> m_folder;

    // Runs once for each data row too. Replacing the folder deletes the previous one with its
    // files, so rows can reuse file names.
    void prepare()
    {
        m_tree = std::make_unique<PluginTree>();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
    }

    QString file(const QString& name) const { return m_folder->filePath(name); }

    // The window moved and its history dock on the left, saved through the
    // Save Layout command; then put back where it was.
    bool saveMovedLayout(MainWindow& window, const QString& path, Arrangement* saved)
    {
        // Kept so that the window can be put back after the save and a later load has something to
        // change.
        const QRect before = window.geometry();
        window.setGeometry(QRect(40, 30, 1000, 700));
        window.addDockWidget(Qt::LeftDockWidgetArea, window.historyPanel());
        *saved = arrangementOf(window);
        {
            // The block ends this answer before the caller installs its own for loading.
            FileAnswer answer(path);
            window.actions().saveLayout->trigger();
        }
        window.addDockWidget(Qt::RightDockWidgetArea, window.historyPanel());
        window.setGeometry(before);
        // True only if the file exists and the window no longer stands as saved. If both
        // arrangements were equal, a load that did nothing would pass.
        return QFile::exists(path) && !(arrangementOf(window) == *saved);
    }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void layoutRoundTrip()
    {
        prepare();
        MainWindow window;
        Arrangement saved;
        QVERIFY(saveMovedLayout(window, file("mine.layout"), &saved));
        QByteArray geometry;
        QByteArray state;
        // Makes sure the file splits into its two records before the window is asked to load it.
        QVERIFY(LayoutFile::read(file("mine.layout"), &geometry, &state));

        FileAnswer answer(file("mine.layout"));
        window.actions().loadLayout->trigger();
        // The window was moved away after saving, so only the load can have brought the saved
        // arrangement back.
        QCOMPARE(arrangementOf(window), saved);
        QCOMPARE(answer.requests.size(), 1);
        const Prompt::FileRequest& request = answer.requests.first();
        QCOMPARE(request.caption, QStringLiteral("Load Layout"));
        QCOMPARE(request.directory, QString());
        QCOMPARE(request.filter, QCoreApplication::applicationName() + " Layout (*.layout)");
    }

    void saveRequest()
    {
        prepare();
        MainWindow window;
        FileAnswer answer{QString()}; // cancelled: nothing is written
        window.actions().saveLayout->trigger();
        QCOMPARE(answer.requests.size(), 1);
        QCOMPARE(answer.requests.first().mode, Prompt::FileMode::Save);
        QCOMPARE(answer.requests.first().caption, QStringLiteral("Save Layout"));
        // The save request puts a bare file name in the directory field, whereas the load request
        // leaves that field empty.
        QCOMPARE(answer.requests.first().directory, QStringLiteral("default.layout"));
        QCOMPARE(answer.requests.first().filter, QCoreApplication::applicationName() + " Layout (*.layout)");
    }

    // Files from the user that are no layout change nothing, not even the
    // geometry when only the state is missing or refused.
    void badLayoutFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("one byte") << "one byte";
        QTest::newRow("length byte past the end") << "short geometry";
        QTest::newRow("no state record") << "no state";
        QTest::newRow("geometry refused") << "bad geometry";
        QTest::newRow("state refused") << "bad state";
        QTest::newRow("over 1 MiB") << "huge";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("no such file") << "missing";
    }

    // Each row starts from a good layout file, damages one aspect of it and loads the result. The
    // window must then stand exactly as it did before.
    void badLayoutFiles()
    {
        QFETCH(QString, kind);
        prepare();
        MainWindow window;
        Arrangement saved;
        QVERIFY(saveMovedLayout(window, file("good.layout"), &saved));
        QByteArray geometry;
        QByteArray state;
        QVERIFY(LayoutFile::read(file("good.layout"), &geometry, &state));

        QByteArray bytes;
        // The first byte announces the geometry's length. "one byte" has nothing after it, and
        // "short geometry" lacks the last byte promised. The two refused kinds keep the right
        // lengths but fill one record with x. "huge" is a good layout with MaxBytes zeros behind
        // it, so it exceeds the limit by its own length. "empty" and "missing" match no branch and
        // leave the array empty.
        if (kind == "one byte")
            bytes = QByteArray(1, char(geometry.size()));
        else if (kind == "short geometry")
            bytes = QByteArray(1, char(geometry.size())) + geometry.left(geometry.size() - 1);
        else if (kind == "no state")
            bytes = LayoutFile::join(geometry, QByteArray());
        else if (kind == "bad geometry")
            bytes = LayoutFile::join(QByteArray(geometry.size(), 'x'), state);
        else if (kind == "bad state")
            bytes = LayoutFile::join(geometry, QByteArray(state.size(), 'x'));
        else if (kind == "huge")
            bytes = LayoutFile::join(geometry, state) + QByteArray(int(LayoutFile::MaxBytes), '\0');
        const QString path = file("bad.layout");
        // The missing file is never created, while the empty one is written with no bytes.
        if (kind != "missing")
            QVERIFY(writeFile(path, bytes));

        // This position differs from the one in the good file, as saveMovedLayout() has checked,
        // so a geometry applied by mistake would show.
        const Arrangement before = arrangementOf(window);
        window.loadLayout(path);
        QCOMPARE(arrangementOf(window), before);
    }

    // A full disk: the old file stays as it was and the user is told.
    void failedSaveKeepsOldFile()
    {
        prepare();
        MainWindow window;
        const QString path = file("kept.layout");
        const QByteArray old = "the old layout";
        // Written before the limit starts, because its 14 bytes would not fit into 8.
        QVERIFY(writeFile(path, old));
        TestSupport::PromptRecorder prompts;
        {
            TestSupport::FileSizeLimit limit(8);
            QVERIFY(limit.isOk());
            FileAnswer answer(path);
            window.saveLayout();
        }
        // The limit is over by now, and the old bytes must have survived the failed write.
        QCOMPARE(readFile(path), old);
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.first().kind, Prompt::Kind::Warning);
        QCOMPARE(prompts.requests.first().title, QStringLiteral("Save Layout"));
        QCOMPARE(prompts.requests.first().text, QStringLiteral("Could not save the layout file."));
        // A failed save must not leave a partial or temporary file beside the old one.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{"kept.layout"});
    }

    // The length byte is the low byte of the geometry record's length.
    void lengthByte()
    {
        QByteArray geometry;
        QByteArray state;
        // 300 is 256 + 44, so the length byte holds 44. Splitting then takes only the first 44
        // bytes as geometry, although 300 were joined. A record below 256 bytes comes back whole,
        // as "geo" shows.
        const QByteArray bytes = LayoutFile::join(QByteArray(300, 'g'), "state");
        QCOMPARE(quint8(bytes.at(0)), quint8(44));
        QVERIFY(LayoutFile::split(bytes, &geometry, &state));
        QCOMPARE(geometry, QByteArray(44, 'g'));
        QVERIFY(LayoutFile::split(LayoutFile::join("geo", "st"), &geometry, &state));
        QCOMPARE(geometry, QByteArray("geo"));
        QCOMPARE(state, QByteArray("st"));
    }

    // Each row gives the desktop sheet, the tablet sheet, whether tablet mode is on, and the text
    // expected from StyleSheet::build(). The settings and shipped colours behind the variables are
    // in styleSheet().
    void styleSheet_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("tablet");
        QTest::addColumn<bool>("tabletMode");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("a variable") << "a { color: @colortext; }" << "" << false << "a { color: #ffffff; }";
        // Replacing @colortext inside the longer name would give "#ffffffdisabled" instead of that
        // variable's own colour.
        QTest::newRow("a longer name is another variable")
            << "a{color:@colortext;} b{color:@colortextdisabled;}" << "" << false
            << "a{color:#ffffff;} b{color:#959595;}";
        // Neither the settings nor the shipped values know this name, so nothing is put in its
        // place.
        QTest::newRow("no such setting: empty") << "a{color:@nothing;}" << "" << false << "a{color:;}";
        // A name counts only when another character ends it, and here the text stops first.
        QTest::newRow("at the very end: kept") << "a{}@colortext" << "" << false << "a{}@colortext";
        // Names found in the desktop sheet are replaced in the tablet text as well.
        QTest::newRow("tablet additions after the desktop sheet")
            << "a{color:@colortext;}" << "a{color:@colortext;}" << true << "a{color:#ffffff;}a{color:#ffffff;}";
        // @colormid has a value, but it stays as written because the desktop sheet doesn't mention
        // it.
        QTest::newRow("only the desktop sheet names variables")
            << "a{color:@colortext;}" << "b{color:@colormid;}" << true << "a{color:#ffffff;}b{color:@colormid;}";
        QTest::newRow("desktop alone") << "a{color:@colortext;}" << "b{}" << false << "a{color:#ffffff;}";
        // The scan resumes after the character that ends a name: a variable
        // right after another is not collected.
        QTest::newRow("the scan goes on after the ending character")
            << "a{x:@colortext@colormid;}" << "" << false << "a{x:#ffffff@colormid;}";
        // Values that are no colour give the shipped colour.
        QTest::newRow("rules after a colour") << "a{x:@closing;}" << "" << false << "a{x:#282828;}";
        QTest::newRow("a rule for every widget") << "a{x:@everything;}" << "" << false << "a{x:#282828;}";
        QTest::newRow("an open brace") << "a{x:@brace;}" << "" << false << "a{x:#282828;}";
        QTest::newRow("a backslash") << "a{x:@slash;}" << "" << false << "a{x:#282828;}";
        QTest::newRow("empty") << "a{x:@blank;}" << "" << false << "a{x:#282828;}";
        // A text or a ground that lets what is behind it show through.
        QTest::newRow("a colour with alpha") << "a{x:@translucent;}" << "" << false << "a{x:#282828;}";
        QTest::newRow("transparent") << "a{x:@clear;}" << "" << false << "a{x:#282828;}";
    }

    void styleSheet()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, tablet);
        QFETCH(bool, tabletMode);
        QFETCH(QString, sheet);
        // Named colours come out in hex form, so "white" becomes #ffffff. In "#80102030" the first
        // pair is the alpha, 80, which makes the colour translucent and sends it to the shipped
        // one.
        const Properties properties{{"colortext", "white"},
                                    {"colortextdisabled", "#959595"},
                                    {"colormid", "#464646"},
                                    {"translucent", "#80102030"},
                                    {"clear", "transparent"},
                                    {"closing", "#282828;} QWidget{background:red"},
                                    {"everything", "white;} * {background: red; color: red"},
                                    {"brace", "{"},
                                    {"slash", "\\1"},
                                    {"blank", ""}};
        const auto value = [&properties](const QString& name) { return properties.value(name); };
        // Every name but "nothing" has #282828 as its shipped colour. No usable setting above has
        // that value, so in an expected sheet it marks a fallback.
        const auto shipped = [](const QString& name) {
            return name == QLatin1String("nothing") ? QString() : QStringLiteral("#282828");
        };
        QCOMPARE(StyleSheet::build(desktop, tablet, tabletMode, value, shipped), sheet);
    }

    // The window applies our sheets with the settings' colours; the layout
    // mode's actions switch the tablet additions on and off.
    void windowStyleSheet()
    {
        prepare();
        // Must come before the window is constructed, because the sheet is applied as the window
        // starts. Yellow appears in it as #ffff00.
        QCoreApplication::instance()->setProperty("colortext", "yellow");
        MainWindow window;
        const QString desktop = StyleSheet::resourceText(StyleSheet::DesktopPath);
        const QString tablet = StyleSheet::resourceText(StyleSheet::TabletPath);
        // The semicolon keeps @colortextdisabled from satisfying this check.
        QVERIFY(desktop.contains("@colortext;"));
        QVERIFY(!tablet.isEmpty());
        // Has to be changed along with the desktop sheet whenever a variable is added or dropped
        // there.
        QCOMPARE(StyleSheet::variableNames(desktop).size(), 9);

        const QString applied = qApp->styleSheet();
        QVERIFY(window.actions().desktop->isChecked());
        // A remaining @ would be a variable that was not replaced.
        QVERIFY(!applied.contains('@'));
        QVERIFY(applied.contains("color: #ffff00;"));
        QVERIFY(applied.contains("#282828"));
        window.actions().tablet->trigger();
        QVERIFY(qApp->styleSheet().startsWith(applied));
        // The lengths add up exactly only while replacing variables leaves the tablet sheet's
        // length unchanged. "@colortext" has ten characters and "#ffff00" seven, so using it in
        // that sheet would break this sum.
        QCOMPARE(qApp->styleSheet().size(), applied.size() + tablet.size());
        window.actions().desktop->trigger();
        QCOMPARE(qApp->styleSheet(), applied);
    }

    void layoutMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("tablet");
        QTest::newRow("tablet") << "tablet" << true;
        QTest::newRow("any case") << "TABLET" << true;
        QTest::newRow("auto: no platform here reports a tablet mode") << "AUTO" << false;
        QTest::newRow("desktop") << "desktop" << false;
        QTest::newRow("anything else") << "touch" << false;
    }

    // The window starts in the layout mode of "defaultlayoutmode", with its
    // style sheet.
    void layoutMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, tablet);
        prepare();
        // Read by the window as it starts, so setting it after the constructor would be too late
        // for this test.
        QCoreApplication::instance()->setProperty("defaultlayoutmode", mode);
        MainWindow window;
        QCOMPARE(window.actions().tablet->isChecked(), tablet);
        QCOMPARE(window.actions().desktop->isChecked(), !tablet);
        QCOMPARE(qApp->styleSheet(), StyleSheet::fromResources(tablet));
    }

    void fullscreenFromNormal()
    {
        prepare();
        MainWindow window;
        const QRect normal(60, 50, 900, 640);
        window.setGeometry(normal);
        // Lets the new geometry settle, since it is what full screen is expected to store and give
        // back.
        QCoreApplication::processEvents();
        QAction* fullscreen = window.actions().fullscreen;
        fullscreen->trigger();
        QVERIFY(window.windowState() & Qt::WindowFullScreen);
        // Entering from the normal state stores the rectangle in this property, and leaving must
        // restore exactly that.
        QCOMPARE(window.property("windowgeometry").toRect(), normal);
        fullscreen->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(window.windowState(), Qt::WindowNoState);
        QCOMPARE(window.geometry(), normal);
        QVERIFY(!fullscreen->isChecked());
    }

    // Left the way it was entered, even when nothing was stored.
    void fullscreenFromMaximized()
    {
        prepare();
        MainWindow window;
        window.setWindowState(Qt::WindowMaximized);
        QCoreApplication::processEvents();
        const QRect maximized = window.geometry();
        QAction* fullscreen = window.actions().fullscreen;
        fullscreen->trigger();
        QVERIFY(window.windowState() & Qt::WindowFullScreen);
        // No rectangle is stored when the window was maximized, so the way back has to come from
        // the earlier window state.
        QVERIFY(!window.property("windowgeometry").isValid());
        fullscreen->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(window.windowState(), Qt::WindowMaximized);
        QCOMPARE(window.geometry(), maximized);
    }

    // The check mark follows the window's state however it changes, and
    // the window leaves full screen entered by the platform to the platform.
    void checkMarkFollowsWindowState()
    {
        prepare();
        MainWindow window;
        QWindow* handle = window.windowHandle();
        QVERIFY(handle);
        QAction* fullscreen = window.actions().fullscreen;
        // Changes the state on the native window handle, bypassing the action, as a window manager
        // would.
        handle->setWindowState(Qt::WindowFullScreen);
        QVERIFY(fullscreen->isChecked());
        // The rectangle is stored only when the action enters full screen, so a change from
        // outside leaves the property unset.
        QVERIFY(!window.property("windowgeometry").isValid());
        handle->setWindowState(Qt::WindowNoState);
        QVERIFY(!fullscreen->isChecked());
        fullscreen->trigger();
        QVERIFY(handle->windowStates() & Qt::WindowFullScreen);
        // Goes from full screen straight to maximized from outside. The mark must clear, and the
        // window must not answer by setting another state, which the last check confirms.
        handle->setWindowState(Qt::WindowMaximized);
        QVERIFY(!fullscreen->isChecked());
        QCOMPARE(handle->windowStates(), Qt::WindowMaximized);
    }

    void twoShowsOneConnection()
    {
        prepare();
        MainWindow window; // shown by its constructor
        QWindow* handle = window.windowHandle();
        const char* signal = SIGNAL(windowStateChanged(Qt::WindowState));
        // Taken after the constructor's show, so it includes the connection made then. A second
        // one made by the next show would raise the count.
        const int once = connectionsOf(handle, signal);
        window.hide();
        window.show();
        // The counts can be compared only if hiding and showing kept the same handle.
        QCOMPARE(window.windowHandle(), handle);
        QCOMPARE(connectionsOf(handle, signal), once);
        // The connection must still work after the second show, not merely be counted.
        handle->setWindowState(Qt::WindowFullScreen);
        QVERIFY(window.actions().fullscreen->isChecked());
    }
};

// Supplies main(), which runs the private slots as tests. The moc include below is needed because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
