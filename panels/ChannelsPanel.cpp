/*
 * Shows a row per channel with mute and solo buttons, and keeps the enabled, soloed and selected
 * channels together in m_mode. Incoming format and mode events store their value and rebuild the
 * rows; a user's click changes m_mode and sends it out as ChannelsModeChange, usually leaving this
 * panel out. Rows are built only when the format's channel count equals the length of all three
 * bit arrays, and the handlers rely on that when they use a row's number as a bit index.
 */
#include "panels/ChannelsPanel.h"

#include "core/ChannelMapping.h"
#include "panels/PanelParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace {

// The object name is what rowButton later searches for. The checked state is set before the caller
// connects toggled, so filling a row sends nothing.
QPushButton* checkButton(QWidget* parent, const char* objectName, const QString& text, const QString& tip,
                         bool checked)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setToolTip(tip);
    button->setCheckable(true);
    button->setChecked(checked);
    return button;
}

} // namespace

ChannelsPanel::ChannelsPanel(QWidget* parent)
    : QDockWidgetExt(parent),
      IEvent(QStringLiteral("ChannelsPanel"))
{
    setUpPanelDock(this, QStringLiteral("ChannelsPanel"), tr("Channels"));

    auto* content = new QWidget(this);
    m_list = new QListWidget(content);
    m_list->setObjectName(QStringLiteral("channel"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionRectVisible(true);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        updateSelection();
        sendMode(this);
    });

    QHBoxLayout* barLayout = nullptr;
    QWidget* bar = makeCompactBar(content, &barLayout);
    m_selectAllButton =
        makeCompactButton(bar, QStringLiteral(":/icons/selectallchannels.png"), tr("Select All Channels"));
    m_formatButton = makeCompactButton(bar, QStringLiteral(":/icons/resample.png"), tr("Format..."));
    barLayout->addWidget(m_selectAllButton, 0, Qt::AlignLeft);
    barLayout->addStretch();
    barLayout->addWidget(m_formatButton, 0, Qt::AlignRight);
    // selectAll sends the mode through itemSelectionChanged, and only if the selection really
    // changes. With every row already selected, a click sends nothing.
    connect(m_selectAllButton, &QToolButton::clicked, this, [this] {
        m_list->selectAll();
        updateSelection();
    });
    connect(m_formatButton, &QToolButton::clicked, this, &ChannelsPanel::formatRequested);

    setPanelContent(this, content, m_list, bar);
}

ChannelsPanel::~ChannelsPanel()
{
    // The list and its rows go first, while the panel is whole: its base
    // would take them down after the members they reach are gone.
    m_list->blockSignals(true);
    // Deleting a child also takes it off its parent, so the content widget won't delete it again.
    delete m_list;
}

QPushButton* ChannelsPanel::muteButton(int channel) const
{
    return rowButton(channel, "mute");
}

QPushButton* ChannelsPanel::soloButton(int channel) const
{
    return rowButton(channel, "solo");
}

// Null when the channel has no row, as while format and mode disagree on the number of channels.
QPushButton* ChannelsPanel::rowButton(int channel, const char* objectName) const
{
    QWidget* row = m_list->itemWidget(m_list->item(channel));
    return row ? row->findChild<QPushButton*>(QLatin1String(objectName)) : nullptr;
}

void ChannelsPanel::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
    rebuild();
}

void ChannelsPanel::onChannelsModeChange(int, const ChannelsMode& mode)
{
    m_mode = mode;
    rebuild();
}

// Item sizes were measured under the previous style, so they have to be fitted to the rows again.
void ChannelsPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        fitItemsToRowsLater(m_list);
    QDockWidgetExt::changeEvent(event);
}

void ChannelsPanel::rebuild()
{
    // Without the block, removing and selecting rows would run the selection handler, which
    // overwrites m_mode.selected and sends the mode halfway through the rebuild.
    m_list->blockSignals(true);
    // A rebuild may run inside the toggled handler of a button it removes.
    while (m_list->count() > 0) {
        QListWidgetItem* item = m_list->item(0);
        if (QWidget* row = m_list->itemWidget(item))
            row->deleteLater();
        delete item;
    }
    const int channels = m_format.channels;
    // Format and mode arrive in separate events and can disagree in between. If the format says 6
    // channels while the mode still holds 2 bits, the list stays empty until a mode with 6 bits
    // comes and rebuilds it.
    if (channels == m_mode.enabled.size() && channels == m_mode.solo.size() && channels == m_mode.selected.size()) {
        for (int channel = 0; channel < channels; ++channel)
            addChannelRow(channel);
    }
    m_list->blockSignals(false);
}

void ChannelsPanel::addChannelRow(int channel)
{
    auto* item = new QListWidgetItem(m_list);
    item->setSelected(m_mode.selected.testBit(channel));

    auto* row = new QWidget(m_list->viewport());
    row->setObjectName(QStringLiteral("channel"));
    row->setProperty("channel", channel);
    row->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPushButton* mute = checkButton(row, "mute", QStringLiteral("M"), tr("Mute"), !m_mode.enabled.testBit(channel));
    QPushButton* solo = checkButton(row, "solo", QStringLiteral("S"), tr("Solo"), m_mode.solo.testBit(channel));
    layout->addWidget(mute);
    layout->addWidget(solo);
    layout->addWidget(
        new QLabel(ChannelMapping::channelName(m_format.channelsType, m_format.channelsMask, channel), row));
    m_list->setItemWidget(item, row);
    // Measured last, since the size depends on the buttons and the label added above.
    item->setSizeHint(styledRowSize(row));

    connect(mute, &QPushButton::toggled, this, [this, channel, mute](bool checked) { this->mute(channel, mute, checked); });
    connect(solo, &QPushButton::toggled, this, [this, channel](bool checked) {
        m_mode.solo.setBit(channel, checked);
        sendMode(this);
    });
}

// A checked button means a silent channel, so the enabled bit is its inverse. Muting the last
// enabled channel never leaves silence: with two channels and only channel 1 on, muting 1 turns 0
// on and 1 off.
void ChannelsPanel::mute(int channel, QPushButton* button, bool checked)
{
    if (checked && m_mode.enabled.count(true) == 1 && m_mode.enabled.testBit(channel)) {
        if (m_mode.enabled.size() == 1) {
            // Its own handler puts the channel back and says so.
            button->setChecked(false);
            return;
        }
        // The sound moves to another channel; the panel hears it too, so its
        // rows show the channel that took over.
        const int other = channel == 0 ? 1 : 0;
        m_mode.enabled.setBit(other);
        m_mode.enabled.clearBit(channel);
        sendMode(nullptr);
    }
    // The send above may have replaced m_mode and rebuilt the rows, so the index is checked
    // against the current size and button is not used any more.
    if (channel < m_mode.enabled.size())
        m_mode.enabled.setBit(channel, !checked);
    sendMode(this);
}

void ChannelsPanel::updateSelection()
{
    if (m_list->selectedItems().isEmpty()) {
        // Never no channel: the change this makes runs this once more.
        m_list->selectAll();
    }
    m_mode.selected.fill(false);
    for (QListWidgetItem* item : m_list->selectedItems())
        m_mode.selected.setBit(m_list->row(item));
}

// Callers pass this when the rows already show the change, which spares a rebuild; null lets the
// panel receive the mode as well.
void ChannelsPanel::sendMode(IEvent* except)
{
    IEvent::send(this, ChannelsModeChange, m_mode, except);
}
