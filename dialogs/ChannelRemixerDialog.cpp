/*
 * Builds one tab per output channel with a phase button and a percentage field per input, and
 * keeps the weight matrix in step with them. Each edit goes straight through updateWeight into
 * m_matrix, so there is nothing to collect when the dialog is accepted. The widgets sit in two
 * flat lists that share one index order, which phaseButton and percentField rely on.
 */
#include "dialogs/ChannelRemixerDialog.h"

#include "core/ChannelMapping.h"
#include "widgets/QLineEditExt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

ChannelRemixerDialog::ChannelRemixerDialog(const SamplingFormat& input, const SamplingFormat& output, Matrix initial,
                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_matrix(input.channels, output.channels)
{
    // Both counts must match, because the loops below and the widget lookups take their bounds
    // from m_matrix. Otherwise the matrix sized from the formats stays.
    if (initial.inputs == m_matrix.inputs && initial.outputs == m_matrix.outputs)
        m_matrix = std::move(initial);

    setWindowTitle(tr("Channels Remixer"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_tabs->setToolTip(tr("Output Channel"));
    layout->addWidget(m_tabs);

    for (int o = 0; o < m_matrix.outputs; ++o) {
        // No parent is needed here, as addTab takes ownership of the page.
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        for (int i = 0; i < m_matrix.inputs; ++i) {
            const float weight = m_matrix.weight(i, o);

            auto* label = new QLabel(ChannelMapping::channelName(input.channelsType, input.channelsMask, i)
                                         + QStringLiteral(" (%)"),
                                     page);
            label->setToolTip(tr("Input Channel"));

            auto* phase = new QPushButton(weight < 0 ? QStringLiteral("-") : QStringLiteral("+"), page);
            phase->setObjectName(QStringLiteral("phase"));
            phase->setCheckable(true);
            phase->setChecked(weight < 0);
            phase->setFixedSize(18, 18);

            auto* percent = new QLineEditExt(page);
            percent->setRange(0, 100, 0);
            // The field holds only the magnitude and the button the sign: a weight of -0.5 shows
            // as 50 with the button checked.
            percent->setValue(std::abs(weight) * 100.0);
            percent->setStep(5, 1);
            percent->setLabelAndUnit(QString(), QStringLiteral("%"), true, 0, Qt::AlignCenter);
            percent->setToolTip(tr("Input Channel"));

            // Connected after the starting state is set. A toggled signal from setChecked would
            // run updateWeight while this button and field are not in the lists yet, and the
            // lookups would return null.
            connect(phase, &QPushButton::toggled, this, [this, phase, i, o](bool checked) {
                phase->setText(checked ? QString(QChar(0x2014)) : QStringLiteral("+"));
                updateWeight(i, o);
            });
            connect(percent, &QLineEdit::editingFinished, this, [this, i, o] { updateWeight(i, o); });

            grid->addWidget(label, i, 0);
            grid->addWidget(phase, i, 1);
            grid->addWidget(percent, i, 2);
            m_phaseButtons.append(phase);
            m_percentFields.append(percent);
        }
        m_tabs->addTab(page, ChannelMapping::channelName(output.channelsType, output.channelsMask, o));
    }

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton* ChannelRemixerDialog::phaseButton(int input, int output) const
{
    // With 2 inputs, input 1 of output 1 is at 1 * 2 + 1 = 3. An index outside the list gives
    // null.
    return m_phaseButtons.value(output * m_matrix.inputs + input);
}

QLineEditExt* ChannelRemixerDialog::percentField(int input, int output) const
{
    return m_percentFields.value(output * m_matrix.inputs + input);
}

void ChannelRemixerDialog::updateWeight(int input, int output)
{
    const float magnitude = float(percentField(input, output)->value()) / 100.0f;
    m_matrix.setWeight(input, output, phaseButton(input, output)->isChecked() ? -magnitude : magnitude);
}
