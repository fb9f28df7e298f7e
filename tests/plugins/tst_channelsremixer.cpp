// The Channels Remixer on the staged library, run from the Process menu's
// action through the edit manager, on the edit fixture's stereo layer (a
// 1 kHz tone with noise): the weights and phases a user sets on the first
// tab (output 0), the identity every run opens with, and a remix in small
// blocks that matches one in a single block.

#include "tests/plugins/ProcessHost.h"

#include <QTabWidget>

using namespace processtest;

namespace {

// The same string finds the menu action in runAction and names the undo step the tests expect in
// historyNames, so a change of the action's text must be made here too.
const QString Remix = QStringLiteral("Channels Remixer...");

// Null when the dialog has no tab widget, and also when it has no tab of that index, since
// QTabWidget::widget returns null out of range. Callers must check before using the page.
QWidget* page(QDialog* dialog, int output)
{
    auto* tabs = dialog->findChild<QTabWidget*>();
    return tabs ? tabs->widget(output) : nullptr;
}

// Selected by object name, because the page may hold other push buttons. The order found is kept:
// index 0 is taken as input 0's button.
QList<QPushButton*> phaseButtons(QWidget* page)
{
    QList<QPushButton*> buttons;
    for (QPushButton* candidate : page->findChildren<QPushButton*>()) {
        if (candidate->objectName() == QLatin1String("phase"))
            buttons << candidate;
    }
    return buttons;
}

// Output 0 takes input 0 and input 1 at these percentages, input 0's phase
// inverted when asked; then OK.
ModalSequence::Step outputZero(const QString& first, const QString& second, bool invertFirst,
                               QStringList* phaseTexts = nullptr)
{
    // The step runs later, once the dialog is open, so the texts and the flag are captured by
    // value. Only the pointer phaseTexts is copied, so the list it points to must outlive the run.
    return [=](QDialog* dialog) {
        QWidget* output = page(dialog, 0);
        const QList<QLineEdit*> fields = output ? output->findChildren<QLineEdit*>() : QList<QLineEdit*>();
        const QList<QPushButton*> phases = output ? phaseButtons(output) : QList<QPushButton*>();
        QPushButton* ok = button(dialog, QStringLiteral("OK"));
        // A page without the expected widgets is cancelled instead of indexed out of range, and
        // the dialog does not stay open waiting for an answer.
        if (fields.size() < 2 || phases.size() < 2 || !ok) {
            dialog->reject();
            return;
        }
        type(fields[0], first);
        type(fields[1], second);
        // On, off and on again, reading the button's text in the first two states. The last call
        // leaves the phase inverted for the OK that follows.
        if (invertFirst) {
            phases[0]->setChecked(true);
            if (phaseTexts)
                *phaseTexts << phases[0]->text();
            phases[0]->setChecked(false);
            if (phaseTexts)
                *phaseTexts << phases[0]->text();
            phases[0]->setChecked(true);
        }
        ok->click();
    };
}

} // namespace

class TestChannelsRemixer : public QObject, public ProcessHost
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void remix_data();
    void remix();
    void everyRunOpensWithTheIdentity();
    void smallBlocksMatchOneBlock();

private:
    QPluginLoader m_mavrel{QStringLiteral(KORVANE_MAVREL_PLUGIN)};
};

void TestChannelsRemixer::initTestCase()
{
    loadHost();
    QVERIFY2(ready(m_mavrel, &m_hostWindow), qPrintable(m_mavrel.errorString()));
    use(m_mavrel);
}

void TestChannelsRemixer::cleanup()
{
    // An invalid QVariant takes away the block size that smallBlocksMatchOneBlock sets. Done here,
    // it also happens when that test stops early at a failed check, so later tests do not inherit
    // blocks of 7 frames.
    m_loader->instance()->setProperty("blockFrames", QVariant());
    stopHost();
}

// Each row pairs what is typed with the signed weights expected from it: the percentage over 100,
// negative when the phase is inverted. So 30 inverted and 70 give -0.3 and 0.7.
void TestChannelsRemixer::remix_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("muteChannel0");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("invertFirst");
    QTest::addColumn<float>("w0");     // the weights output 0 ends with
    QTest::addColumn<float>("w1");
    const int real = SamplingFormat::Real;
    const int complex = SamplingFormat::Complex;
    QTest::newRow("identity") << real << 2 << false << "100" << "0" << false << 1.0f << 0.0f;
    QTest::newRow("50 and 50: the mean") << real << 2 << false << "50" << "50" << false << 0.5f << 0.5f;
    QTest::newRow("complex: both parts") << complex << 2 << false << "50" << "50" << false << 0.5f << 0.5f;
    QTest::newRow("channel 0 muted: remixed all the same") << real << 2 << true << "50" << "50" << false << 0.5f
                                                           << 0.5f;
    QTest::newRow("the diagonal's phase inverts") << real << 2 << false << "100" << "0" << true << -1.0f << 0.0f;
    QTest::newRow("150 % clamps to 100") << real << 2 << false << "150" << "0" << false << 1.0f << 0.0f;
    // Outputs summed four (or two complex) at a time, and the rest one by one.
    QTest::newRow("six channels") << real << 6 << false << "30" << "70" << true << -0.3f << 0.7f;
    QTest::newRow("six complex channels") << complex << 6 << false << "30" << "70" << true << -0.3f << 0.7f;
}

void TestChannelsRemixer::remix()
{
    QFETCH(int, type);
    QFETCH(int, channels);
    QFETCH(bool, muteChannel0);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, invertFirst);
    QFETCH(float, w0);
    QFETCH(float, w1);
    Setup setup;
    setup.type = SamplingFormat::SampleType(type);
    startHost(setup);
    if (channels != 2) {
        // The mask has one bit per channel: six channels give (1 << 6) - 1 = 63. The new samples
        // are sized by the changed format, 4000 frames of it.
        SamplingFormat format = m_project->format();
        format.channels = channels;
        format.channelsMask = (qint64(1) << channels) - 1;
        m_project->state().setFormat(format);
        m_project->publish();
        setSamples(m_layer, TestSupport::randomFloats(size_t(4000 * format.floatsPerFrame()), 5));
    }
    if (muteChannel0) {
        ChannelsMode mode = m_project->state().channelsMode;
        mode.enabled.clearBit(0);
        publishChannels(mode);
    }
    // Taken after the format, samples and mute are set, so that the remix is the only change
    // between the two snapshots.
    const std::vector<float> before = samplesOf(m_layer);
    QStringList phaseTexts;
    // The answers must be in place before runAction, which opens the dialog they reply to.
    ModalSequence answers({outputZero(first, second, invertFirst, &phaseTexts)});
    runAction(Remix);
    QCOMPARE(answers.unexpected(), 0);
    QCOMPARE(m_recorder->historyNames, QStringList{Remix});
    if (invertFirst)
        QCOMPARE(phaseTexts, (QStringList{QString(QChar(0x2014)), QStringLiteral("+")}));

    // Summed from 0 in single precision, input by input; every part alike.
    const std::vector<float> after = samplesOf(m_layer);
    QCOMPARE(after.size(), before.size());
    // The sample type's value serves as the number of floats per sample. With six complex channels
    // a frame is 6 x 2 = 12 floats wide, and part 1 of channel 1 lies at offset 1 x 2 + 1 = 3.
    const size_t parts = size_t(type);
    const size_t width = size_t(channels) * parts;
    for (size_t frame = 0; frame < before.size() / width; ++frame) {
        for (size_t part = 0; part < parts; ++part) {
            const float x0 = before[frame * width + part];
            const float x1 = before[frame * width + parts + part];
            // The order of the additions matters: QCOMPARE allows floats only a small relative
            // difference, and with weights of opposite sign the sum can nearly cancel, which
            // magnifies any difference in rounding.
            float out0 = 0.0f;
            out0 += w0 * x0;
            out0 += w1 * x1;
            QCOMPARE(after[frame * width + part], out0);
            // Only output 0 was edited, so every other channel must come out as it went in.
            for (size_t channel = 1; channel < size_t(channels); ++channel)
                QCOMPARE(after[frame * width + channel * parts + part], before[frame * width + channel * parts + part]);
        }
    }
}

// The first run leaves weights of 50 and an inverted phase behind. The second reads every tab
// before accepting, so a setting carried over would show in the texts and again in the samples.
void TestChannelsRemixer::everyRunOpensWithTheIdentity()
{
    startHost();
    ModalSequence firstRun({outputZero("50", "50", true)});
    runAction(Remix);
    const std::vector<float> remixed = samplesOf(m_layer);

    QStringList fields;
    QStringList phases;
    QStringList tabs;
    ModalSequence secondRun({[&](QDialog* dialog) {
        auto* widget = dialog->findChild<QTabWidget*>();
        // Without a tab widget the loop is skipped and the lists stay empty, which the checks
        // after the run report.
        for (int output = 0; widget && output < widget->count(); ++output) {
            tabs << widget->tabText(output);
            for (QLineEdit* field : widget->widget(output)->findChildren<QLineEdit*>())
                fields << field->text();
            for (QPushButton* phase : phaseButtons(widget->widget(output)))
                phases << phase->text();
        }
        if (!click(dialog, QStringLiteral("OK")))
            dialog->reject();
    }});
    runAction(Remix);
    QCOMPARE(secondRun.unexpected(), 0);
    QCOMPARE(tabs.size(), 2);
    // Read tab by tab, one output after the other: 100 and 0 for output 0, then 0 and 100 for
    // output 1.
    QCOMPARE(fields, (QStringList{"100", "0", "0", "100"}));
    QCOMPARE(phases, (QStringList{"+", "+", "+", "+"}));
    // Compared exactly, without tolerance. The identity still records a step of its own, hence two
    // names in the history.
    QVERIFY(samplesOf(m_layer) == remixed);
    QCOMPARE(m_recorder->historyNames, (QStringList{Remix, Remix}));
}

void TestChannelsRemixer::smallBlocksMatchOneBlock()
{
    Setup setup;
    setup.frames = 1001;
    startHost(setup);
    const std::vector<float> before = samplesOf(m_layer);
    {
        ModalSequence answers({outputZero("30", "70", true)});
        runAction(Remix);
    }
    const std::vector<float> oneBlock = samplesOf(m_layer);
    // Guards the final comparison: two runs that both did nothing would match as well.
    QVERIFY(oneBlock != before);
    // The second run must start from the same samples as the first, or it would remix the remixed
    // result.
    m_history->undo();
    QVERIFY(samplesOf(m_layer) == before);

    // 143 blocks of 7 frames.
    m_loader->instance()->setProperty("blockFrames", 7);
    {
        ModalSequence answers({outputZero("30", "70", true)});
        runAction(Remix);
    }
    QVERIFY(samplesOf(m_layer) == oneBlock);
}

QTEST_MAIN(TestChannelsRemixer)
#include "tst_channelsremixer.moc"
