/*
 * Drives the sampling format dialog and the channel remixer dialog through their widgets, then
 * checks the formats, matrices, lengths and flags that come back. Some tests build a dialog
 * directly and read its fields; others go through the ChannelMappingDialogs calls, which return
 * only after the dialog has closed. For those, a ModalAnswer must be set up before the call, so
 * that it can operate the dialog meanwhile, and found() is checked afterwards. Warnings are
 * captured by a PromptRecorder, and expected channel positions are written as bit masks, with bit
 * i standing for row i of the position list.
 */
#include "core/ChannelMapping.h"
#include "dialogs/ChannelMappingDialogs.h"
#include "dialogs/ChannelRemixerDialog.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/Prompt.h"
#include "widgets/QComboBoxExt.h"
#include "widgets/QLineEditExt.h"
#include "dialogs/SamplingFormatDialog.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Gives the mask the default layout for the count, so a test starts with count and checked
// positions in agreement. Two channels give 0x3, one channel gives 0x4.
SamplingFormat audioFormat(double rate, int channels)
{
    SamplingFormat format;
    format.sampleRate = rate;
    format.channelsType = SamplingFormat::Audio;
    format.channels = channels;
    format.channelsMask = ChannelMapping::defaultMask(SamplingFormat::Audio, channels);
    return format;
}

// Builds the mask from the check boxes alone, independently of what the dialog reports as its
// chosen format. Rows 0, 1 and 2 checked give 0x7. The result is signed to match channelsMask, so
// with row 63 checked it is negative.
qint64 checkedMask(const QListWidget* list)
{
    quint64 mask = 0;
    // The 64-bit constant matters: the generic type lists 64 positions, and shifting a plain int
    // that far would be undefined. A list longer than 64 rows would break this loop.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            mask |= 1ULL << i;
    return qint64(mask);
}

using TestSupport::PromptRecorder;
using TestSupport::ModalAnswer;

} // namespace

// Qt Test runs each private slot as a test, apart from the reserved names initTestCase and init
// and the _data slots, which supply the rows for the test of the same name. A helper therefore
// must not be declared as a slot here.
class TestFormatDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newProjectLength();
    void channelCountChecksPositions();
    void positionCountPerType_data();
    void positionCountPerType();
    void tooManyPositionsWarns();
    void reinterpretRefusesCountChange_data();
    void reinterpretRefusesCountChange();
    void modeIsReturned();
    void cancelAndUnusableChoice();
    void remixPhaseAndPercent();
    void remixThroughDialogCall();
};

void TestFormatDialogs::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// Runs before every test and every data row, so each starts from the same limits. The 12 reappears
// in the warning text expected by tooManyPositionsWarns.
void TestFormatDialogs::init()
{
    qApp->setProperty("maxchannels", 12);
    qApp->setProperty("maxsamplerate", 192000.0);
}

void TestFormatDialogs::newProjectLength()
{
    // 480000 samples at 48000 Hz last 10 seconds, shown as "10.000". The duration is what survives
    // the rate change: 10 s at 44100 Hz makes 441000 samples, written back through the pointer.
    qint64 length = 480000;
    QString shownLength;
    ModalAnswer<SamplingFormatDialog> answer([&](SamplingFormatDialog* dialog) {
        shownLength = dialog->lengthField()->text();
        // No reinterpret flag is passed, so the mode choice is hidden. A failing check here leaves
        // only the lambda, so the click below would be skipped while the outer function carries
        // on.
        QVERIFY(dialog->modeBox()->isHidden());
        QTest::keyClick(dialog->rateField(), Qt::Key_Down);  // 48000 -> 44100, the standard rate below
        dialog->acceptButton()->click();
    });
    const SamplingFormat format = ChannelMappingDialogs::formatDialog(audioFormat(48000, 2), &length, nullptr,
                                                                      QStringLiteral("New Project Format"),
                                                                      QStringLiteral("Create"), nullptr);
    QVERIFY(answer.found());
    QCOMPARE(shownLength, QStringLiteral("10.000"));
    QCOMPARE(format.sampleRate, 44100.0);
    QCOMPARE(format.channels, 2);
    QCOMPARE(format.channelsMask, qint64(0x3));
    QCOMPARE(length, qint64(441000));
}

void TestFormatDialogs::channelCountChecksPositions()
{
    SamplingFormatDialog dialog(audioFormat(48000, 2), nullptr, nullptr, QStringLiteral("Format"),
                                QStringLiteral("Change Format"));
    QLineEditExt* channels = dialog.channelsField();
    QCOMPARE(checkedMask(dialog.positionList()), qint64(0x3));

    // Typing 6 checks the 5.1 positions: FL FR FC LF BL BR.
    QTest::mouseClick(channels, Qt::LeftButton);
    // Selecting the old text makes the typed 6 replace it instead of being added to it.
    channels->selectAll();
    QTest::keyClicks(channels, QStringLiteral("6"));
    QCOMPARE(checkedMask(dialog.positionList()), qint64(0x3F));
    QStringList names;
    for (int i = 0; i < 6; ++i)
        names << dialog.positionList()->item(i)->text();
    QCOMPARE(names, (QStringList{"Front Left", "Front Right", "Front Center", "Low Frequency", "Back Left",
                                 "Back Right"}));

    // Unchecking one position writes the count back.
    dialog.positionList()->item(3)->setCheckState(Qt::Unchecked);
    QCOMPARE(channels->text(), QStringLiteral("5"));
    QCOMPARE(checkedMask(dialog.positionList()), qint64(0x37));

    // Stepping the count checks the default layout again.
    QTest::keyClick(channels, Qt::Key_Up);
    QCOMPARE(checkedMask(dialog.positionList()), qint64(0x3F));
    const SamplingFormat chosen = dialog.chosenFormat();
    QCOMPARE(chosen.channels, 6);
    QCOMPARE(chosen.channelsMask, qint64(0x3F));
}

void TestFormatDialogs::positionCountPerType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("positions");
    QTest::newRow("audio") << 0 << 18;
    QTest::newRow("ecg") << 1 << 20;
    QTest::newRow("generic") << 2 << 64;
}

void TestFormatDialogs::positionCountPerType()
{
    QFETCH(int, type);
    SamplingFormat format = audioFormat(500, 3);
    format.channelsType = type;
    // Only bits 0 and 63 are set, which makes the signed mask negative. Row 63 exists just for the
    // generic type, hence the extra check at the end.
    format.channelsMask = qint64(0x8000000000000001ULL);  // the top bit is a position too
    SamplingFormatDialog dialog(format, nullptr, nullptr, QString(), QStringLiteral("OK"));
    QTEST(dialog.positionList()->count(), "positions");
    if (type == 2)
        QCOMPARE(dialog.positionList()->item(63)->checkState(), Qt::Checked);
}

void TestFormatDialogs::tooManyPositionsWarns()
{
    PromptRecorder prompts;
    QWidget parent;
    SamplingFormatDialog dialog(audioFormat(48000, 2), nullptr, nullptr, QStringLiteral("Format"),
                                QStringLiteral("Change Format"), &parent);
    // Rows 0 and 1 are checked already, so this ends with rows 0 to 12 checked: 13 channels, one
    // above the limit.
    for (int i = 0; i < 13; ++i)
        dialog.positionList()->item(i)->setCheckState(Qt::Checked);
    QCOMPARE(dialog.channelsField()->text(), QStringLiteral("13"));
    dialog.show();
    dialog.acceptButton()->click();
    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(prompts.requests[0].kind, Prompt::Kind::Warning);
    QCOMPARE(prompts.requests[0].title, QStringLiteral("Incorrect Channel Count"));
    QCOMPARE(prompts.requests[0].text, QStringLiteral("13 channels requested, but 12 channels max supported."));
    // The warning belongs to the dialog's parent widget, not to the dialog itself.
    QCOMPARE(prompts.requests[0].parent, &parent);
    QVERIFY(dialog.isVisible());
    // Rejected is also the result a QDialog starts with, so the visibility check above is what
    // shows that the dialog stayed open.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // Back within the limit the dialog accepts.
    dialog.positionList()->item(12)->setCheckState(Qt::Unchecked);
    dialog.acceptButton()->click();
    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestFormatDialogs::reinterpretRefusesCountChange_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("reinterpret refuses") << 1 << false;
    QTest::newRow("resample accepts") << 0 << true;
}

// Goes from two channels to one in both modes. Index 1 refuses with a single warning; index 0
// accepts without a prompt.
void TestFormatDialogs::reinterpretRefusesCountChange()
{
    QFETCH(int, mode);
    PromptRecorder prompts;
    const bool initial = false;
    SamplingFormatDialog dialog(audioFormat(48000, 2), nullptr, &initial, QStringLiteral("Format"),
                                QStringLiteral("Change Format"));
    dialog.modeBox()->setCurrentIndex(mode);
    dialog.channelsField()->setValue(1);
    // One channel selects Front Center, bit 2, and not the first row.
    QCOMPARE(checkedMask(dialog.positionList()), qint64(0x4));
    dialog.show();
    dialog.acceptButton()->click();
    QFETCH(bool, accepted);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(prompts.requests.size(), accepted ? 0 : 1);
    if (!accepted)
        QCOMPARE(prompts.requests[0].text,
                 QStringLiteral("You cannot change the number of channels in reinterpret mode."));
}

void TestFormatDialogs::modeIsReturned()
{
    // Starts as false, so the true found after the call must have been written by the dialog. The
    // channel count is left alone because this mode refuses to change it.
    bool reinterpret = false;
    ModalAnswer<SamplingFormatDialog> answer([](SamplingFormatDialog* dialog) {
        QVERIFY(dialog->lengthField()->isHidden());
        QCOMPARE(dialog->modeBox()->currentIndex(), 0);
        dialog->modeBox()->setCurrentIndex(1);
        QTest::keyClick(dialog->rateField(), Qt::Key_Up);  // a new rate, same channels
        dialog->acceptButton()->click();
    });
    const SamplingFormat format = ChannelMappingDialogs::formatDialog(audioFormat(44100, 2), nullptr, &reinterpret,
                                                                      QStringLiteral("Format"),
                                                                      QStringLiteral("Change Format"), nullptr);
    QVERIFY(answer.found());
    QVERIFY(reinterpret);
    QCOMPARE(format.sampleRate, 48000.0);
    QCOMPARE(format.channels, 2);
}

void TestFormatDialogs::cancelAndUnusableChoice()
{
    // Both values differ from what a reset would leave, so they show that a cancelled dialog
    // writes nothing back.
    qint64 length = 1234;
    bool reinterpret = true;
    ModalAnswer<SamplingFormatDialog> cancel(nullptr, ModalAnswer<SamplingFormatDialog>::Close::Reject);
    SamplingFormat format = ChannelMappingDialogs::formatDialog(audioFormat(48000, 2), &length, &reinterpret,
                                                                QString(), QStringLiteral("OK"), nullptr);
    QVERIFY(cancel.found());
    QVERIFY(format == SamplingFormatDialog::emptyFormat());
    QCOMPARE(format.sampleType, 1);
    QCOMPARE(length, qint64(1234));
    QVERIFY(reinterpret);

    // Accepted without any checked position: the empty format.
    ModalAnswer<SamplingFormatDialog> uncheckAll([](SamplingFormatDialog* dialog) {
        for (int i = 0; i < dialog->positionList()->count(); ++i)
            dialog->positionList()->item(i)->setCheckState(Qt::Unchecked);
        dialog->acceptButton()->click();
    });
    format = ChannelMappingDialogs::formatDialog(audioFormat(48000, 2), nullptr, nullptr, QString(),
                                                 QStringLiteral("OK"), nullptr);
    QVERIFY(uncheckAll.found());
    QVERIFY(format == SamplingFormatDialog::emptyFormat());
}

void TestFormatDialogs::remixPhaseAndPercent()
{
    // Two inputs feed one output; weights are addressed as input, then output. There is one tab
    // per output, here the single mono position.
    Matrix initial(2, 1);
    initial.setWeight(0, 0, -0.5f);
    initial.setWeight(1, 0, 0.25f);
    ChannelRemixerDialog dialog(audioFormat(48000, 2), audioFormat(48000, 1), initial);
    QCOMPARE(dialog.tabs()->count(), 1);
    QCOMPARE(dialog.tabs()->tabText(0), QStringLiteral("Front Center"));

    QPushButton* phase = dialog.phaseButton(0, 0);
    QLineEditExt* percent = dialog.percentField(0, 0);
    QCOMPARE(phase->objectName(), QStringLiteral("phase"));
    QVERIFY(phase->isChecked());
    QCOMPARE(phase->text(), QStringLiteral("-"));
    // The field shows the magnitude only, 0.5 as 50, while the sign lives in the phase button.
    QCOMPARE(percent->text(), QStringLiteral("50"));
    QCOMPARE(dialog.percentField(1, 0)->text(), QStringLiteral("25"));

    phase->click();
    QCOMPARE(dialog.matrix().weight(0, 0), 0.5f);
    QCOMPARE(phase->text(), QStringLiteral("+"));
    phase->click();
    QCOMPARE(dialog.matrix().weight(0, 0), -0.5f);
    // After toggling, the minus is an em dash, whereas the label at opening was a plain hyphen.
    // The two expected strings are not interchangeable.
    QCOMPARE(phase->text(), QString(QChar(0x2014)));

    // A step of the percentage writes the weight with the phase's sign.
    QTest::keyClick(percent, Qt::Key_Up);
    QCOMPARE(percent->text(), QStringLiteral("55"));
    QCOMPARE(dialog.matrix().weight(0, 0), -0.55f);
    QCOMPARE(dialog.matrix().weight(1, 0), 0.25f);
}

void TestFormatDialogs::remixThroughDialogCall()
{
    // Counts that do not match the formats are ignored: the identity is shown.
    Matrix wrong(3, 3);
    // In an identity this weight would be 1, so a dialog that took over the 3 by 3 matrix would
    // show 10 and not 100.
    wrong.setWeight(0, 0, 0.1f);
    ModalAnswer<ChannelRemixerDialog> answer([](ChannelRemixerDialog* dialog) {
        QCOMPARE(dialog->tabs()->count(), 2);
        QCOMPARE(dialog->percentField(0, 0)->text(), QStringLiteral("100"));
        QCOMPARE(dialog->percentField(1, 0)->text(), QStringLiteral("0"));
        dialog->accept();
    });
    Matrix result = ChannelMappingDialogs::remixDialog(audioFormat(48000, 2), audioFormat(48000, 2), wrong, nullptr);
    QVERIFY(answer.found());
    QCOMPARE(result.inputs, 2);
    QCOMPARE(result.outputs, 2);
    QVERIFY(result.isIdentity());

    ModalAnswer<ChannelRemixerDialog> cancel(nullptr, ModalAnswer<ChannelRemixerDialog>::Close::Reject);
    // This matrix fits the two formats, so the 0 by 0 result comes from cancelling and not from a
    // mismatch.
    result = ChannelMappingDialogs::remixDialog(audioFormat(48000, 2), audioFormat(48000, 1), Matrix(2, 1), nullptr);
    QVERIFY(cancel.found());
    QCOMPARE(result.inputs, 0);
    QCOMPARE(result.outputs, 0);
    QCOMPARE(result.size(), 0);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestFormatDialogs)
#include "tst_formatdialogs.moc"
