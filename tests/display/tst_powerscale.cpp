/*
 * Checks a vertical amplitude ruler from two sides: the widget's answers to mouse, wheel, touch
 * and menu, and the tick layout that PowerScaleTicks::compute returns. The widget tests post
 * settings through a shared probe, send input, and compare the ranges the probe has recorded with
 * the ones the ruler holds. The layout tests call compute directly for many heights, units and
 * ranges and check rules that hold for every result, such as spacing and symmetry. The probe lives
 * as long as the test object, so it is cleared before each test and again once a ruler is set up.
 */
#include "display/PowerScale.h"
#include "display/PowerScaleTicks.h"

#include "core/Convert.h"
#include "core/TransformSettings.h"
#include "display/DisplayMetrics.h"
#include "tests/display/RulerProbe.h"
#include "tests/support/InputStateStub.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTouchDevice>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace RulerInput;

// QtTest keeps column values in QVariant, which needs these flag types declared. The macro has to
// stand outside any namespace and before the first use in a column.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(Qt::MouseButtons)

namespace {

// Given to the ruler as its text colour and unlike its background, so that ticks can be found in a
// grabbed image.
const QColor TickColour(250, 250, 250);

// The length field carries the upper bound here, not a distance: lowHigh(-0.2, 0.3) stands for
// -0.2 to 0.3. Nothing is checked, so reversed, NaN and infinite bounds reach the ruler as they
// are.
FRange lowHigh(double low, double high)
{
    FRange range;
    range.start = low;
    range.length = high;
    return range;
}

// Finds the first action with exactly this text among the menu's own entries, not those of
// submenus. The callers use the result at once, so the texts in the tests have to follow the
// menu's wording.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The three power units by the names the rows use.
const struct
{
    const char* name;
    int unit;
} Units[] = {{"dB", Convert::PowerDecibel}, {"%", Convert::PowerPercents}, {"norm", Convert::PowerNormalized}};

// The tolerance is absolute, which suits ranges around 1. Any comparison with NaN is false, and so
// is one of two equal infinities, because their difference is NaN.
bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

} // namespace

class TestPowerScale : public QObject
{
    Q_OBJECT

    // A shown ruler of channel 0, 20 pixels wide (strip 4) and 200 high.
    std::unique_ptr<PowerScale> makeRuler(double low, double high, bool locked = false)
    {
        auto ruler = std::make_unique<PowerScale>(0);
        QPalette palette = ruler->palette();
        palette.setColor(QPalette::Window, QColor(10, 20, 30));
        palette.setColor(QPalette::WindowText, TickColour);
        ruler->setPalette(palette);
        ruler->resize(20, 200);
        ruler->show();
        // The ruler must exist before these posts to hear them. The clear comes last, so that
        // tests count only what their own input publishes.
        m_probe.post(DisplayPowerChange, lowHigh(low, high));
        m_probe.post(DisplayLockCenterTo0Enable, locked);
        m_probe.clear();
        return ruler;
    }

    // Asserts that the ruler holds and has published exactly `count` times
    // the range (low, high).
    void verifyPublished(const PowerScale& ruler, int count, double low, double high)
    {
        // A failed check leaves only this helper, not the test that called it, so the test goes on
        // after the failure is recorded.
        QCOMPARE(m_probe.ranges.size(), count);
        QVERIFY2(near(ruler.low(), low) && near(ruler.high(), high),
                 qPrintable(QStringLiteral("range %1..%2").arg(ruler.low()).arg(ruler.high())));
        // With a count of 0 the list is empty and has no last element to read.
        if (count > 0) {
            QCOMPARE(m_probe.ranges.last().low(), ruler.low());
            QCOMPARE(m_probe.ranges.last().high(), ruler.high());
        }
    }

    // The returned sequence sends its event when it is destroyed, at the end of the full
    // statement. Each touch(...) line in a test is therefore one separate touch event.
    QTest::QTouchEventSequence touch(PowerScale* ruler) { return QTest::touchEvent(ruler, m_touch); }

    RulerProbe m_probe;
    // Supplies the time of day that the double tap test moves forward by hand, so no test has to
    // wait.
    TestSupport::InputStateStub m_input;
    QTouchDevice* m_touch = nullptr;

private slots:
    // One touch device serves the whole class; the pointer is null until this has run.
    void initTestCase() { m_touch = QTest::createTouchDevice(); }
    void init() { m_probe.clear(); }

    void bottomStripResizes_data()
    {
        QTest::addColumn<int>("aboveBottom");
        QTest::addColumn<bool>("resizes");
        QTest::newRow("3 pixels above the bottom") << 3 << true;
        QTest::newRow("4 pixels above the bottom") << 4 << true;
        QTest::newRow("5 pixels above the bottom") << 5 << false;
    }

    void bottomStripResizes()
    {
        QFETCH(int, aboveBottom);
        QFETCH(bool, resizes);
        auto ruler = makeRuler(-1.0, 1.0);
        QSignalSpy resized(ruler.get(), &PowerScale::scaleResized);
        // 4 above the bottom is row 196, the first row of the strip of 4; 5 above is row 195, just
        // outside it.
        const QPoint at(10, 200 - aboveBottom);

        press(ruler.get(), at, {300, 400});
        // The local position stays put while the global one moves by 6, as happens when the
        // widget's edge follows the pointer. Only the global distance can give the expected 6,
        // while the range drag goes by the local position and finds no movement.
        drag(ruler.get(), at, {300, 406});
        release(ruler.get(), at, {300, 406});
        if (resizes) {
            QCOMPARE(resized.count(), 1);
            QCOMPARE(resized.first().first().toInt(), 6);
            QVERIFY(m_probe.ranges.isEmpty());
        } else {
            QCOMPARE(resized.count(), 0);
            QCOMPARE(m_probe.ranges.size(), 1); // a range drag (of no distance here)
        }
    }

    void dragMovesTheRangeWithTheHand()
    {
        auto ruler = makeRuler(-1.0, 1.0);
        press(ruler.get(), {10, 100});
        // A row is worth 2 / 200 = 0.01, so 50 rows down raise both bounds by 0.5. At row 130 the
        // distance from the press is 30 rows, which gives -0.7 to 1.3. The release adds no further
        // range.
        drag(ruler.get(), {10, 150}); // 50 of 200 rows: a quarter of the width 2
        verifyPublished(*ruler, 1, -0.5, 1.5);
        drag(ruler.get(), {10, 130});
        release(ruler.get(), {10, 130});
        verifyPublished(*ruler, 2, -0.7, 1.3);
    }

    void rightButtonStartsNoDrag()
    {
        auto ruler = makeRuler(-1.0, 1.0);
        mouse(ruler.get(), QEvent::MouseButtonPress, {10, 100}, Qt::RightButton, Qt::RightButton);
        // A move has no button of its own; the right one is only reported as held.
        mouse(ruler.get(), QEvent::MouseMove, {10, 150}, Qt::NoButton, Qt::RightButton);
        QVERIFY(m_probe.ranges.isEmpty());
    }

    void lockCancelsADragButPublishes()
    {
        auto ruler = makeRuler(-1.0, 1.0, true);
        press(ruler.get(), {10, 100});
        drag(ruler.get(), {10, 150});
        // Unlocked, this drag would give -0.5 to 1.5. The lock centres the result on 0 again, so
        // the old range comes back, yet it is still published once.
        verifyPublished(*ruler, 1, -1.0, 1.0);
    }

    void lockRecentresAtOnce()
    {
        auto ruler = makeRuler(0.2, 0.6);
        QAction* lock = actionNamed(ruler->menu(), QStringLiteral("Lock Waveform to 0"));
        lock->trigger();
        QVERIFY(lock->isChecked());
        // The width of 0.4 is kept and laid evenly around 0. It happens on the trigger, before any
        // further input.
        verifyPublished(*ruler, 1, -0.2, 0.2);
    }

    void zoomOutIgnoresTheLock()
    {
        auto ruler = makeRuler(0.2, 0.6, true);
        actionNamed(ruler->menu(), QStringLiteral("Zoom Out"))->trigger();
        // The result is full scale in one go, not the old width of 0.4 centred on 0 or widened by
        // a step.
        verifyPublished(*ruler, 1, -1.0, 1.0);
    }

    void wheelZoomsAboutThePointer_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::MouseButtons>("buttons");
        // Power of two by which the width is scaled: -0.25 narrows it to about 0.84 of itself,
        // 0.25 widens it to about 1.19.
        QTest::addColumn<double>("exponent");

        const Qt::KeyboardModifiers none;
        QTest::newRow("notch up") << QPoint(0, 120) << none << Qt::MouseButtons() << -0.25;
        // A plain horizontal turn has the opposite sign to a vertical one. With Alt, Shift or the
        // middle button the two parts are added and count as vertical, so the same (120, 0) zooms
        // in instead, and 60 + 60 makes one full notch.
        QTest::newRow("horizontal turns the other way") << QPoint(120, 0) << none << Qt::MouseButtons() << 0.25;
        QTest::newRow("alt sums both") << QPoint(60, 60) << Qt::KeyboardModifiers(Qt::AltModifier)
                                       << Qt::MouseButtons() << -0.25;
        QTest::newRow("shift sums both") << QPoint(120, 0) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                         << Qt::MouseButtons() << -0.25;
        QTest::newRow("middle button sums both") << QPoint(120, 0) << none << Qt::MouseButtons(Qt::MiddleButton)
                                                 << -0.25;
    }

    void wheelZoomsAboutThePointer()
    {
        QFETCH(QPoint, delta);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(double, exponent);

        auto ruler = makeRuler(-1.0, 1.0);
        // Row 50 of 200 shows 0.5; it stays under the pointer.
        wheel(ruler.get(), {10, 50}, delta, modifiers, buttons);
        const double factor = std::exp2(exponent);
        // The pointer's value lies 1.5 above the lower bound and 0.5 below the upper one, and both
        // distances shrink by the same factor. For one notch up this gives about -0.761 to 0.920.
        verifyPublished(*ruler, 1, 0.5 - 1.5 * factor, 0.5 + 0.5 * factor);
    }

    // Zooming in stops at the amplitude fields' smallest step, 0.01, about
    // the pointer: row 50 of 200 stays at 0.515.
    void wheelZoomStopsAtTheSmallestStep()
    {
        auto ruler = makeRuler(0.5, 0.52);
        // Six notches would scale the width of 0.02 by about 0.354 to 0.007, so it is held at
        // 0.01. Three quarters of that lie below 0.515 and one quarter above, hence 0.5075 to
        // 0.5175.
        wheel(ruler.get(), {10, 50}, {0, 720});
        verifyPublished(*ruler, 1, 0.5075, 0.5175);
        wheel(ruler.get(), {10, 50}, {0, 120});
        // At the limit another notch changes nothing but is still published, so the count rises to
        // 2.
        verifyPublished(*ruler, 2, 0.5075, 0.5175);
    }

    void wheelUnderTheLockStaysCentred()
    {
        auto ruler = makeRuler(-1.0, 1.0, true);
        // Row 17 is far from the middle, so zooming about the pointer would give uneven bounds.
        // Under the lock the bounds must stay opposite, at about 0.84 each after one notch.
        wheel(ruler.get(), {10, 17}, {0, 120});
        QCOMPARE(m_probe.ranges.size(), 1);
        QVERIFY(near(ruler->low(), -ruler->high()));
        QVERIFY(near(ruler->high(), std::exp2(-0.25)));
    }

    void unusableRangeStaysUnpublished_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // Each row breaks one condition of a usable range: some width, the right order, and two
        // finite bounds.
        QTest::newRow("0..0") << 0.0 << 0.0;
        QTest::newRow("reversed") << 0.5 << -0.5;
        QTest::newRow("nan") << nan << 1.0;
        QTest::newRow("infinite") << -1.0 << inf;
    }

    void unusableRangeStaysUnpublished()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        auto ruler = makeRuler(low, high);
        // With no usable range no row can be given a value, so no tick is drawn at all.
        QVERIFY(rowsOfColour(ruler->grab().toImage(), 2, TickColour).isEmpty());

        press(ruler.get(), {10, 100});
        drag(ruler.get(), {10, 150});
        release(ruler.get(), {10, 150});
        wheel(ruler.get(), {10, 50}, {0, 120});
        // Drag, wheel and pinch each work out a new range from the old one, so all three are
        // tried, and none may publish.
        twoFingers(ruler.get(), m_touch, {10, 80}, {10, 120}, {10, 60}, {10, 150});
        QVERIFY(m_probe.ranges.isEmpty());
        // NaN is not equal to itself, so that row needs the second condition. The ruler has to
        // keep the bounds it was given rather than replace them.
        QVERIFY(ruler->low() == low || (std::isnan(low) && std::isnan(ruler->low())));
        QCOMPARE(ruler->high(), high);
    }

    void ticksAtTheirRows()
    {
        auto ruler = makeRuler(-1.0, 1.0);
        const QList<int> drawn = rowsOfColour(ruler->grab().toImage(), 2, TickColour);
        SamplingFormat format;
        TransformSettings transform;
        // Convert gets the addresses of the format and the settings, so both are declared before
        // it and outlive it. No unit is set here or on the ruler, so both sides have to agree on
        // the default.
        const Convert convert(&format, &transform);
        const QList<PowerScaleTicks::Tick> ticks =
            PowerScaleTicks::compute(convert, -1.0, 1.0, 200, QFontMetrics(ruler->font()).height());
        // Keeps the loop below from passing on an empty list.
        QVERIFY(ticks.size() >= 3);
        for (const PowerScaleTicks::Tick& tick : ticks) {
            // One pixel of difference is allowed between the computed row and the painted one.
            QVERIFY2(std::any_of(drawn.begin(), drawn.end(), [&tick](int y) { return std::abs(y - tick.row) <= 1; }),
                     qPrintable(QStringLiteral("no tick near row %1").arg(tick.row)));
        }
    }

    void labelsNeverOverlap_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // Full scale, two and six wheel steps in, a range moved off 0, one
        // without 0, and one far below one 16-bit step.
        const double ranges[][2] = {{-1.0, 1.0},   {-0.64, 0.64}, {-0.26, 0.26}, {-0.3, 1.7},
                                    {0.05, 0.9},   {-1e-3, 1e-3}, {-1e-9, 1e-9}};
        for (const auto& unit : Units) {
            for (const auto& range : ranges) {
                QTest::addRow("%s %g..%g", unit.name, range[0], range[1]) << unit.unit << range[0] << range[1];
            }
        }
    }

    // At every pane height and label height: no two labels closer than the
    // gap, each inside the ruler, ticks inside it; in decibels a ruler with
    // room for two labels shows a value besides "-inf".
    void labelsNeverOverlap()
    {
        QFETCH(int, unit);
        QFETCH(double, low);
        QFETCH(double, high);
        SamplingFormat format;
        TransformSettings transform;
        Convert convert(&format, &transform);
        convert.setPowerUnit(unit);
        for (const int labelHeight : {13, 16, 26}) {
            for (const int height : {8, 20, 30, 43, 57, 86, 131, 200, 600, 1400}) {
                // The label height is passed in as a plain number, so the layout is tested without
                // depending on a font.
                const QList<PowerScaleTicks::Tick> ticks =
                    PowerScaleTicks::compute(convert, low, high, height, labelHeight);
                const QString where = QStringLiteral("height %1, label %2").arg(height).arg(labelHeight);
                for (int i = 0; i < ticks.size(); ++i) {
                    const PowerScaleTicks::Tick& tick = ticks[i];
                    QVERIFY2(tick.row >= 0 && tick.row < height, qPrintable(where));
                    // A ruler of 8 rows can't hold a label of 13. The label then has to start at
                    // row 0 and may run past the bottom; a label that starts lower must fit
                    // completely.
                    QVERIFY2(tick.labelTop >= 0 && (tick.labelTop + labelHeight <= height || tick.labelTop == 0),
                             qPrintable(where));
                    for (int j = 0; j < i; ++j) {
                        const int distance = std::abs(tick.labelTop - ticks[j].labelTop);
                        // Tops of equally high labels must differ by one label height plus the
                        // gap. Every pair is compared, so the order of the list doesn't matter
                        // here.
                        QVERIFY2(distance >= labelHeight + PowerScaleTicks::LabelGap,
                                 qPrintable(QStringLiteral("%1: %2 and %3 overlap")
                                                .arg(where, tick.text, ticks[j].text)));
                    }
                }
                // This is the height at which two labels and the gap between them fit. Below it,
                // "-inf" may be the only label.
                if (unit == Convert::PowerDecibel && height >= 2 * labelHeight + PowerScaleTicks::LabelGap) {
                    const auto isValue = [](const PowerScaleTicks::Tick& t) { return t.text != QLatin1String("-inf"); };
                    QVERIFY2(std::any_of(ticks.cbegin(), ticks.cend(), isValue), qPrintable(where));
                }
            }
        }
    }

    void halvesMirrorEachOther_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("high");
        // Full scale, the ranges a few wheel steps in leave under the lock,
        // and one that makes the 3 dB levels fall between whole pixels.
        for (const double high : {1.0, 0.84, 0.5, 0.26, 0.1}) {
            // The streamed value must have exactly the type of its column, hence the conversion to
            // int.
            QTest::addRow("dB -%g..%g", high, high) << int(Convert::PowerDecibel) << high;
            QTest::addRow("norm -%g..%g", high, high) << int(Convert::PowerNormalized) << high;
        }
    }

    // A range centred on 0 at every height from one label to a ruler
    // taller than any screen, where the halves meet at "-inf" or 0 in ever
    // other places: each half shows its labels once, in order from the edge
    // to the middle, the same levels as the other half, on mirrored rows.
    void halvesMirrorEachOther()
    {
        QFETCH(int, unit);
        QFETCH(double, high);
        SamplingFormat format;
        TransformSettings transform;
        Convert convert(&format, &transform);
        convert.setPowerUnit(unit);
        for (const int labelHeight : {13, 16}) {
            // Every single height is tried, since rounding to whole rows can upset the symmetry at
            // one height and not at the next.
            for (int height = labelHeight; height <= 1600; ++height) {
                const QList<PowerScaleTicks::Tick> ticks =
                    PowerScaleTicks::compute(convert, -high, high, height, labelHeight);
                const QString where = QStringLiteral("height %1, label %2").arg(height).arg(labelHeight);
                // Sorted by value: the lower half from the bottom edge up,
                // the upper half from the top edge down.
                QList<PowerScaleTicks::Tick> lower;
                QList<PowerScaleTicks::Tick> upper;
                // Relies on the ticks coming in rising order of value. Appending then starts the
                // lower half at the bottom edge, and prepending starts the upper half at the top
                // edge. A tick of value 0 belongs to neither half.
                for (const PowerScaleTicks::Tick& tick : ticks) {
                    if (tick.value < 0.0)
                        lower.append(tick);
                    else if (tick.value > 0.0)
                        upper.prepend(tick);
                }
                // Must come before the loop, which uses one index for both lists.
                QVERIFY2(lower.size() == upper.size(), qPrintable(where));
                for (int i = 0; i < lower.size(); ++i) {
                    // Decibels have the same text on both sides of the middle, while the
                    // normalized unit shows the sign: 0.50 above goes with -0.50 below.
                    const QString mirrored = unit == Convert::PowerDecibel ? upper[i].text : "-" + upper[i].text;
                    QVERIFY2(lower[i].text == mirrored,
                             qPrintable(QStringLiteral("%1: %2 below, %3 above").arg(where, lower[i].text,
                                                                                     upper[i].text)));
                    // In a ruler of 200 rows the top row 0 mirrors to 199. One row of difference
                    // is left for rounding.
                    QVERIFY2(std::abs(lower[i].row - (height - 1 - upper[i].row)) <= 1, qPrintable(where));
                    // Each level once, from the edge to the middle: 0, -3,
                    // -6 dB; 1.00, 0.50 norm.
                    if (i > 0) {
                        QVERIFY2(upper[i].text.toDouble() < upper[i - 1].text.toDouble(),
                                 qPrintable(QStringLiteral("%1: %2 after %3").arg(where, upper[i].text,
                                                                                 upper[i - 1].text)));
                    }
                }
                // Full scale in decibels labels both edges once two labels
                // fit (other units label the multiples of their spacing).
                if (unit == Convert::PowerDecibel && high == 1.0
                    && height >= 2 * labelHeight + PowerScaleTicks::LabelGap) {
                    // Only the upper list is tested for being empty; the lower one has the same
                    // size by the check above.
                    QVERIFY2(!upper.isEmpty() && upper.first().value == 1.0 && upper.first().row == 0,
                             qPrintable(where));
                    QVERIFY2(lower.first().value == -1.0 && lower.first().row == height - 1, qPrintable(where));
                }
            }
        }
    }

    void textsStayApart_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // The rows the tablet sheet gives four channels on a small screen,
        // and the desktop sheet's; then rows with room for more.
        for (const int height : {25, 30, 44, 61}) {
            for (const auto& unit : Units) {
                QTest::addRow("%d px %s full scale", height, unit.name) << height << unit.unit << -1.0 << 1.0;
                // An uneven range, so 0 isn't in the middle and the labels fall on other rows than
                // at full scale.
                QTest::addRow("%d px %s zoomed", height, unit.name) << height << unit.unit << -0.2 << 0.3;
            }
        }
    }

    // Tick labels, the unit and the channel's name of a stereo channel
    // ("FL"): no box overlaps another, the labels' column ends where the side
    // column starts, and the name is always shown.
    void textsStayApart()
    {
        QFETCH(int, height);
        QFETCH(int, unit);
        QFETCH(double, low);
        QFETCH(double, high);
        SamplingFormat format;
        format.sampleRate = 48000.0;
        format.channels = 2;
        // Both low bits are set, one for each channel. The ruler of channel 0 then shows the name
        // "FL".
        format.channelsMask = 3;
        PowerScale ruler(0);
        ruler.resize(ruler.sizeHint().width(), height);
        m_probe.post(SamplingFormatChange, format);
        m_probe.post(PowerUnitChange, unit);
        m_probe.post(DisplayPowerChange, lowHigh(low, high));

        TransformSettings transform;
        Convert convert(&format, &transform);
        convert.setPowerUnit(unit);
        const QFontMetrics metrics(ruler.font());
        QList<QPair<QString, QRect>> boxes;
        for (const PowerScaleTicks::Tick& tick :
             PowerScaleTicks::compute(convert, low, high, height, metrics.height())) {
            // A label wider than its column counts only up to the column's width, so the side
            // column has to be kept free by the layout itself.
            const int width = std::min(metrics.horizontalAdvance(tick.text), ruler.tickLabelWidth());
            boxes.append({tick.text, QRect(DisplayMetrics::TickLabelLeft, tick.labelTop, width, metrics.height())});
        }
        // Without any tick label the overlap checks below would say little.
        QVERIFY(!boxes.isEmpty());
        const QRect unitBox = ruler.sideBox(PowerScale::SideRow::Top);
        const QRect nameBox = ruler.sideBox(PowerScale::SideRow::Middle);
        QVERIFY(!nameBox.isEmpty());
        QVERIFY(nameBox.top() >= 0 && nameBox.bottom() < height);
        QCOMPARE(DisplayMetrics::TickLabelLeft + ruler.tickLabelWidth() <= nameBox.left(), true);
        // QRect::right() is the last column inside the box, so a box flush with the ruler's edge
        // ends at width - 1. The same holds for bottom() and the height above.
        QCOMPARE(nameBox.right(), ruler.width() - 1);
        boxes.append({QStringLiteral("FL"), nameBox});
        if (!unitBox.isEmpty())
            boxes.append({Convert::powerUnitSuffix(unit), unitBox});
        // Room for two side lines shows the unit.
        QCOMPARE(unitBox.isEmpty(), height < 2 * std::max(15, metrics.height()));
        for (int i = 0; i < boxes.size(); ++i) {
            for (int j = 0; j < i; ++j) {
                QVERIFY2(!boxes[i].second.intersects(boxes[j].second),
                         qPrintable(QStringLiteral("%1 over %2").arg(boxes[i].first, boxes[j].first)));
            }
        }
    }

    void doubleTapAndDragZooms()
    {
        auto ruler = makeRuler(-1.0, 1.0);
        // Ten o'clock in milliseconds. The stub's clock stands still until the test moves it, so
        // the time between taps is exact.
        m_input.timeOfDay = 10 * 3600 * 1000;
        touch(ruler.get()).press(0, {10, 100}, ruler.get());
        touch(ruler.get()).release(0, {10, 100}, ruler.get());
        QVERIFY(m_probe.ranges.isEmpty());

        // The second press comes 100 ms after the first one at the same place, which makes it a
        // double tap.
        m_input.timeOfDay += 100;
        touch(ruler.get()).press(0, {10, 100}, ruler.get());
        touch(ruler.get()).move(0, {10, 140}, ruler.get());
        // Each 40 rows downwards widen the range by the square root of 2, so 80 rows double it
        // from -1..1 to -2..2.
        touch(ruler.get()).move(0, {10, 180}, ruler.get());
        // The touch itself (no movement), then two factors of the square root
        // of 2 about the value where the point began (0).
        verifyPublished(*ruler, 3, -2.0, 2.0);
        touch(ruler.get()).release(0, {10, 180}, ruler.get());

        // The zoom ended with the release; a drag later is no double tap.
        m_input.timeOfDay += 5000;
        touch(ruler.get()).press(0, {10, 100}, ruler.get());
        touch(ruler.get()).move(0, {10, 180}, ruler.get());
        touch(ruler.get()).release(0, {10, 180}, ruler.get());
        // The count is still 3, so neither this press nor its 80 rows of movement published
        // anything.
        QCOMPARE(m_probe.ranges.size(), 3);
    }

    void pinch_data()
    {
        QTest::addColumn<QPoint>("from0");
        QTest::addColumn<QPoint>("from1");
        QTest::addColumn<QPoint>("to0");
        QTest::addColumn<QPoint>("to1");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");

        // The fingers' centre at row 100 shows 0.
        QTest::newRow("spread narrows") << QPoint(10, 80) << QPoint(10, 120) << QPoint(10, 60) << QPoint(10, 140)
                                        << -0.5 << 0.5;
        QTest::newRow("moving together") << QPoint(5, 80) << QPoint(5, 120) << QPoint(8, 90) << QPoint(8, 130)
                                         << -1.0 << 1.0;
        QTest::newRow("meeting at one point") << QPoint(10, 80) << QPoint(10, 120) << QPoint(10, 100)
                                              << QPoint(10, 100) << -1.0 << 1.0;
        QTest::newRow("from one point") << QPoint(10, 100) << QPoint(10, 100) << QPoint(10, 80) << QPoint(10, 120)
                                        << -1.0 << 1.0;
    }

    void pinch()
    {
        QFETCH(QPoint, from0);
        QFETCH(QPoint, from1);
        QFETCH(QPoint, to0);
        QFETCH(QPoint, to1);
        QFETCH(double, low);
        QFETCH(double, high);

        auto ruler = makeRuler(-1.0, 1.0);
        twoFingers(ruler.get(), m_touch, from0, from1, to0, to1);
        // Every two-point event publishes, changed or not.
        QCOMPARE(m_probe.ranges.size(), 3);
        // Fingers on one point have a distance of 0, which allows no ratio. The steps in between
        // are checked too, so an infinite or empty range can't slip through before a good last
        // one.
        for (const FRange& range : qAsConst(m_probe.ranges))
            QVERIFY(std::isfinite(range.low()) && std::isfinite(range.high()) && range.high() > range.low());
        QVERIFY2(near(ruler->low(), low) && near(ruler->high(), high),
                 qPrintable(QStringLiteral("range %1..%2").arg(ruler->low()).arg(ruler->high())));
    }

    void muteAndSoloStayInsideTheMasks()
    {
        auto ruler = std::make_unique<PowerScale>(2);
        // Two channels have bits 0 and 1 only, while this ruler stands for channel 2. Triggering
        // its actions must then neither change nor send the modes.
        m_probe.post(ChannelsModeChange, ChannelsMode(2, true, false, true));
        QAction* mute = actionNamed(ruler->menu(), QStringLiteral("Mute"));
        QAction* solo = actionNamed(ruler->menu(), QStringLiteral("Solo"));
        QVERIFY(!mute->isChecked());
        mute->trigger();
        solo->trigger();
        QVERIFY(m_probe.modes.isEmpty());
        QCOMPARE(ruler->channelsMode(), ChannelsMode(2, true, false, true));

        // With the bit, both write it and send the whole modes.
        ChannelsMode three(3, true, false, true);
        m_probe.post(ChannelsModeChange, three);
        // The triggers above left both actions checked, and the new modes have channel 2 enabled
        // and not solo. Bringing the actions in line sends the modes once, so the probe is cleared
        // before the real test.
        QCOMPARE(m_probe.modes.size(), 1); // Mute and Solo cleared: echoed once
        m_probe.clear();
        mute->trigger();
        QCOMPARE(m_probe.modes.size(), 1);
        // Mute clears the ruler's own bit and leaves the others, as bit 1 shows.
        QVERIFY(!m_probe.modes.last().enabled.testBit(2));
        QVERIFY(m_probe.modes.last().enabled.testBit(1));
    }

    void muteShownOnlyWithAnotherAudibleChannel()
    {
        auto ruler = makeRuler(-1.0, 1.0);
        ChannelsMode mode(3, false, false, true);
        // Only channel 1 is enabled now, and with a single enabled channel the entry is hidden.
        // Enabling channel 2 as well brings it back. The ruler's own channel 0 is off both times.
        mode.enabled.setBit(1);
        m_probe.post(ChannelsModeChange, mode);
        QContextMenuEvent event(QContextMenuEvent::Mouse, {10, 100}, ruler->mapToGlobal(QPoint(10, 100)));
        // The menu has to be opened before each check, as its entries are looked at only after
        // this event. It doesn't block, since the test goes on and closes it.
        QApplication::sendEvent(ruler.get(), &event);
        QVERIFY(!actionNamed(ruler->menu(), QStringLiteral("Mute"))->isVisible());
        ruler->menu()->close();

        mode.enabled.setBit(2);
        m_probe.post(ChannelsModeChange, mode);
        QApplication::sendEvent(ruler.get(), &event);
        QVERIFY(actionNamed(ruler->menu(), QStringLiteral("Mute"))->isVisible());
        ruler->menu()->close();
    }

    void unitChoiceReachesEveryone()
    {
        auto ruler = makeRuler(-1.0, 1.0);
        actionNamed(ruler->menu(), QStringLiteral("Decibel"))->trigger();
        // QCOMPARE needs the same type on both sides, hence int(). The ruler that made the choice
        // must take over the unit itself and tick the entry.
        QCOMPARE(ruler->powerUnit(), int(Convert::PowerDecibel));
        QVERIFY(actionNamed(ruler->menu(), QStringLiteral("Decibel"))->isChecked());
    }
};

// Supplies main with an application object, which widgets need, and runs the class in it.
QTEST_MAIN(TestPowerScale)
#include "tst_powerscale.moc"
