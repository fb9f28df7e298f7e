/*
 * Checks how properties called "show@" or "default@" plus an object name, set on a source object,
 * change the widgets and actions below a root. The table test builds a new Fixture for each row,
 * puts the row's settings on a plain QObject, applies them and compares one text that describes
 * the tree, so a change to the wrong object fails as well. The other two tests use a real
 * MainWindow: reportCommand sets the property on the application object before the window is
 * built, while fieldPresetIsNoEdit applies a source to a finished window.
 */
#include "app/WidgetPresets.h"

#include "app/MainWindow.h"
#include "tests/app/WindowTestSupport.h"
#include "widgets/QLineEditExt.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QToolBar>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

using Presets = QList<QPair<QByteArray, QString>>;

} // namespace

// QFETCH and addColumn need the type known to the meta-type system. The macro must stand outside
// any namespace, and it takes the alias because the comma in the full template type would split
// its argument.
Q_DECLARE_METATYPE(Presets)

namespace {

// A small tree: a root widget named "root" holding a field, a check box,
// two widgets named "twin" (one inside a group), an action, an unnamed
// widget and a widget that is neither a field nor a box, all shown.
struct Fixture
{
    // Parent of the objects made with new below, directly or through the group, so its destructor
    // deletes them and the raw pointers need no clean-up.
    QWidget root;
    QLineEdit* field;
    QCheckBox* box;
    QWidget* twin;
    QWidget* nestedTwin;
    QAction* action;
    QWidget* unnamed;
    QWidget* plain;
    QAction outside; // named "twin" too, but outside the tree, as a plug-in's own actions are

    Fixture()
    {
        root.setObjectName("root");
        field = new QLineEdit("start", &root);
        field->setObjectName("field");
        box = new QCheckBox(&root);
        box->setObjectName("box");
        twin = new QWidget(&root);
        twin->setObjectName("twin");
        // Puts the second twin one level deeper, where a search of direct children alone would
        // miss it.
        auto* group = new QWidget(&root);
        group->setObjectName("group");
        nestedTwin = new QWidget(group);
        nestedTwin->setObjectName("twin");
        action = new QAction("act", &root);
        action->setObjectName("act");
        unnamed = new QWidget(&root);
        plain = new QWidget(&root);
        plain->setObjectName("plain");
        outside.setObjectName("twin");
        // Comes last because showing a parent also shows the children it already has, while a
        // child added to a visible parent stays hidden until shown itself.
        root.show();
    }

    // Flags print as 1 or 0. A widget counts as visible only if its ancestors are, so hiding the
    // root would turn the other widgets to 0 too.
    QString state() const
    {
        return QStringLiteral("root %1, twin %2, nested twin %3, act %4, unnamed %5, field %6, box %7, outside %8")
            .arg(root.isVisible())
            .arg(twin->isVisible())
            .arg(nestedTwin->isVisible())
            .arg(action->isVisible())
            .arg(unnamed->isVisible())
            .arg(field->text())
            .arg(box->isChecked())
            .arg(outside.isVisible());
    }
};

} // namespace

// The "show@" and "default@" settings over the window's object tree.
class TestWidgetPresets : public QObject
{
    Q_OBJECT

private:
    // Kept as a member so that it outlives the MainWindow of a test, which is a local; the next
    // assignment destroys the old tree.
    std::unique_ptr<PluginTree> m_tree;

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    // boxBefore is the opposite of the expected result in the "default@box" rows, so a preset that
    // did nothing would fail them.
    void presets_data()
    {
        QTest::addColumn<Presets>("settings");
        QTest::addColumn<bool>("boxBefore");
        QTest::addColumn<QString>("state");
        const QString untouched = "root 1, twin 1, nested twin 1, act 1, unnamed 1, field start, box 1, outside 1";
        QTest::newRow("nothing") << Presets{} << true << untouched;
        QTest::newRow("every object of the name, at any depth")
            << Presets{{"show@twin", "false"}} << true
            << "root 1, twin 0, nested twin 0, act 1, unnamed 1, field start, box 1, outside 1";
        QTest::newRow("an action")
            << Presets{{"show@act", "0"}} << true
            << "root 1, twin 1, nested twin 1, act 0, unnamed 1, field start, box 1, outside 1";
        QTest::newRow("false in any case")
            << Presets{{"show@twin", "FaLsE"}} << true
            << "root 1, twin 0, nested twin 0, act 1, unnamed 1, field start, box 1, outside 1";
        QTest::newRow("an empty value is false")
            << Presets{{"show@act", ""}} << true
            << "root 1, twin 1, nested twin 1, act 0, unnamed 1, field start, box 1, outside 1";
        // For "show@", only an empty value, "0" and "false" in any case hide in these rows; other
        // text such as "no" counts as true.
        QTest::newRow("no is true") << Presets{{"show@twin", "no"}} << true << untouched;
        QTest::newRow("show@ alone: every unnamed object")
            << Presets{{"show@", "false"}} << true
            << "root 1, twin 1, nested twin 1, act 1, unnamed 0, field start, box 1, outside 1";
        QTest::newRow("the root is never matched") << Presets{{"show@root", "false"}} << true << untouched;
        QTest::newRow("a field's text")
            << Presets{{"default@field", "42.5"}} << true
            << "root 1, twin 1, nested twin 1, act 1, unnamed 1, field 42.5, box 1, outside 1";
        QTest::newRow("another kind is ignored") << Presets{{"default@plain", "1"}, {"default@act", "x"}} << true
                                                 << untouched;
        // Case matters in the prefix and in the object name, unlike in the value "false".
        QTest::newRow("the name exactly") << Presets{{"show@Twin", "false"}, {"Show@twin", "false"}} << true
                                         << untouched;
        for (const char* value : {"1", "true"})
            QTest::newRow(qPrintable(QStringLiteral("box %1 checks").arg(value)))
                << Presets{{"default@box", value}} << false << untouched;
        // Stricter than "show@": "True" does not check the box, although "true" does, and "yes"
        // unchecks it.
        for (const char* value : {"True", "yes", "0", ""})
            QTest::newRow(qPrintable(QStringLiteral("box \"%1\" unchecks").arg(value)))
                << Presets{{"default@box", value}} << true
                << "root 1, twin 1, nested twin 1, act 1, unnamed 1, field start, box 0, outside 1";
    }

    void presets()
    {
        QFETCH(Presets, settings);
        QFETCH(bool, boxBefore);
        QFETCH(QString, state);
        Fixture fixture;
        fixture.box->setChecked(boxBefore);
        // A fresh source per row keeps one row's properties from reaching the next. The names are
        // not declared properties, so setProperty adds them as dynamic ones.
        QObject source;
        for (const auto& setting : settings)
            source.setProperty(setting.first.constData(), setting.second);
        WidgetPresets::apply(&fixture.root, &source);
        QCOMPARE(fixture.state(), state);
    }

    // The shipped "show@GenerateReport" "false" hides the report command in
    // its menu and on the Command bar; a stored "true" shows it.
    void reportCommand()
    {
        for (bool shown : {false, true}) {
            m_tree = std::make_unique<PluginTree>();
            QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
            QCOMPARE(QCoreApplication::instance()->property("show@GenerateReport").toString(), QStringLiteral("false"));
            // Set after loadSettings, whose own value is checked just above, and before the window
            // is built, since nothing applies it again between construction and the checks.
            if (shown)
                QCoreApplication::instance()->setProperty("show@GenerateReport", "true");
            MainWindow window;
            QAction* report = window.actions().generateReport;
            QCOMPARE(report->isVisible(), shown);
            // A hidden action stays in the menu's list, so this holds in both passes.
            QVERIFY(window.bars().fileMenu->actions().contains(report));
            QWidget* button = window.bars().commandBar->widgetForAction(report);
            // widgetForAction gives null if the action is not on the bar.
            QVERIFY(button);
            // A button is visible only while its window is. Nothing here calls show(), so the pass
            // with true relies on the window being visible once built.
            QCOMPARE(button->isVisible(), shown);
        }
    }

    // A preset text is a change of text, not an edit the user finished.
    void fieldPresetIsNoEdit()
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        MainWindow window;
        QLineEditExt* field = window.actions().transportTime;
        // Both spies are connected before the preset is applied, so they count just its signals.
        // The single textChanged also needs the field to start with some text other than "4800",
        // because setting an equal text emits nothing.
        QSignalSpy changed(field, &QLineEdit::textChanged);
        QSignalSpy finished(field, &QLineEdit::editingFinished);
        QObject source;
        // The name is all lower case, unlike the member transportTime, because the match is exact
        // and goes by object name.
        source.setProperty("default@transporttime", "4800");
        WidgetPresets::apply(&window, &source);
        QCOMPARE(field->text(), QStringLiteral("4800"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(finished.size(), 0);
    }
};

QTEST_MAIN(TestWidgetPresets)
#include "tst_widgetpresets.moc"
