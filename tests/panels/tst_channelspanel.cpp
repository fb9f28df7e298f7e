/*
 * Drives the channels panel through broadcast events and its own buttons, and checks what it shows
 * and which channel modes it sends back. Each test starts with publish, which builds a panel and a
 * recorder and then broadcasts a format and a mode to both. From there a test clicks a button,
 * changes the selection or sends another mode, and compares the recorder's list with bit strings.
 * Broadcasts made by the test reach the recorder too, so they are either cleared away or included
 * in the expected count.
 */
#include "panels/ChannelsPanel.h"

#include "core/ChannelMapping.h"
#include "core/IEvent.h"

#include "bench/support/SignalFixtures.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The channel modes as the panel sends them.
class ModeRecorder : public IEvent
{
public:
    ModeRecorder() : IEvent(QStringLiteral("ModeRecorder")) {}
    QList<ChannelsMode> modes;
    void onChannelsModeChange(int, const ChannelsMode& mode) override { modes << mode; }
};

// Channel 0 is the leftmost character: "010" sets bit 1 alone, and a character other than 1 leaves
// its bit clear.
QBitArray bits(const QString& text)
{
    QBitArray array(text.size());
    for (int i = 0; i < text.size(); ++i)
        array.setBit(i, text.at(i) == QLatin1Char('1'));
    return array;
}

// The inverse of bits, so that a failed comparison prints a readable pattern.
QString text(const QBitArray& array)
{
    QString result;
    for (int i = 0; i < array.size(); ++i)
        result += array.testBit(i) ? QLatin1Char('1') : QLatin1Char('0');
    return result;
}

} // namespace

// Rows per channel, mute with its hand-over, solo, the selection that is
// never empty, and the format request.
class TestChannelsPanel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        m_recorder.reset();
        m_panel.reset();
    }

    void rowsOnlyForMatchingSizes();
    void namesFollowTheChannelsType();
    void stereoMuteHandsOver();
    void monoCannotBeMuted();
    void lastAudibleOfSixGoesToChannel0();
    void soloBits();
    void selectionIsNeverEmpty();
    void selectAllChannels();
    void formatButton();

private:
    // The format goes out first because rows appear for a mode whose sizes match it. Replacing the
    // pointers lets one test publish several times, and the final clear drops the mode that the
    // recorder has just heard.
    void publish(const SamplingFormat& format, const ChannelsMode& mode)
    {
        m_panel = std::make_unique<ChannelsPanel>();
        m_recorder = std::make_unique<ModeRecorder>();
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        IEvent::send(nullptr, ChannelsModeChange, mode, nullptr);
        m_recorder->modes.clear();
    }

    std::unique_ptr<ChannelsPanel> m_panel;
    std::unique_ptr<ModeRecorder> m_recorder;
};

void TestChannelsPanel::rowsOnlyForMatchingSizes()
{
    publish(TestSupport::stereo(), ChannelsMode(2, true, false, true));
    QCOMPARE(m_panel->list()->count(), 2);
    QVERIFY(m_panel->list()->item(0)->isSelected());

    IEvent::send(nullptr, ChannelsModeChange, ChannelsMode(3, true, false, true), nullptr);
    QCOMPARE(m_panel->list()->count(), 0);
    // Here the solo bits alone have the wrong length, three against two for the rest, and that is
    // enough to keep the rows away.
    ChannelsMode uneven(2, true, false, true);
    uneven.solo.resize(3);
    IEvent::send(nullptr, ChannelsModeChange, uneven, nullptr);
    QCOMPARE(m_panel->list()->count(), 0);
    IEvent::send(nullptr, SamplingFormatChange, TestSupport::makeFormat(3), nullptr);
    IEvent::send(nullptr, ChannelsModeChange, ChannelsMode(3, true, false, true), nullptr);
    QCOMPARE(m_panel->list()->count(), 3);
    // Rebuilds send nothing: the recorder heard the test's three.
    QCOMPARE(m_recorder->modes.size(), 3);
}

void TestChannelsPanel::namesFollowTheChannelsType()
{
    for (int type : {int(SamplingFormat::Audio), int(SamplingFormat::Ecg), int(SamplingFormat::Generic)}) {
        SamplingFormat format = TestSupport::makeFormat(3);
        format.channelsType = type;
        publish(format, ChannelsMode(3, true, false, true));
        for (int channel = 0; channel < 3; ++channel) {
            QWidget* row = m_panel->list()->itemWidget(m_panel->list()->item(channel));
            QCOMPARE(row->property("channel").toInt(), channel);
            // The expected name comes from the shared mapping, so this checks that the panel
            // passes on type and channel, not how the names are worded.
            QCOMPARE(row->findChild<QLabel*>()->text(), ChannelMapping::channelName(type, 0x7, channel));
        }
    }
}

void TestChannelsPanel::stereoMuteHandsOver()
{
    publish(TestSupport::stereo(), ChannelsMode(2, true, false, true));
    m_panel->muteButton(1)->click();
    QCOMPARE(m_recorder->modes.size(), 1);
    QCOMPARE(text(m_recorder->modes.last().enabled), QStringLiteral("10"));

    // Muting the last audible channel hands the sound to the other one.
    m_panel->muteButton(0)->click();
    // This click adds two modes to the one before. Enabled goes from 10 to 01 and both new modes
    // already say 01, so the silent state 00 is not broadcast.
    QCOMPARE(m_recorder->modes.size(), 3);
    QCOMPARE(text(m_recorder->modes.at(1).enabled), QStringLiteral("01"));
    QCOMPARE(text(m_recorder->modes.at(2).enabled), QStringLiteral("01"));
    QCOMPARE(text(m_panel->channelsMode().enabled), QStringLiteral("01"));
    // The panel heard the hand-over: its rows show it.
    QVERIFY(m_panel->muteButton(0)->isChecked());
    QVERIFY(!m_panel->muteButton(1)->isChecked());
}

void TestChannelsPanel::monoCannotBeMuted()
{
    publish(TestSupport::makeFormat(1), ChannelsMode(1, true, false, true));
    QPushButton* mute = m_panel->muteButton(0);
    mute->click();
    QVERIFY(!mute->isChecked());
    QCOMPARE(text(m_panel->channelsMode().enabled), QStringLiteral("1"));
    // How many modes the refused click sends is left open; whatever is sent must keep the channel
    // enabled.
    for (const ChannelsMode& mode : m_recorder->modes)
        QCOMPARE(text(mode.enabled), QStringLiteral("1"));
}

void TestChannelsPanel::lastAudibleOfSixGoesToChannel0()
{
    // Channel 3 alone is audible. Muting it would leave 000000, so channel 0 takes over, again
    // with two modes.
    ChannelsMode mode(6, true, false, true);
    mode.enabled = bits(QStringLiteral("000100"));
    publish(TestSupport::makeFormat(6), mode);
    m_panel->muteButton(3)->click();
    QCOMPARE(text(m_recorder->modes.last().enabled), QStringLiteral("100000"));
    QCOMPARE(m_recorder->modes.size(), 2);
}

void TestChannelsPanel::soloBits()
{
    publish(TestSupport::makeFormat(4), ChannelsMode(4, true, false, true));
    m_panel->soloButton(1)->click();
    m_panel->soloButton(3)->click();
    QCOMPARE(text(m_recorder->modes.last().solo), QStringLiteral("0101"));
    m_panel->soloButton(1)->click();
    // A second click takes channel 1 out again, 0101 to 0001, while the enabled bits stay
    // untouched.
    QCOMPARE(text(m_recorder->modes.last().solo), QStringLiteral("0001"));
    QCOMPARE(text(m_recorder->modes.last().enabled), QStringLiteral("1111"));
    QCOMPARE(m_recorder->modes.size(), 3);
}

void TestChannelsPanel::selectionIsNeverEmpty()
{
    publish(TestSupport::makeFormat(3), ChannelsMode(3, true, false, true));
    m_panel->list()->item(1)->setSelected(false);
    QCOMPARE(text(m_recorder->modes.last().selected), QStringLiteral("101"));
    // Channels 0 and 2 are still selected; clearing them must bring back all three, not just those
    // two.
    m_recorder->modes.clear();
    m_panel->list()->clearSelection();
    QVERIFY(!m_recorder->modes.isEmpty());
    QCOMPARE(text(m_recorder->modes.last().selected), QStringLiteral("111"));
    QCOMPARE(m_panel->list()->selectedItems().size(), 3);
}

void TestChannelsPanel::selectAllChannels()
{
    ChannelsMode mode(3, true, false, true);
    publish(TestSupport::makeFormat(3), mode);
    m_panel->selectAllButton()->click();
    // Everything is selected already, so the click has no change to send.
    QVERIFY(m_recorder->modes.isEmpty());

    mode.selected = bits(QStringLiteral("010"));
    IEvent::send(nullptr, ChannelsModeChange, mode, nullptr);
    // Drops the mode sent by the test, leaving only what the click causes.
    m_recorder->modes.clear();
    QCOMPARE(m_panel->list()->selectedItems().size(), 1);
    m_panel->selectAllButton()->click();
    QCOMPARE(text(m_recorder->modes.last().selected), QStringLiteral("111"));
}

void TestChannelsPanel::formatButton()
{
    publish(TestSupport::stereo(), ChannelsMode(2, true, false, true));
    QSignalSpy requested(m_panel.get(), &ChannelsPanel::formatRequested);
    m_panel->formatButton()->click();
    QCOMPARE(requested.count(), 1);
    QVERIFY(m_recorder->modes.isEmpty());
}

QTEST_MAIN(TestChannelsPanel)
#include "tst_channelspanel.moc"
