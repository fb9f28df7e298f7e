/*
 * Drives a real main window through closing and file drops, then reads the outcome from the
 * project tabs, the message boxes asked and the settings store. The projects come from small WAV
 * files written to a temporary directory and opened through the wav file plug-in. init() and
 * cleanup() give each test a new window and an emptied store. Where a message box is expected, a
 * test puts an Answers object in place before the step that raises it, because the box is answered
 * while that step is still running.
 */
#include "app/MainWindow.h"

#include "app/SettingsStore.h"
#include "project/ProjectTabs.h"
#include "tests/app/TinyWav.h"
#include "tests/app/WindowTestSupport.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

// Answers the message boxes in turn from a script (Ok past its end) and
// keeps their titles and texts.
struct Answers
{
    // One "title|text" entry per box, in the order they were asked, so the list also shows how
    // many boxes there were.
    QStringList asked;
    explicit Answers(QList<QMessageBox::StandardButton> script)
    {
        // The responder is mutable because takeFirst() uses up its own copy of the script. It also
        // holds this, so the object must stay where it is while the responder is installed.
        Prompt::setResponder([this, script](const Prompt::Request& request) mutable {
            asked << request.title + "|" + request.text;
            return script.isEmpty() ? QMessageBox::Ok : script.takeFirst();
        });
    }
    // Takes the responder away again, as it would otherwise write to the asked list of an object
    // that is gone.
    ~Answers() { Prompt::setResponder({}); }
};

int layerCount(const ProjectState& state)
{
    return state.layerRoot.layer(LayerRoot::Project)->children(0).size();
}

// Both events go straight to the widget and are handled before sendEvent() returns, so a test can
// check the result on its next line. The drop follows even if the enter event was refused. The
// data stays the caller's.
void sendDrop(QWidget* target, QMimeData* data)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// The caller owns the returned object; the tests hold it in a unique_ptr until the events have
// been handled.
QMimeData* urlsOf(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

} // namespace

// Closing the window closes the projects first, and only an accepted close
// stores the geometry; dropped files open as one project.
class TestWindowClose : public QObject
{
    Q_OBJECT

private:
    // Declared before the window, so members destroyed in reverse order still leave the plug-ins
    // and the files in place until the window is gone.
    std::unique_ptr<PluginTree> m_tree;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<MainWindow> m_window;

    // An empty path tells the caller that the file could not be written.
    QString writeWav(const QString& name) const
    {
        const QString path = m_files->filePath(name);
        return writeTinyWav(path) ? path : QString();
    }

    ProjectTabs* tabs() const { return m_window->projectTabs(); }

    static std::unique_ptr<QSettings> store() { return SettingsStore::openStore(QCoreApplication::instance()); }

private slots:
    // Registers the resource by hand, which Qt requires when resources are linked in from a static
    // library. The macro cannot be used inside a namespace.
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void init()
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        QVERIFY(m_tree->add("Files/wav", KORVANE_FILE_PLUGIN));
        m_files = std::make_unique<QTemporaryDir>();
        // Keys left by an earlier test would show up in the key lists compared below, so the store
        // is emptied before the window exists.
        store()->clear();
        m_window = std::make_unique<MainWindow>();
    }

    // The test's Answers object is already gone here. A project still marked modified, as b is
    // after cancelStopsTheClose, is therefore set back to unmodified before the window is
    // destroyed.
    void cleanup()
    {
        if (tabs()) {
            for (ProjectState& state : tabs()->projects())
                state.modified = false;
        }
        m_window.reset();
    }

    // The third tab closes, Cancel at the second's question keeps the first
    // two and the window, and stores nothing.
    void cancelStopsTheClose()
    {
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            QVERIFY(tabs()->parse(writeWav(name)));
        QCOMPARE(tabs()->count(), 3);
        tabs()->projects()[1].modified = true;
        // A marker value: an accepted close would overwrite it and add the other geometry keys.
        store()->setValue("defaultwindowleft", 11);
        Answers answers({QMessageBox::Cancel});
        QVERIFY(!m_window->close());
        // Tabs close from the last one back: c is unmodified and goes without a question, b asks
        // and is cancelled, and a is never reached.
        QCOMPARE(answers.asked, QStringList{"Close Project|Save b ?"});
        QCOMPARE(tabs()->count(), 2);
        QVERIFY(m_window->isVisible());
        QCOMPARE(store()->allKeys().filter("defaultwindow"), QStringList{"defaultwindowleft"});
        QCOMPARE(store()->value("defaultwindowleft").toInt(), 11);
    }

    // The key lists are in alphabetical order, because the test sorts what it reads from the
    // store. The store starts empty, so the maximized row finds the flag alone, without any size.
    void geometryIsStored_data()
    {
        const QStringList every{"defaultwindowheight", "defaultwindowleft", "defaultwindowmaximize", "defaultwindowtop",
                                "defaultwindowwidth"};
        QTest::addColumn<Qt::WindowState>("state");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("normal") << Qt::WindowNoState << every;
        QTest::newRow("maximized keeps the older size") << Qt::WindowMaximized << QStringList{"defaultwindowmaximize"};
        QTest::newRow("full screen stores the size it left") << Qt::WindowFullScreen << every;
    }

    void geometryIsStored()
    {
        QFETCH(Qt::WindowState, state);
        QFETCH(QStringList, keys);
        QVERIFY(tabs()->parse(writeWav("a.wav")));
        m_window->setGeometry(40, 50, 900, 700);
        m_window->setWindowState(state);
        // The window system may apply the state later, so the test waits for it. WindowActive is
        // masked out since it depends on focus and not on the state asked for.
        QTRY_COMPARE(m_window->windowState() & ~Qt::WindowActive, Qt::WindowStates(state));
        // The state can change before the size does. Closing too early would store 900 x 700
        // simply because the window still had it.
        if (state == Qt::WindowFullScreen)
            QTRY_COMPARE(m_window->geometry(), m_window->screen()->geometry());
        QVERIFY(m_window->close());
        QCOMPARE(tabs()->count(), 0);
        QStringList stored = store()->allKeys().filter("defaultwindow");
        stored.sort();
        QCOMPARE(stored, keys);
        QCOMPARE(store()->value("defaultwindowmaximize").toBool(), state == Qt::WindowMaximized);
        if (state != Qt::WindowMaximized) {
            const QRect normal(store()->value("defaultwindowleft").toInt(), store()->value("defaultwindowtop").toInt(),
                               store()->value("defaultwindowwidth").toInt(),
                               store()->value("defaultwindowheight").toInt());
            // The same rectangle holds for both remaining rows: the full-screen window must store
            // the one set before it filled the screen.
            QCOMPARE(normal, QRect(40, 50, 900, 700));
        }
    }

    void dropOpensOneProject()
    {
        std::unique_ptr<QMimeData> data(urlsOf({writeWav("a.wav"), writeWav("b.wav")}));
        sendDrop(m_window.get(), data.get());
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(layerCount(tabs()->projects().first()), 2);
    }

    // A first file that cannot be opened leaves the next to open on its own,
    // not merged into the project that was current.
    void dropMergesOnlyIntoItsOwnProject()
    {
        QVERIFY(tabs()->parse(writeWav("open.wav")));
        const QString text = m_files->filePath("notes.txt");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not audio") > 0);
        // Closing the file writes out its buffer, so the window finds the text on disk.
        file.close();
        Answers answers({});
        std::unique_ptr<QMimeData> data(urlsOf({text, writeWav("b.wav")}));
        sendDrop(m_window.get(), data.get());
        QCOMPARE(answers.asked.size(), 1);
        // notes.txt raises the one message and gives no tab, so b.wav becomes the second project.
        // Had it been merged into open.wav, there would be one tab with two layers.
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(layerCount(tabs()->projects().at(0)), 1);
        QVERIFY(!tabs()->projects().at(0).modified);
        QCOMPARE(QFileInfo(tabs()->projects().at(1).filePath).fileName(), QString("b.wav"));
    }

    void onlyUrlDragsEnter_data()
    {
        QTest::addColumn<bool>("urls");
        QTest::newRow("text only") << false;
        QTest::newRow("files") << true;
    }

    void onlyUrlDragsEnter()
    {
        QFETCH(bool, urls);
        std::unique_ptr<QMimeData> data(urls ? urlsOf({writeWav("a.wav")}) : new QMimeData);
        if (!urls)
            data->setText("some text");
        // The test keeps the event object, as the window's answer is read from its accepted flag.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QCOMPARE(enter.isAccepted(), urls);
    }
};

// Supplies main() with an application object. The moc file is included below it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestWindowClose)
#include "tst_windowclose.moc"
