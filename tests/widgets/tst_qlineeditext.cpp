/*
 * Drives a numeric line edit with simulated typing, wheel, keys, mouse and touch, and checks the
 * text, signals, painting and size that result. The largest test is table-driven: each row names a
 * setup, a starting text and a short input script, applySetup() configures the field, play() runs
 * the script, and the final text, signal counts and read-only state are compared. The validator
 * and the value bar have tables of their own, and the remaining tests call the field directly.
 * Each run builds a new field or validator, so rows share no widget state; the application style
 * and the keyboard state are shared, so a held Ctrl has to be released again.
 */
#include "widgets/QLineEditExt.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// An enum rather than a function in the table, so that a row can carry its configuration as a
// plain column value. A new enumerator needs a case in applySetup(), or the field keeps its
// constructed state.
enum class Setup { Range0To10Dec1, Range1To10Dec1, ClampBelowOnly, Step, List, StrictList, Curve };

void applySetup(QLineEditExt& field, Setup setup)
{
    switch (setup) {
    case Setup::Range0To10Dec1:
        field.setRange(0, 10, 1);
        break;
    case Setup::Range1To10Dec1:
        field.setRange(1, 10, 1);
        break;
    case Setup::ClampBelowOnly:
        // The two flags switch the limits separately, here the lower one on and the upper one off:
        // typing -3 gives 0, while 12 stays 12 although the range ends at 10.
        field.setRange(0, 10, 0, true, false);
        break;
    case Setup::Step:
        field.setRange(0, 100, 1);
        // The second step is the fine one used while Ctrl is held: a wheel notch takes 5.0 to 6.0,
        // and with Ctrl to 5.1.
        field.setStep(1, 0.1);
        break;
    case Setup::List:
        field.setRange(0, 10, 0);
        // The list is loose, so a value between two entries may stand. Stepping from 3 goes to the
        // neighbouring entry, 4 upwards or 2 downwards.
        field.setValueList({1, 2, 4, 8}, {}, false);
        break;
    case Setup::StrictList:
        field.setRange(1, 8, 0);
        // The strict list replaces typed values that are not entries, so 5 ends as 4.
        field.setValueList({1, 2, 4, 8}, {}, true);
        break;
    case Setup::Curve:
        field.setRange(2, 100, 0);
        field.setStepCurve(30, 30, 2);
        break;
    }
}

// Travel in the scripts is measured from this point. It lies far enough inside the 200 by 24 field
// for the scripted moves to stay within it, for example 8 pixels up to y = 2.
const QPoint kPress(40, 10);

// Ctrl is held through the window system, where the field's modifier query looks.
void setCtrl(QWidget& widget, bool down)
{
    // The widget must already be shown, because windowHandle() is null until a native window
    // exists. The press carries the Ctrl modifier itself and the release carries none, which
    // leaves the modifier state clear afterwards.
    if (down)
        QTest::keyPress(widget.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    else
        QTest::keyRelease(widget.windowHandle(), Qt::Key_Control);
}

void sendMove(QWidget& widget, QPoint pos, Qt::MouseButtons buttons)
{
    // A move changes no button, so the event's own button is NoButton and the held ones go in the
    // separate mask. Sending it directly delivers it before the call returns, so the text can be
    // compared on the next line.
    QMouseEvent move(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

void sendWheel(QWidget& widget, QPoint angle)
{
    const QPoint pos(5, 5);
    // Only the angle is filled in; the pixel delta stays empty. The event says NoModifier even for
    // "ctrl-wheel", where Ctrl comes from setCtrl() instead. Angles are in eighths of a degree, so
    // 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(pos, widget.mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

// A tiny script of user input: "type:12", "wheel:120", "hwheel:120",
// "ctrl-wheel:120", "up", "down", "ctrl-up", "press", "move:dx,dy",
// "release:dx,dy" (relative to the press), "dclick" (a full double-click).
void play(QLineEditExt& field, const QString& script)
{
    // Tokens are split at spaces, so an argument cannot contain one. An empty script sends
    // nothing.
    for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString command = token.section(QLatin1Char(':'), 0, 0);
        const QString argument = token.section(QLatin1Char(':'), 1);
        const QStringList xy = argument.split(QLatin1Char(','));
        // "move:8,0" gives (8, 0). Arguments without exactly two parts, such as "12", give a zero
        // offset, which the commands that take a single number or text do not use.
        const QPoint offset = xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
        if (command == QLatin1String("type")) {
            // Keys do not change a read-only field. A click without travel makes it editable
            // first, as the row "drag 7 px is a click" also shows.
            if (field.isReadOnly())
                QTest::mouseClick(&field, Qt::LeftButton, {}, kPress);
            // With everything selected the first key replaces the old text; otherwise typing 12
            // would add to the 5 already there.
            field.selectAll();
            QTest::keyClicks(&field, argument);
            QTest::keyClick(&field, Qt::Key_Return);
        } else if (command == QLatin1String("wheel")) {
            sendWheel(field, QPoint(0, argument.toInt()));
        } else if (command == QLatin1String("hwheel")) {
            sendWheel(field, QPoint(argument.toInt(), 0));
        } else if (command == QLatin1String("ctrl-wheel")) {
            setCtrl(field, true);
            sendWheel(field, QPoint(0, argument.toInt()));
            // The key state belongs to the application, so a Ctrl left down would turn later
            // steps, even those of other rows, into fine ones.
            setCtrl(field, false);
        } else if (command == QLatin1String("up")) {
            QTest::keyClick(&field, Qt::Key_Up);
        } else if (command == QLatin1String("down")) {
            QTest::keyClick(&field, Qt::Key_Down);
        } else if (command == QLatin1String("ctrl-up")) {
            setCtrl(field, true);
            // The step is called directly instead of through a key event, so the fine step has to
            // come from the field's own modifier query.
            field.stepUp();
            setCtrl(field, false);
        } else if (command == QLatin1String("press")) {
            QTest::mousePress(&field, Qt::LeftButton, {}, kPress);
        } else if (command == QLatin1String("move")) {
            sendMove(field, kPress + offset, Qt::LeftButton);
        } else if (command == QLatin1String("release")) {
            QTest::mouseRelease(&field, Qt::LeftButton, {}, kPress + offset);
        } else if (command == QLatin1String("dclick")) {
            // The first click sends press and release. The double-click then takes the place of
            // the second press and needs its own release to finish the gesture.
            QTest::mouseClick(&field, Qt::LeftButton, {}, kPress);
            QTest::mouseDClick(&field, Qt::LeftButton, {}, kPress);
            QTest::mouseRelease(&field, Qt::LeftButton, {}, kPress);
        } else {
            // QFAIL marks the test as failed but returns from play() alone, so userInput() still
            // goes on to its comparisons.
            QFAIL(qPrintable(QStringLiteral("unknown command ") + token));
        }
    }
}

} // namespace

// This has to stand at global scope, outside the unnamed namespace. It lets the enum travel
// through addColumn() and QFETCH.
Q_DECLARE_METATYPE(Setup)

class TestQLineEditExt : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. initTestCase() runs once before the others; a slot ending
    // in _data fills the table, and the slot of the same name without the suffix then runs once
    // for each row.
    void initTestCase();
    void userInput_data();
    void userInput();
    void validator_data();
    void validator();
    void stepDirectionDuringEmission();
    void defaultValueAndRounding();
    void valueBar_data();
    void valueBar();
    void touchSwitchesTravel();
    void labelLeftOut();
};

void TestQLineEditExt::initTestCase()
{
    // A fixed style keeps painting and margins from following the platform's default style, which
    // matters to the tests that read pixels and widths.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestQLineEditExt::userInput_data()
{
    // Column names and types must match the QFETCH and QTEST calls in userInput(), and each row
    // lists its values in this order.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<double>("defaultValue");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("finished");   // editingFinished emissions
    QTest::addColumn<int>("returns");    // returnPressed emissions
    QTest::addColumn<bool>("readOnly");

    // NaN stands for "no default set", since every ordinary number could be a real default. It
    // equals nothing, itself included, so userInput() asks std::isnan().
    const double none = std::numeric_limits<double>::quiet_NaN();

    // Typed values are clamped; letters read as 0.
    QTest::newRow("typed above range clamps") << Setup::Range0To10Dec1 << "5" << none << "type:12" << "10.0" << 1 << 1 << false;
    // The 0 lies inside 0..10, so the text is kept exactly as typed. In the next row the same 0 is
    // below the minimum of 1, and the text is replaced by "1.0".
    QTest::newRow("letters inside range kept") << Setup::Range0To10Dec1 << "5" << none << "type:abc" << "abc" << 1 << 1 << false;
    QTest::newRow("letters below range fixed") << Setup::Range1To10Dec1 << "5" << none << "type:abc" << "1.0" << 1 << 1 << false;
    // Qt's number parsing accepts "nan" and "inf", so the field has to treat them apart. NaN would
    // slip through plain comparisons with the limits, and infinity would clamp to 10.0 instead of
    // the expected 1.0.
    QTest::newRow("nan reads as 0") << Setup::Range1To10Dec1 << "5" << none << "type:nan" << "1.0" << 1 << 1 << false;
    QTest::newRow("inf reads as 0") << Setup::Range1To10Dec1 << "5" << none << "type:inf" << "1.0" << 1 << 1 << false;
    QTest::newRow("clamp below only keeps 12") << Setup::ClampBelowOnly << "5" << none << "type:12" << "12" << 1 << 1 << false;
    QTest::newRow("clamp below only fixes -3") << Setup::ClampBelowOnly << "5" << none << "type:-3" << "0" << 1 << 1 << false;

    // Wheel: 60 of collected angle is a step, in either direction.
    QTest::newRow("wheel notch up") << Setup::Step << "5.0" << none << "wheel:120" << "6.0" << 1 << 0 << true;
    // Half a notch already reaches 60, yet the full notch above also gives one step, not two.
    QTest::newRow("wheel half notch") << Setup::Step << "5.0" << none << "wheel:60" << "6.0" << 1 << 0 << true;
    QTest::newRow("wheel quarter notch") << Setup::Step << "5.0" << none << "wheel:30" << "5.0" << 0 << 0 << true;
    QTest::newRow("wheel two quarters") << Setup::Step << "5.0" << none << "wheel:30 wheel:30" << "6.0" << 1 << 0 << true;
    // 30 and -30 add up to 0, so no step is taken and nothing is emitted.
    QTest::newRow("wheel quarters cancel") << Setup::Step << "5.0" << none << "wheel:30 wheel:-30" << "5.0" << 0 << 0 << true;
    QTest::newRow("wheel notch down") << Setup::Step << "5.0" << none << "wheel:-120" << "4.0" << 1 << 0 << true;
    QTest::newRow("horizontal wheel counts down") << Setup::Step << "5.0" << none << "hwheel:120" << "4.0" << 1 << 0 << true;
    QTest::newRow("ctrl wheel fine step") << Setup::Step << "5.0" << none << "ctrl-wheel:120" << "5.1" << 1 << 0 << true;
    // A step that cannot move the value still ends an edit, so editingFinished is expected once
    // although the text stays the same.
    QTest::newRow("step clamps at maximum") << Setup::Step << "100.0" << none << "up" << "100.0" << 1 << 0 << true;
    // The text goes 5.0, 6.0, 7.0, 6.0, with one editingFinished for each key.
    QTest::newRow("keys step") << Setup::Step << "5.0" << none << "up up down" << "6.0" << 3 << 0 << true;

    // Drag: 8 pixels per step, right and up count up, one step per move.
    QTest::newRow("drag 7 px is a click") << Setup::Step << "5.0" << none << "press move:7,0 release:7,0" << "5.0" << 0 << 0 << false;
    // The step emits editingFinished during the move. The release that ends a real drag adds
    // returnPressed and leaves the field read-only.
    QTest::newRow("drag 8 px steps") << Setup::Step << "5.0" << none << "press move:8,0 release:8,0" << "6.0" << 1 << 1 << true;
    QTest::newRow("drag up steps") << Setup::Step << "5.0" << none << "press move:0,-8 release:0,-8" << "6.0" << 1 << 1 << true;
    // The two moves step to 6.0 and back to 5.0, hence two emissions. Released where it began, the
    // gesture counts as a click, which opens the field for typing and emits no returnPressed.
    QTest::newRow("drag back to start is a click") << Setup::Step << "5.0" << none << "press move:8,0 move:0,0 release:0,0" << "5.0" << 2 << 0 << false;
    // Right counts up and down counts down, so 8 - 8 leaves a travel of 0.
    QTest::newRow("diagonal travel cancels") << Setup::Step << "5.0" << none << "press move:8,8 release:8,8" << "5.0" << 0 << 0 << false;
    // 40 pixels would be five steps, but a single move event yields one, and the release does not
    // make up the rest.
    QTest::newRow("one step per move") << Setup::Step << "5.0" << none << "press move:40,0 release:40,0" << "6.0" << 1 << 1 << true;

    // Value lists.
    QTest::newRow("list up from between") << Setup::List << "3" << none << "up" << "4" << 1 << 0 << true;
    QTest::newRow("list down from between") << Setup::List << "3" << none << "down" << "2" << 1 << 0 << true;
    QTest::newRow("list up at end stays") << Setup::List << "8" << none << "up" << "8" << 1 << 0 << true;
    QTest::newRow("list down at start stays") << Setup::List << "1" << none << "down" << "1" << 1 << 0 << true;
    QTest::newRow("list down from above") << Setup::List << "9" << none << "down" << "8" << 1 << 0 << true;
    // The field goes back to read-only after Return, unlike in the typed range rows above, whose
    // setups have no steps or list.
    QTest::newRow("strict list snaps 5 to 4") << Setup::StrictList << "2" << none << "type:5" << "4" << 1 << 1 << true;
    QTest::newRow("strict list snaps 0.5 to 1") << Setup::StrictList << "2" << none << "type:0.5" << "1" << 1 << 1 << true;
    QTest::newRow("strict list snaps 100 to 8") << Setup::StrictList << "2" << none << "type:100" << "8" << 1 << 1 << true;

    // Step curve over 2..100 with 30 steps and exponent 2.
    QTest::newRow("curve bottom moves one unit") << Setup::Curve << "2" << none << "up" << "3" << 1 << 0 << true;
    // 50 lies 30 * sqrt(48 / 98), about 21, steps up the curve. One step more gives 2 + 98 * (22 /
    // 30)^2, about 54.7, shown as 55. At the bottom the same sum gives about 2.1, which would
    // round back to 2, so the row above expects a move of one whole unit.
    QTest::newRow("curve middle") << Setup::Curve << "50" << none << "up" << "55" << 1 << 0 << true;
    QTest::newRow("curve down near bottom") << Setup::Curve << "3" << none << "down" << "2" << 1 << 0 << true;
    QTest::newRow("curve ctrl without fine count") << Setup::Curve << "50" << none << "ctrl-up" << "55" << 1 << 0 << true;

    // Double-click resets to the default, when there is one.
    QTest::newRow("double-click without default") << Setup::Step << "5.0" << none << "dclick" << "5.0" << 0 << 0 << false;
    // A reset counts as a finished entry: both signals come once and the field is read-only again.
    // Without a default, the row above leaves it open for typing.
    QTest::newRow("double-click with default") << Setup::Step << "5.0" << 2.0 << "dclick" << "2.0" << 1 << 1 << true;
}

void TestQLineEditExt::userInput()
{
    QFETCH(Setup, setup);
    QFETCH(QString, initial);
    QFETCH(double, defaultValue);
    QFETCH(QString, script);

    // A new field for each row starts with no collected wheel angle, so the 30 left over by "wheel
    // quarter notch" cannot add to the next row.
    QLineEditExt field;
    field.resize(200, 24);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    applySetup(field, setup);
    if (!std::isnan(defaultValue))
        field.setDefaultValue(defaultValue);
    // The initial text comes after the default, because setDefaultValue() writes the default into
    // the field.
    field.setText(initial);

    // The spies are attached after the setup, so they count what the script causes and nothing
    // from the configuration.
    QSignalSpy finished(&field, &QLineEdit::editingFinished);
    QSignalSpy returns(&field, &QLineEdit::returnPressed);
    play(field, script);

    QTEST(field.text(), "expected");
    QTEST(int(finished.count()), "finished");
    QTEST(int(returns.count()), "returns");
    QTEST(field.isReadOnly(), "readOnly");
}

void TestQLineEditExt::validator_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("clampBelow");
    QTest::addColumn<bool>("clampAbove");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("fixed");

    const QList<double> list{1, 2, 4, 8};
    const int ok = QValidator::Acceptable;
    const int mid = QValidator::Intermediate;
    QTest::newRow("inside") << 0.0 << 10.0 << true << true << QList<double>() << true << "5" << ok << "5";
    // Out-of-range input is Intermediate, not Invalid, because a line edit refuses keystrokes that
    // make its text Invalid. The replacement has the two decimals set in validator(), while
    // accepted text such as "5" is not reformatted.
    QTest::newRow("below") << 0.0 << 10.0 << true << true << QList<double>() << true << "-1" << mid << "0.00";
    QTest::newRow("above") << 0.0 << 10.0 << true << true << QList<double>() << true << "11" << mid << "10.00";
    QTest::newRow("above, clamp below only") << 0.0 << 10.0 << true << false << QList<double>() << true << "11" << ok << "11";
    // Equal limits of 0 and 0 mean that no range applies, so -7 passes. The strict flag likewise
    // has no effect in these rows, as their list is empty.
    QTest::newRow("no range in force") << 0.0 << 0.0 << true << true << QList<double>() << true << "-7" << ok << "-7";
    QTest::newRow("strict miss") << 1.0 << 8.0 << true << true << list << true << "5" << mid << "4.00";
    QTest::newRow("strict hit") << 1.0 << 8.0 << true << true << list << true << "4" << ok << "4";
    QTest::newRow("loose miss") << 1.0 << 8.0 << true << true << list << false << "5" << ok << "5";
    // The list works without a range too: 20 is above its last entry and becomes 8.
    QTest::newRow("strict above all, no range") << 0.0 << 0.0 << true << true << list << true << "20" << mid << "8.00";
}

void TestQLineEditExt::validator()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(bool, clampBelow);
    QFETCH(bool, clampAbove);
    QFETCH(QList<double>, values);
    QFETCH(bool, strict);
    QFETCH(QString, input);

    QLineEditExt::QValidatorExt validator;
    validator.setRange(minimum, maximum, 2, clampBelow, clampAbove);
    validator.setValues(values, strict);
    int pos = 0;
    QString text = input;
    const QValidator::State state = validator.validate(text, pos);
    QTEST(int(state), "state");
    // This follows QLineEdit, which calls fixup() when the text is not acceptable. For accepted
    // input the last comparison shows that validate() left the text alone.
    if (state != QValidator::Acceptable)
        validator.fixup(text);
    QTEST(text, "fixed");
}

void TestQLineEditExt::stepDirectionDuringEmission()
{
    QLineEditExt field;
    field.setRange(0, 10, 0);
    field.setStep(1);
    field.setValue(5);
    QList<int> seen;
    // The lambda runs inside the emission, so it reads the direction while the step is still in
    // progress. Return is no step and gives 0, and after the emissions the direction is back at 0.
    connect(&field, &QLineEdit::editingFinished, this, [&] { seen << field.stepDirection(); });
    field.stepUp();
    field.stepDown();
    QTest::keyClick(&field, Qt::Key_Return);  // a read-only field still ends its edit
    QCOMPARE(seen, (QList<int>{1, -1, 0}));
    QCOMPARE(field.stepDirection(), 0);
}

void TestQLineEditExt::defaultValueAndRounding()
{
    QLineEditExt field;
    field.setRange(-10, 10, 1);
    // 2.25 is exact in binary, so it is a true tie between 2.2 and 2.3, and the upper one is
    // expected.
    field.setDefaultValue(2.25);
    QCOMPARE(field.text(), QStringLiteral("2.3"));  // fixed notation with the field's decimals
    field.setValue(-2.5);
    QCOMPARE(field.intValue(), -2);                  // halves toward +infinity
    // The default is kept unrounded, while the value after a reset is the rounded 2.3 that the
    // field shows.
    QCOMPARE(field.defaultValue(), 2.25);
    field.resetToDefault();
    QCOMPARE(field.value(), 2.3);
    field.setRange(3, 10, 1);                        // a new range corrects the text at once
    QCOMPARE(field.text(), QStringLiteral("3.0"));
}

void TestQLineEditExt::valueBar_data()
{
    // The style is stored as an int, which needs no metatype declaration for the enum.
    QTest::addColumn<int>("style");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("barAtQuarter");
    QTest::addColumn<bool>("barAtFiveEighths");

    // This bar runs from the value to the right end, so it is empty at the maximum and full at the
    // minimum.
    QTest::newRow("to right at maximum") << int(QLineEditExt::BarToRight) << 10.0 << false << false;
    QTest::newRow("to right at minimum") << int(QLineEditExt::BarToRight) << 0.0 << true << true;
    // The bar covers the left half: the probe at 0.25 hits it and the one at 0.625 does not.
    QTest::newRow("from left at half") << int(QLineEditExt::BarFromLeft) << 5.0 << true << false;
    QTest::newRow("from left at maximum") << int(QLineEditExt::BarFromLeft) << 10.0 << true << true;
    QTest::newRow("marker at maximum") << int(QLineEditExt::BarMarker) << 10.0 << false << false;
}

void TestQLineEditExt::valueBar()
{
    QFETCH(int, style);
    QFETCH(double, value);

    QLineEditExt field;
    field.resize(200, 24);
    QPalette palette = field.palette();
    // The bar is recognised by this colour, so it must differ clearly from the base colour behind
    // it.
    palette.setColor(QPalette::AlternateBase, Qt::red);
    palette.setColor(QPalette::Base, Qt::white);
    field.setPalette(palette);
    field.setRange(0, 10, 0);
    field.setStep(1);
    field.setLabelAndUnit(QString(), QString(), true, 0, Qt::AlignRight | Qt::AlignVCenter);
    field.setBarStyle(QLineEditExt::BarStyle(style), 10);
    field.setValue(value);

    // grab() paints the field without showing it. The image is measured in device pixels, so the
    // probe points are taken from its own size; at a ratio of 1 they are x = 50 and x = 125.
    const QImage image = field.grab().toImage();
    const int y = image.height() / 2;
    auto isBar = [&](int x) { return image.pixelColor(x, y) == QColor(Qt::red); };
    QTEST(isBar(image.width() / 4), "barAtQuarter");
    QTEST(isBar(image.width() * 5 / 8), "barAtFiveEighths");  // clear of the right-aligned text
}

void TestQLineEditExt::touchSwitchesTravel()
{
    QLineEditExt field;
    field.resize(200, 24);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setRange(0, 100, 0);
    field.setStep(1);
    field.setValue(50);
    QTouchDevice* device = QTest::createTouchDevice();

    // While one finger is down a step takes 12 pixels instead of 8.
    QTest::touchEvent(&field, device).press(0, kPress, &field);
    // The mouse press is sent in addition to the touch: the finger sets the step distance, while
    // the mouse events do the dragging.
    QTest::mousePress(&field, Qt::LeftButton, {}, kPress);
    sendMove(field, kPress + QPoint(8, 0), Qt::LeftButton);
    QCOMPARE(field.text(), QStringLiteral("50"));
    sendMove(field, kPress + QPoint(12, 0), Qt::LeftButton);
    QCOMPARE(field.text(), QStringLiteral("51"));
    QTest::mouseRelease(&field, Qt::LeftButton, {}, kPress + QPoint(12, 0));
    // The touch has to end before the second drag. With no finger down, 8 pixels are enough again
    // and 51 becomes 52.
    QTest::touchEvent(&field, device).release(0, kPress + QPoint(12, 0), &field);

    QTest::mousePress(&field, Qt::LeftButton, {}, kPress);
    sendMove(field, kPress + QPoint(8, 0), Qt::LeftButton);
    QCOMPARE(field.text(), QStringLiteral("52"));
}


// A field named by something beside it leaves its label out: it draws no
// label and needs no room for it, and shows it again when asked.
void TestQLineEditExt::labelLeftOut()
{
    QLineEditExt field;
    field.setRange(32, 32768, 0);
    field.setValue(2048);
    field.setLabelAndUnit(QStringLiteral("Sampling Size:"), QStringLiteral("samples"), true, 1, Qt::AlignCenter);
    const int whole = field.minimumSizeHint().width();
    // The trailing space belongs to the measured text, as the room kept at the left includes the
    // gap between label and value.
    const int label = field.fontMetrics().horizontalAdvance(QStringLiteral("Sampling Size: "));
    QCOMPARE(field.textMargins().left(), label);

    field.setLabelShown(false);
    QVERIFY(!field.isLabelShown());
    // Hiding the label keeps its text. The width with the label can still be asked for, and
    // showing it again restores the same sizes.
    QCOMPARE(field.label(), QStringLiteral("Sampling Size:"));
    QCOMPARE(field.minimumSizeHint().width(), whole - label);
    QCOMPARE(field.minimumWidthWithLabel(true), whole);
    QCOMPARE(field.textMargins().left(), 0);

    field.setLabelShown(true);
    QCOMPARE(field.minimumSizeHint().width(), whole);
    QCOMPARE(field.textMargins().left(), label);
}

// Supplies main() with a QApplication and runs the slots. The .moc include has to follow because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestQLineEditExt)
#include "tst_qlineeditext.moc"
