/*
 * Drives a FrequencyScale widget as its users and the message bus would, then checks the pixels it
 * paints and the messages it sends back. Most tests build a ruler with makeRuler, which posts a
 * format and a band and then empties the probe, so what the probe holds afterwards comes from the
 * test's own steps. The probe posts messages in and records areas and modes coming out, while the
 * input stub supplies modifiers, buttons and the time of day. Expected values come either from a
 * separately built Convert or from plain arithmetic on a 200-row ruler.
 */
#include "display/FrequencyScale.h"

#include "core/Convert.h"
#include "core/Transform.h"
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

// QTest::addColumn and QFETCH pass values through QMetaType, so a type used as a data column has
// to be declared, outside any namespace.
Q_DECLARE_METATYPE(Area)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(Qt::MouseButtons)

namespace {

// Ticks are found by exact colour match, so this must differ from the background and from the
// other colours in the sampled column.
const QColor TickColour(250, 250, 250);
const QColor Background(10, 20, 30);

// The channel mask has one bit set per channel, counted from bit 0: 3 channels give (1 << 3) - 1 =
// 7. The shift is done in 64 bits, so the channel count must stay below 63.
SamplingFormat format(int sampleType, double rate = 48000.0, int channels = 1)
{
    SamplingFormat result;
    result.sampleType = sampleType;
    result.sampleRate = rate;
    result.channels = channels;
    result.channelsMask = (qint64(1) << channels) - 1;
    return result;
}

// The leftmost character is channel 0: "011" clears bit 0 and sets bits 1 and 2. A character other
// than '1' reads as a clear bit, and an empty text gives an array of size zero.
QBitArray bits(const char* text)
{
    const int size = int(qstrlen(text));
    QBitArray result(size);
    for (int i = 0; i < size; ++i)
        result.setBit(i, text[i] == '1');
    return result;
}

// The text must match exactly, so a label changed in the ruler's menu has to be changed in the
// tests too. Returns null when no action has that text.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The frequency at a row of the ruler for a band in display coordinates.
double frequencyAtRow(const Convert& convert, const Area& area, double row, int height)
{
    // Rows are evenly spaced in the warped scale, not in hertz, so the interpolation happens there
    // and the result is unwarped. Row 0 is the top of the band and row height its bottom; on a
    // linear scale, row 50 of 200 for a band of 8000 Hz from 4000 Hz is 4000 + 8000 * 0.75 = 10000
    // Hz.
    const Area warped = convert.warpArea(area);
    return convert.unwarpFrequency(warped.frequency + warped.frequencyLength * (1.0 - row / height));
}

} // namespace

// Each test owns its ruler through a local unique_ptr, so the ruler is destroyed before the probe
// and the input stub, which live as long as the test object.
class TestFrequencyScale : public QObject
{
    Q_OBJECT

    // A shown ruler of channel 0 with the format, area and a palette whose
    // tick colour appears nowhere else in column 2.
    std::unique_ptr<FrequencyScale> makeRuler(const SamplingFormat& samplingFormat, const Area& area,
                                              QSize size = QSize(50, 200))
    {
        auto ruler = std::make_unique<FrequencyScale>(0);
        QPalette palette = ruler->palette();
        palette.setColor(QPalette::Window, Background);
        palette.setColor(QPalette::WindowText, TickColour);
        ruler->setPalette(palette);
        ruler->resize(size);
        ruler->show();
        m_probe.post(SamplingFormatChange, samplingFormat);
        m_probe.post(DisplayAreaChange, area);
        // Whatever the ruler sent in answer to the setup is dropped here; without this the exact
        // message counts in the tests would be off.
        m_probe.clear();
        return ruler;
    }

    // Shared by all tests: it puts messages on the bus and keeps the areas and modes that rulers
    // publish.
    RulerProbe m_probe;
    TestSupport::InputStateStub m_input;
    QTouchDevice* m_touch = nullptr;

private slots:
    // One touch device is registered for the whole run and passed to each simulated touch event.
    void initTestCase() { m_touch = QTest::createTouchDevice(); }
    // Qt Test calls init before each test function and again before each data row, so a modifier
    // or button set by one wheel row can't leak into the next.
    void init() { m_probe.clear(); m_input.modifiers = Qt::NoModifier; m_input.buttons = Qt::NoButton; }

    void ticksAtTheirRows_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("unit");
        QTest::addColumn<Area>("area");

        // In an Area the second value is the band's lowest frequency and the fourth its length, so
        // the zoomed row covers 3120 Hz to 3637 Hz.
        QTest::newRow("linear hertz") << int(Convert::ScaleLinear) << int(Convert::FreqHertz) << Area{0, 0, 1000, 24000};
        QTest::newRow("linear hertz, zoomed") << int(Convert::ScaleLinear) << int(Convert::FreqHertz)
                                              << Area{0, 3120, 1000, 517};
        QTest::newRow("mel hertz") << int(Convert::ScaleMel) << int(Convert::FreqHertz) << Area{0, 0, 1000, 24000};
        QTest::newRow("log notes") << int(Convert::ScaleMidiLog) << int(Convert::FreqNotes) << Area{0, 100, 1000, 4000};
        QTest::newRow("bark normalized") << int(Convert::ScaleBark) << int(Convert::FreqNormalized)
                                         << Area{0, 0, 1000, 24000};
    }

    // Compares the painted ticks with those Convert computes, in both directions: a computed tick
    // must be painted, and a painted one must have been computed.
    void ticksAtTheirRows()
    {
        QFETCH(int, scale);
        QFETCH(int, unit);
        QFETCH(Area, area);

        const SamplingFormat real = format(SamplingFormat::Real);
        auto ruler = makeRuler(real, area);
        m_probe.post(FreqScaleChange, scale);
        m_probe.post(FreqUnitChange, unit);
        const int h = ruler->height();
        const QList<int> drawn = rowsOfColour(ruler->grab().toImage(), 2, TickColour);

        TransformSettings transform;
        // Built with the same format, unit and scale that were posted to the ruler; a difference
        // in one of them would move the expected rows.
        Convert convert(&real, &transform, Convert::TimeSamples, Convert::PowerNormalized, unit, scale);
        const Area warped = convert.warpArea(area);
        QList<double> expected;
        for (const auto& tick : convert.freqTicks(area, h, 30)) {
            // The tick's second value is its warped position, and row 0 is at the top: on a linear
            // scale from 0 to 24000 Hz, 6000 Hz lands at 200 * (1 - 0.25) = row 150. A tick on the
            // lower edge gives row h, which is one past the last pixel row and so is left out.
            const double row = h * (1.0 - (tick.second - warped.frequency) / warped.frequencyLength);
            if (row >= 0.0 && row < h)
                expected.append(row);
        }
        // With an empty list the loop below would pass without checking a thing.
        QVERIFY(expected.size() >= 2);
        for (const double row : expected) {
            // A computed row is fractional while a painted one is whole, hence the tolerance of
            // one row.
            const bool found = std::any_of(drawn.begin(), drawn.end(), [row](int y) { return std::fabs(y - row) <= 1.0; });
            QVERIFY2(found, qPrintable(QStringLiteral("no tick drawn near row %1").arg(row)));
        }
        // The reverse check catches leftover or misplaced ticks, which the loop above can't see.
        for (const int y : drawn) {
            const bool wanted = std::any_of(expected.begin(), expected.end(), [y](double row) { return std::fabs(y - row) <= 1.0; });
            QVERIFY2(wanted, qPrintable(QStringLiteral("a tick drawn at row %1 has no frequency").arg(y)));
        }
    }

    // NaN compares false with every number, so a check such as "length <= 0" lets it through; the
    // same check lets an infinite length through as well. That is why both have a row of their own
    // beside the empty and negative bands.
    void unusableBandDrawsAndSendsNothing_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<Area>("area");
        QTest::newRow("empty") << Area{0, 1000, 1000, 0};
        QTest::newRow("negative length") << Area{0, 1000, 1000, -500};
        QTest::newRow("nan start") << Area{0, nan, 1000, 4000};
        QTest::newRow("infinite length") << Area{0, 0, 1000, inf};
    }

    void unusableBandDrawsAndSendsNothing()
    {
        QFETCH(Area, area);
        auto ruler = makeRuler(format(SamplingFormat::Real), area);
        QVERIFY(rowsOfColour(ruler->grab().toImage(), 2, TickColour).isEmpty());

        // The gestures cover the ways a band can be changed by hand: a pan, a wheel notch and a
        // spread of two fingers. None may publish an area worked out from an unusable band.
        press(ruler.get(), {20, 100});
        drag(ruler.get(), {20, 140});
        release(ruler.get(), {20, 140});
        wheel(ruler.get(), {20, 100}, {0, 120});
        twoFingers(ruler.get(), m_touch, {10, 80}, {10, 120}, {10, 60}, {10, 150});
        QVERIFY(m_probe.areas.isEmpty());
    }

    void topStripResizesInGlobalPixels()
    {
        auto ruler = makeRuler(format(SamplingFormat::Real), {0, 0, 1000, 24000});
        QSignalSpy resized(ruler.get(), &FrequencyScale::scaleResized);

        // Rows up to 4 are the strip, whatever the ruler's width; the widget
        // position stays put while the global one moves, so only the global
        // distance counts.
        press(ruler.get(), {20, 4}, {500, 300});
        // The signal carries the distance since the previous move, not since the press: 300 to 307
        // gives 7, then 307 to 304 gives -3. The release adds no signal of its own.
        drag(ruler.get(), {20, 4}, {500, 307});
        drag(ruler.get(), {20, 4}, {500, 304});
        release(ruler.get(), {20, 4}, {500, 304});
        QCOMPARE(resized.count(), 2);
        QCOMPARE(resized.at(0).at(0).toInt(), 7);
        QCOMPARE(resized.at(1).at(0).toInt(), -3);
        QVERIFY(m_probe.areas.isEmpty());

        // Row 5 is the first one below the strip, so the same kind of drag now pans: one area is
        // sent and the resize count stays at 2.
        press(ruler.get(), {20, 5}, {500, 300});
        drag(ruler.get(), {20, 15}, {500, 310});
        release(ruler.get(), {20, 15}, {500, 310});
        QCOMPARE(resized.count(), 2);
        QCOMPARE(m_probe.areas.size(), 1);
    }

    void panStaysInsideTheFullBand_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("dy");
        QTest::addColumn<double>("frequency");

        // Band 2000 Hz + 4000 Hz over 200 rows: 20 Hz a row in linear scale.
        QTest::newRow("real, a little down") << 1 << int(Convert::ScaleLinear) << 10 << 2200.0;
        // The limits come from the 24000 Hz half rate. Moving 2000 rows down asks for 2000 + 2000
        // * 20 = 42000 Hz, but a 4000 Hz band can start no higher than 24000 - 4000 = 20000 Hz.
        QTest::newRow("real, far down") << 1 << int(Convert::ScaleLinear) << 2000 << 20000.0;
        QTest::newRow("real, far up") << 1 << int(Convert::ScaleLinear) << -2000 << 0.0;
        QTest::newRow("complex, far down") << 2 << int(Convert::ScaleLinear) << 3000 << 20000.0;
        // A complex signal has negative frequencies too, so its band may go down to -24000 Hz
        // where a real one stops at 0.
        QTest::newRow("complex, far up") << 2 << int(Convert::ScaleLinear) << -3000 << -24000.0;
        // In mel a row isn't a fixed number of hertz, so this row of data checks just the limit.
        QTest::newRow("mel, far up") << 1 << int(Convert::ScaleMel) << -2000 << 0.0;
    }

    void panStaysInsideTheFullBand()
    {
        QFETCH(int, sampleType);
        QFETCH(int, scale);
        QFETCH(int, dy);
        QFETCH(double, frequency);

        auto ruler = makeRuler(format(sampleType), {0, 2000, 1000, 4000});
        m_probe.post(FreqScaleChange, scale);
        press(ruler.get(), {20, 100});
        // Several steps, so that every step on the way is bounded.
        for (int step = 1; step <= 4; ++step)
            drag(ruler.get(), {20, 100 + dy * step / 4});
        release(ruler.get(), {20, 100 + dy});

        // One area per drag step, with none for the press or release. Steps that are already at
        // the limit still publish: with dy 2000 the start goes to 12000 Hz, then stays at 20000 Hz
        // for three steps.
        QCOMPARE(m_probe.areas.size(), 4);
        const double low = sampleType == 1 ? 0.0 : -24000.0;
        for (const Area& area : qAsConst(m_probe.areas)) {
            QVERIFY(area.frequency >= low - 1e-6);
            QVERIFY(area.frequency + area.frequencyLength <= 24000.0 + 1e-6);
        }
        QCOMPARE(ruler->area(), m_probe.areas.last());
        QVERIFY(std::fabs(ruler->area().frequency - frequency) < 1e-3);
        // A vertical pan must leave the time span as it was.
        QCOMPARE(ruler->area().timeLength, 1000.0);
    }

    void wheelZoomsAboutThePointer_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::MouseButtons>("buttons");
        // The band's length is multiplied by 2 to this power. A notch of 120 is a quarter of an
        // octave, so 8000 Hz becomes about 6727 Hz zooming in or 9514 Hz zooming out.
        QTest::addColumn<double>("exponent");

        const Qt::KeyboardModifiers none;
        QTest::newRow("notch up") << QPoint(0, 120) << none << Qt::MouseButtons() << -0.25;
        QTest::newRow("notch down") << QPoint(0, -120) << none << Qt::MouseButtons() << 0.25;
        QTest::newRow("horizontal turns the other way") << QPoint(120, 0) << none << Qt::MouseButtons() << 0.25;
        QTest::newRow("alt folds onto y") << QPoint(120, 0) << Qt::KeyboardModifiers(Qt::AltModifier)
                                          << Qt::MouseButtons() << -0.25;
        QTest::newRow("shift folds onto x, not turned") << QPoint(0, 120) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                        << Qt::MouseButtons() << -0.25;
        // Folding adds the two halves, 60 + 60 = 120, which makes one full notch with the sign
        // that shift gives.
        QTest::newRow("middle button like shift") << QPoint(60, 60) << none << Qt::MouseButtons(Qt::MiddleButton)
                                                  << -0.25;
    }

    // Checks two things that together fix the new band: its length, and that the frequency under
    // the pointer hasn't moved. On a linear scale, row 50 stays at 10000 Hz, so a notch up gives a
    // start near 10000 - 0.75 * 6727 = 4955 Hz. The band is far enough from 0 and 24000 Hz for the
    // limits not to interfere.
    void wheelZoomsAboutThePointer()
    {
        QFETCH(QPoint, delta);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(double, exponent);

        const SamplingFormat real = format(SamplingFormat::Real);
        const Area before{0, 4000, 1000, 8000};
        auto ruler = makeRuler(real, before);
        // The ruler asks the input state, not the event, for modifiers and buttons.
        m_input.modifiers = modifiers;
        m_input.buttons = buttons;
        wheel(ruler.get(), {20, 50}, delta);

        QCOMPARE(m_probe.areas.size(), 1);
        const Area after = ruler->area();
        QVERIFY(std::fabs(after.frequencyLength - 8000.0 * std::exp2(exponent)) < 1e-2);
        TransformSettings transform;
        // Uses Convert's default scale, as no scale has been posted to this ruler; posting one
        // would require the same scale here.
        const Convert convert(&real, &transform);
        QVERIFY(std::fabs(frequencyAtRow(convert, after, 50, 200) - frequencyAtRow(convert, before, 50, 200)) < 1e-2);
    }

    void lockHoldsTheBandAtZero_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::newRow("real: bottom at 0 Hz") << 1;
        QTest::newRow("complex: centred on 0 Hz") << 2;
    }

    void lockHoldsTheBandAtZero()
    {
        QFETCH(int, sampleType);
        auto ruler = makeRuler(format(sampleType), {0, 2000, 1000, 4000});
        // A function rather than a value, because the wheel changes the length and with it the
        // start of a centred band: 4000 Hz long starts at -2000 Hz.
        auto expectedStart = [&] { return sampleType == 1 ? 0.0 : -ruler->area().frequencyLength / 2.0; };

        QAction* lock = actionNamed(ruler->menu(), QStringLiteral("Lock Spectrogram to 0Hz"));
        QVERIFY(lock);
        lock->trigger();
        QVERIFY(lock->isChecked());
        QCOMPARE(m_probe.areas.size(), 1);
        // QCOMPARE on doubles uses a relative tolerance, so where 0.0 is expected just an exact
        // zero passes.
        QCOMPARE(ruler->area().frequency, expectedStart());
        QCOMPARE(ruler->area().frequencyLength, 4000.0);

        // Without the lock this pan would raise the band by 50 rows of 20 Hz, 1000 Hz in all.
        press(ruler.get(), {20, 100});
        drag(ruler.get(), {20, 150});
        release(ruler.get(), {20, 150});
        QCOMPARE(ruler->area().frequency, expectedStart());
        // The pointer is away from the centre and the bottom, so a zoom about the pointer would
        // shift the start. The lock overrides that anchor, yet the length still shrinks.
        wheel(ruler.get(), {20, 30}, {0, 120});
        QCOMPARE(ruler->area().frequency, expectedStart());
        QVERIFY(ruler->area().frequencyLength < 4000.0);

        // Unlocked from the bus, a pan moves the bottom again.
        m_probe.post(DisplayLockBottomTo0Enable, false);
        // The menu's check mark follows the bus message as well as its own clicks.
        QVERIFY(!lock->isChecked());
        press(ruler.get(), {20, 100});
        drag(ruler.get(), {20, 150});
        QVERIFY(ruler->area().frequency > expectedStart());
    }

    void zoomOutShowsTheFullBand_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("length");
        // At a rate of 48000 the full band is 0 to 24000 Hz for a real signal and -24000 to 24000
        // Hz, twice as long, for a complex one.
        QTest::newRow("real") << 1 << 0.0 << 24000.0;
        QTest::newRow("complex") << 2 << -24000.0 << 48000.0;
    }

    void zoomOutShowsTheFullBand()
    {
        QFETCH(int, sampleType);
        QFETCH(double, frequency);
        QFETCH(double, length);
        auto ruler = makeRuler(format(sampleType), {50, 2000, 1000, 4000});
        actionNamed(ruler->menu(), QStringLiteral("Zoom Out"))->trigger();
        QCOMPARE(m_probe.areas.size(), 1);
        // Comparing the whole Area also proves that the two time values, 50 and 1000, are kept.
        QCOMPARE(m_probe.areas.first(), (Area{50, frequency, 1000, length}));
    }

    void muteShownOnlyWithAnotherAudibleChannel_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<bool>("visible");
        // The ruler is channel 0, the first character. In these rows Mute shows when at least two
        // bits are set, whether or not channel 0 is one of them: "011" shows it and "010" doesn't.
        QTest::newRow("one of two audible") << "10" << false;
        QTest::newRow("two audible") << "11" << true;
        QTest::newRow("muted, two others audible") << "011" << true;
        QTest::newRow("muted, one other audible") << "010" << false;
        QTest::newRow("no masks yet") << "" << false;
    }

    void muteShownOnlyWithAnotherAudibleChannel()
    {
        QFETCH(QString, enabled);
        QFETCH(bool, visible);
        auto ruler = makeRuler(format(SamplingFormat::Real, 48000, 3), {0, 0, 1000, 24000});
        ChannelsMode mode;
        mode.enabled = bits(qPrintable(enabled));
        m_probe.post(ChannelsModeChange, mode);

        // The visibility is read after a context menu event, sent directly so that the ruler has
        // handled it by the time the call returns.
        QContextMenuEvent event(QContextMenuEvent::Mouse, {20, 100}, ruler->mapToGlobal(QPoint(20, 100)));
        QApplication::sendEvent(ruler.get(), &event);
        QAction* mute = actionNamed(ruler->menu(), QStringLiteral("Mute"));
        QCOMPARE(mute->isVisible(), visible);
        QVERIFY(actionNamed(ruler->menu(), QStringLiteral("Solo"))->isVisible());
        // The popup is still open here, and an open popup takes mouse and keyboard input away from
        // other widgets.
        ruler->menu()->close();
    }

    // Follows one mode through a series of posts. The ruler compares its own channel's bits with
    // those it had and sends the mode back when one differs, so a post that changes nothing for it
    // stays unanswered.
    void changedModesEchoedOnce()
    {
        auto ruler = makeRuler(format(SamplingFormat::Real, 48000, 2), {0, 0, 1000, 24000});
        QAction* mute = actionNamed(ruler->menu(), QStringLiteral("Mute"));
        QAction* solo = actionNamed(ruler->menu(), QStringLiteral("Solo"));
        ChannelsMode mode(2, true, false, true);

        m_probe.post(ChannelsModeChange, mode);
        QVERIFY(m_probe.modes.isEmpty()); // nothing of channel 0 changed

        // Mute is the inverse of the enabled bit: clearing bit 0 checks the action.
        mode.enabled.clearBit(0);
        m_probe.post(ChannelsModeChange, mode);
        QVERIFY(mute->isChecked());
        QCOMPARE(m_probe.modes.size(), 1);
        QCOMPARE(m_probe.modes.first(), mode);

        m_probe.clear();
        mode.enabled.setBit(0);
        mode.solo.setBit(0);
        m_probe.post(ChannelsModeChange, mode);
        QVERIFY(!mute->isChecked());
        QVERIFY(solo->isChecked());
        // Two bits of channel 0 changed in a single post, and that still gives one echo.
        QCOMPARE(m_probe.modes.size(), 1);

        // Another channel's change is not this ruler's to echo.
        m_probe.clear();
        mode.enabled.clearBit(1);
        m_probe.post(ChannelsModeChange, mode);
        QVERIFY(m_probe.modes.isEmpty());
    }

    void muteAndSoloWriteOnlyTheirBit()
    {
        auto ruler = makeRuler(format(SamplingFormat::Real, 48000, 2), {0, 0, 1000, 24000});
        m_probe.post(ChannelsModeChange, ChannelsMode(2, true, false, true));

        actionNamed(ruler->menu(), QStringLiteral("Mute"))->trigger();
        QCOMPARE(m_probe.modes.size(), 1);
        // Muting clears bit 0 and leaves channel 1 as it was: "11" becomes "01". The last
        // comparison shows that the later solo write keeps this earlier one.
        QCOMPARE(m_probe.modes.last().enabled, bits("01"));
        actionNamed(ruler->menu(), QStringLiteral("Solo"))->trigger();
        QCOMPARE(m_probe.modes.size(), 2);
        QCOMPARE(m_probe.modes.last().solo, bits("10"));
        QCOMPARE(m_probe.modes.last().enabled, bits("01"));
    }

    void muteAndSoloWithoutTheChannelsBit_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("empty masks") << 0;
        QTest::newRow("masks shorter than the channel") << 1;
    }

    void muteAndSoloWithoutTheChannelsBit()
    {
        QFETCH(int, channels);
        // A ruler for channel 1 looks for bit 1, which masks of size 0 or 1 don't have. makeRuler
        // can't be used, as its rulers are for channel 0.
        auto ruler = std::make_unique<FrequencyScale>(1);
        // The one bit posted is muted and soloed, the opposite of what is expected below, so a
        // ruler reading bit 0 in place of its own would fail.
        if (channels > 0)
            m_probe.post(ChannelsModeChange, ChannelsMode(channels, false, true, true));
        QAction* mute = actionNamed(ruler->menu(), QStringLiteral("Mute"));
        QAction* solo = actionNamed(ruler->menu(), QStringLiteral("Solo"));
        // A missing bit reads as heard and not soloed.
        QVERIFY(!mute->isChecked());
        QVERIFY(!solo->isChecked());

        // The clicks change the check marks alone: there is no bit to write, so nothing is sent
        // and the masks don't grow.
        mute->trigger();
        solo->trigger();
        QVERIFY(mute->isChecked());
        QVERIFY(solo->isChecked());
        QVERIFY(m_probe.modes.isEmpty());
        QCOMPARE(ruler->channelsMode().enabled.size(), channels);
        QCOMPARE(ruler->channelsMode().solo.size(), channels);
    }

    void pinchZoomsAboutTheFingers_data()
    {
        QTest::addColumn<QPoint>("from0");
        QTest::addColumn<QPoint>("from1");
        QTest::addColumn<QPoint>("to0");
        QTest::addColumn<QPoint>("to1");
        QTest::addColumn<double>("factor");

        // The factor is the old distance between the fingers over the new one: 40 / 80 = 0.5 here,
        // 80 / 40 = 2 in the next row.
        QTest::newRow("spread: zoom in") << QPoint(10, 80) << QPoint(10, 120) << QPoint(10, 60) << QPoint(10, 140) << 0.5;
        QTest::newRow("pinch: zoom out") << QPoint(10, 60) << QPoint(10, 140) << QPoint(10, 80) << QPoint(10, 120) << 2.0;
        QTest::newRow("moving together") << QPoint(10, 80) << QPoint(10, 120) << QPoint(15, 90) << QPoint(15, 130) << 1.0;
        // Here the ratio would divide by zero, and in the next row it would be zero, collapsing
        // the band; both must leave the length alone.
        QTest::newRow("meeting at one point") << QPoint(10, 80) << QPoint(10, 120) << QPoint(10, 100) << QPoint(10, 100)
                                              << 1.0;
        QTest::newRow("from one point") << QPoint(10, 100) << QPoint(10, 100) << QPoint(10, 80) << QPoint(10, 120) << 1.0;
    }

    void pinchZoomsAboutTheFingers()
    {
        QFETCH(QPoint, from0);
        QFETCH(QPoint, from1);
        QFETCH(QPoint, to0);
        QFETCH(QPoint, to1);
        QFETCH(double, factor);

        const Area before{0, 4000, 1000, 8000};
        auto ruler = makeRuler(format(SamplingFormat::Real), before);
        m_input.timeOfDay = 5 * 3600 * 1000;
        twoFingers(ruler.get(), m_touch, from0, from1, to0, to1);

        // Every two-point event publishes, changed or not.
        QCOMPARE(m_probe.areas.size(), 3);
        for (const Area& area : qAsConst(m_probe.areas)) {
            // Checked for the intermediate areas too, since a zero finger distance could put an
            // infinite or NaN value in one of them.
            QVERIFY(std::isfinite(area.frequency) && std::isfinite(area.frequencyLength));
            QVERIFY(area.frequencyLength > 0.0);
        }
        const Area after = ruler->area();
        QVERIFY(std::fabs(after.frequencyLength - 8000.0 * factor) < 1e-3);
        // Frequency at the fingers' centre stays.
        const double centreRow = (to0.y() + to1.y()) / 2.0;
        // When the fingers spread, the centre is row 100, or 8000 Hz: 4000 Hz of length then
        // starts at 6000 Hz. When they move together the centre goes from row 100 to 110, and an
        // unchanged frequency at row 110 with an unchanged length means that the gesture doesn't
        // pan.
        QVERIFY(std::fabs((after.frequency + after.frequencyLength * (1.0 - centreRow / 200))
                          - (before.frequency + before.frequencyLength * (1.0 - centreRow / 200))) < 1e-3);
    }

    void doubleTapAndDragZooms()
    {
        auto ruler = makeRuler(format(SamplingFormat::Real), {0, 4000, 1000, 8000});
        m_input.timeOfDay = 7 * 3600 * 1000;
        // The temporary touch sequence sends its event when it is destroyed at the end of the
        // statement, so each statement is one event.
        QTest::touchEvent(ruler.get(), m_touch).press(0, {10, 100}, ruler.get());
        QTest::touchEvent(ruler.get(), m_touch).release(0, {10, 100}, ruler.get());
        QVERIFY(m_probe.areas.isEmpty());

        // The second touch comes 100 ms after the first, at the same place, which makes it a
        // double tap. The time is taken from the stub, so the test doesn't depend on how fast it
        // runs.
        m_input.timeOfDay += 100;
        QTest::touchEvent(ruler.get(), m_touch).press(0, {10, 100}, ruler.get());
        QTest::touchEvent(ruler.get(), m_touch).move(0, {10, 180}, ruler.get());
        QTest::touchEvent(ruler.get(), m_touch).release(0, {10, 180}, ruler.get());
        // 80 pixels down doubles the band about the row where the touch began
        // (8000 Hz); the touch itself sent the band unchanged first.
        QCOMPARE(m_probe.areas.size(), 2);
        QVERIFY(std::fabs(ruler->area().frequencyLength - 16000.0) < 1e-6);
        // Row 100 is the middle, so the start is 8000 - 16000 / 2 = 0 Hz.
        QVERIFY(std::fabs(ruler->area().frequency) < 1e-6);
    }

    // Grabbing paints the widget, which refreshes the cache and clears the dirty flag. A new band
    // or unit must set it again, while a pointer move or a new sample rate must not.
    void cacheDrawnOnlyWhenDirty()
    {
        auto ruler = makeRuler(format(SamplingFormat::Real), {0, 0, 1000, 24000});
        ruler->grab();
        QVERIFY(!ruler->isDirty());

        MouseEvent pointer;
        pointer.pressure = 0.0f;
        pointer.freq = 12000.0;
        // The pointer moves far more often than the scale changes, so its tick is painted outside
        // the cache and leaves it valid.
        m_probe.post(MousePositionChange, pointer);
        m_probe.post(SamplingFormatChange, format(SamplingFormat::Real, 44100));
        QVERIFY(!ruler->isDirty());

        m_probe.post(DisplayAreaChange, Area{0, 0, 1000, 12000});
        QVERIFY(ruler->isDirty());
        ruler->grab();
        QVERIFY(!ruler->isDirty());
        m_probe.post(FreqUnitChange, int(Convert::FreqNotes));
        QVERIFY(ruler->isDirty());
    }

    // The label of a tick at the ruler's bottom row moves up into the ruler
    // instead of being cut in half by its edge.
    // The unit, the channel's name and the scale never overlap, at the
    // heights small screens give and where a line more fits: a short ruler
    // keeps the name, then the unit. The tick labels end where the side
    // column starts.
    void sideTextsStayApart()
    {
        auto ruler = makeRuler(format(SamplingFormat::Real, 48000.0, 2), Area{0, 0, 1000, 24000},
                               QSize(DisplayMetrics::rulerWidth(QFontMetrics(QApplication::font())), 200));
        const int line = std::max(15, ruler->fontMetrics().height());
        // The heights sit on both sides of each threshold. With a line of 15 pixels, 29 has room
        // for the name alone, 30 adds the unit, 44 is still too short for the scale and 45 fits
        // it.
        for (const int height : {25, 30, 2 * line - 1, 2 * line, 3 * line - 1, 3 * line, 200}) {
            ruler->resize(ruler->width(), height);
            const QRect name = ruler->sideBox(FrequencyScale::SideRow::Middle);
            const QRect unit = ruler->sideBox(FrequencyScale::SideRow::Top);
            const QRect scale = ruler->sideBox(FrequencyScale::SideRow::Bottom);
            const QString where = QStringLiteral("height %1").arg(height);
            QVERIFY2(!name.isEmpty() && unit.isEmpty() == (height < 2 * line) && scale.isEmpty() == (height < 3 * line),
                     qPrintable(where));
            QVERIFY2(!name.intersects(unit) && !name.intersects(scale) && !unit.intersects(scale), qPrintable(where));
            for (const QRect& box : {name, unit, scale}) {
                if (box.isEmpty())
                    continue;
                QVERIFY2(box.top() >= 0 && box.bottom() < height, qPrintable(where));
                // Tick labels start at TickLabelLeft, so their right end must not pass the left
                // edge of a side box.
                QVERIFY(DisplayMetrics::TickLabelLeft + ruler->tickLabelWidth() <= box.left());
            }
        }
    }

    // The 0 Hz tick falls on row 200, just past the last row, so a label centred on it would lose
    // its lower half. The test counts the rows near the bottom that hold label pixels and compares
    // them with the height of a "0".
    void labelAtTheEdgeIsWhole()
    {
        auto ruler = makeRuler(format(SamplingFormat::Real), {0, 0, 1000, 24000}, QSize(80, 200));
        m_probe.post(TransformChange, Transform(SamplingFormat::Real, 3, 2048, 4, 2));
        m_probe.post(FreqScaleChange, int(Convert::ScaleLinear));
        const QImage image = ruler->grab().toImage();
        const int h = ruler->height();
        int textRows = 0;
        for (int y = h - 20; y < h; ++y) {
            for (int x = 6; x < 20; ++x) {
                // One differing pixel is enough to count the row, and the break keeps it from
                // being counted twice.
                if (image.pixelColor(x, y) != Background) {
                    ++textRows;
                    break;
                }
            }
        }
        // Within a row or two of the glyph's height, however the font rounds.
        const int glyphHeight = QFontMetrics(ruler->font()).tightBoundingRect(QStringLiteral("0")).height() - 2;
        QVERIFY2(textRows >= glyphHeight, qPrintable(QStringLiteral("%1 < %2").arg(textRows).arg(glyphHeight)));
    }

    // The pointer's tick shows once the event's pressure is 0; with the value a new MouseEvent
    // starts with, nothing is drawn. The final comparison also requires the tick to be exactly one
    // row thick.
    void pointerTickFollowsTheViews()
    {
        auto ruler = makeRuler(format(SamplingFormat::Real), {0, 0, 1000, 24000});
        QPalette palette = ruler->palette();
        const QColor pointerColour(255, 0, 255);
        palette.setColor(QPalette::HighlightedText, pointerColour);
        ruler->setPalette(palette);

        MouseEvent pointer;
        pointer.freq = 6000.0; // a quarter of the band: row 150 of 200
        m_probe.post(MousePositionChange, pointer);
        QVERIFY(rowsOfColour(ruler->grab().toImage(), 2, pointerColour).isEmpty());
        pointer.pressure = 0.0f;
        m_probe.post(MousePositionChange, pointer);
        QCOMPARE(rowsOfColour(ruler->grab().toImage(), 2, pointerColour), QList<int>{150});
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFrequencyScale)
#include "tst_frequencyscale.moc"
