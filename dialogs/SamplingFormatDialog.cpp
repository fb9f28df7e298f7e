/*
 * Builds a form for a sampling format and turns its widgets back into a SamplingFormat and a
 * length in samples. The widgets hold the state: the chosen... methods compute from them on each
 * call, so the results follow the fields as they stand. The channel count and the checked
 * positions drive each other through two slots, each of which blocks the other's signal while it
 * writes. accept() keeps the dialog open on a refused choice. The sample type and channels type
 * cannot be edited and pass from the constructor's format to the result.
 */
#include "dialogs/SamplingFormatDialog.h"
#include "pluginapi/Rounding.h"

#include "core/ChannelMapping.h"
#include "core/SettingsBounds.h"
#include "widgets/Prompt.h"
#include "widgets/QComboBoxExt.h"
#include "widgets/QLineEditExt.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QList<double> kStandardRates{125,   128,   200,   250,   256,   500,   1000,   2000,   4000,  6000,  8000,
                                   11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// Asks for the setting on each call, so accept() checks against the limit at that moment, not the
// one the field's range was built with.
int maxChannels()
{
    return SettingsBounds::count("maxchannels");
}

} // namespace

SamplingFormatDialog::SamplingFormatDialog(const SamplingFormat& current, const qint64* length,
                                           const bool* reinterpret, const QString& title, const QString& acceptText,
                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_current(current)
    , m_modeShown(reinterpret != nullptr)
{
    setWindowTitle(title);
    setFixedWidth(200);
    auto* layout = new QVBoxLayout(this);

    auto* lengthLabel = new QLabel(tr("Length:"), this);
    // The field works in seconds: 66150 samples at a rate of 44100 are shown as 1.5.
    m_length = new QLineEditExt(this);
    m_length->setRange(0, 10000, 3);
    // A format without a rate has no meaningful duration.
    m_length->setValue(length && current.sampleRate > 0 ? double(*length) / current.sampleRate : 0.0);
    m_length->setStep(1, 0.1);
    m_length->setUnit(QStringLiteral("s"));
    // A field the caller did not ask for is hidden, not left out, so the accessors and
    // chosenLength() have a widget to read in either case.
    lengthLabel->setVisible(length != nullptr);
    m_length->setVisible(length != nullptr);

    auto* modeLabel = new QLabel(tr("Mode:"), this);
    m_mode = new QComboBoxExt(this);
    m_mode->addItem(tr("Resample"));
    m_mode->addItem(tr("Reinterpret"));
    // A null pointer and a pointer to false both select Resample, so isReinterpretChosen() is
    // false until the user picks the other entry.
    m_mode->setCurrentIndex(reinterpret && *reinterpret ? 1 : 0);
    modeLabel->setVisible(m_modeShown);
    m_mode->setVisible(m_modeShown);

    auto* rateLabel = new QLabel(tr("Sample Rate:"), this);
    m_rate = new QLineEditExt(this);
    m_rate->setRange(1, SettingsBounds::number("maxsamplerate"), 0);
    m_rate->setValueList(kStandardRates, {}, false);
    m_rate->setPixelsPerStep(16, 24);
    m_rate->setDefaultValue(current.sampleRate);
    m_rate->setUnit(QStringLiteral("Hz"));

    auto* channelsLabel = new QLabel(tr("Channels:"), this);
    m_channels = new QLineEditExt(this);
    m_channels->setRange(1, maxChannels(), 0);
    m_channels->setValue(current.channels);
    m_channels->setStep(1, 1);

    m_positions = new QListWidget(this);
    m_positions->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_positions->setMinimumHeight(100);
    const int positions = ChannelMapping::channelPositionCount(current.channelsType);
    // Row i of the list stands for bit i of the channels mask; checkDefaultPositions() and
    // checkedMask() rely on the same order. A mask of 5, for example, checks rows 0 and 2.
    for (int i = 0; i < positions; ++i) {
        const qint64 bit = qint64(1ULL << i);
        auto* item = new QListWidgetItem(ChannelMapping::channelName(current.channelsType, bit, 0), m_positions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(quint64(current.channelsMask) & (1ULL << i) ? Qt::Checked : Qt::Unchecked);
    }

    m_accept = new QPushButton(acceptText, this);
    m_accept->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);

    // The order of this list is the order of the widgets from top to bottom.
    for (QWidget* widget : {static_cast<QWidget*>(lengthLabel), static_cast<QWidget*>(m_length),
                            static_cast<QWidget*>(modeLabel), static_cast<QWidget*>(m_mode),
                            static_cast<QWidget*>(rateLabel), static_cast<QWidget*>(m_rate),
                            static_cast<QWidget*>(channelsLabel), static_cast<QWidget*>(m_channels),
                            static_cast<QWidget*>(m_positions), static_cast<QWidget*>(m_accept),
                            static_cast<QWidget*>(cancel)})
        layout->addWidget(widget);

    connect(m_accept, &QPushButton::clicked, this, &SamplingFormatDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected only after the fields are filled: setting the channel count earlier would replace
    // the format's own mask with the default one for that count.
    connect(m_channels, &QLineEdit::textChanged, this, [this] { checkDefaultPositions(); });
    connect(m_positions, &QListWidget::itemChanged, this, [this] { countCheckedPositions(); });
}

SamplingFormat SamplingFormatDialog::emptyFormat()
{
    SamplingFormat format;
    format.sampleType = SamplingFormat::Real;
    format.sampleRate = 0;
    format.channelsType = 0;
    format.channels = 0;
    format.channelsMask = 0;
    return format;
}

// Runs when the channel text changes and checks the default positions for the new count,
// discarding what was checked by hand.
void SamplingFormatDialog::checkDefaultPositions()
{
    const quint64 mask = quint64(ChannelMapping::defaultMask(m_current.channelsType, m_channels->intValue()));
    // Without the blocker each changed item would run countCheckedPositions(), which would rewrite
    // the channel text while the user is typing it.
    const QSignalBlocker blocker(m_positions);
    for (int i = 0; i < m_positions->count(); ++i)
        m_positions->item(i)->setCheckState(mask & (1ULL << i) ? Qt::Checked : Qt::Unchecked);
    m_positions->viewport()->update();
}

void SamplingFormatDialog::countCheckedPositions()
{
    // The count is a result of the user's checks here; letting textChanged out would replace those
    // checks with the default positions for that count.
    const QSignalBlocker blocker(m_channels);
    m_channels->setText(QString::number(checkedCount()));
    m_channels->update();
}

int SamplingFormatDialog::checkedCount() const
{
    int count = 0;
    for (int i = 0; i < m_positions->count(); ++i)
        count += m_positions->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return count;
}

// The inverse of the constructor's loop: rows 0 and 1 checked give 1 | 2 = 3.
qint64 SamplingFormatDialog::checkedMask() const
{
    quint64 mask = 0;
    // The mask has 64 bits, and shifting by 64 or more is undefined.
    for (int i = 0; i < m_positions->count() && i < 64; ++i)
        if (m_positions->item(i)->checkState() == Qt::Checked)
            mask |= 1ULL << i;
    return qint64(mask);
}

void SamplingFormatDialog::accept()
{
    // The checks are counted here, not the channel text, so the limit holds for the positions the
    // user really selected.
    const int count = checkedCount();
    const int maximum = maxChannels();
    if (count > maximum) {
        Prompt::warning(parentWidget(), tr("Incorrect Channel Count"),
                        tr("%1 channels requested, but %2 channels max supported.").arg(count).arg(maximum));
        return;
    }
    // The mode box exists even when hidden, so m_modeShown decides whether its choice counts. With
    // a two-channel format, three checked positions are refused in Reinterpret mode but allowed in
    // Resample mode.
    if (m_modeShown && m_mode->currentIndex() == 1 && count != m_current.channels) {
        Prompt::warning(parentWidget(), tr("Incorrect Channel Count"),
                        tr("You cannot change the number of channels in reinterpret mode."));
        return;
    }
    QDialog::accept();
}

SamplingFormat SamplingFormatDialog::chosenFormat() const
{
    // Mask, count and rate are read first and judged together, so a choice that lacks one of them
    // yields the empty format and never a half-filled one.
    const qint64 mask = checkedMask();
    const int channels = m_channels->intValue();
    // Rates are whole numbers of Hz: 44100.4 becomes 44100.
    const qint64 rate = roundHalfUp(m_rate->value());
    if (rate <= 0 || channels < 1 || mask == 0)
        return emptyFormat();
    SamplingFormat format;
    format.sampleType = m_current.sampleType;
    format.sampleRate = double(rate);
    format.channelsType = m_current.channelsType;
    format.channels = channels;
    format.channelsMask = mask;
    return format;
}

qint64 SamplingFormatDialog::chosenLength() const
{
    // The rate is rounded before it is multiplied, so the length matches the rate chosenFormat()
    // reports: 1.5 s at 44100 gives 66150 samples.
    return roundHalfUp(double(roundHalfUp(m_rate->value())) * m_length->value());
}

bool SamplingFormatDialog::isReinterpretChosen() const
{
    return m_mode->currentIndex() == 1;
}
