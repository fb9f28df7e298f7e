#pragma once

#include "core/IEvent.h"
#include "widgets/QDockWidgetExt.h"

#include "pluginapi/ChannelsMode.h"
#include "pluginapi/SamplingFormat.h"

class QListWidget;
class QPushButton;
class QToolButton;

// The dock "Channels": one row per channel of the current project with its
// mute and solo buttons and its name (ChannelMapping::channelName); the
// selected rows are the channels selected for editing.
//
// It keeps the project's format and channel modes from the bus
// ("ChannelsPanel") and shows rows only while the format's channel count
// equals the size of the modes' arrays (until then, or for modes whose
// three arrays differ in size, the list is empty). Every change it makes is
// sent as ChannelsModeChange with itself left out, except when muting the
// last audible channel hands the sound to another one (channel 0, or 1 when
// channel 0 is muted), which it also hears so that its rows show the
// change. A single channel cannot be muted; the selection is never left
// empty (every row is selected instead). "Format..." emits
// formatRequested(). GUI thread only.
class ChannelsPanel : public QDockWidgetExt, public IEvent
{
    Q_OBJECT

public:
    explicit ChannelsPanel(QWidget* parent = nullptr);
    ~ChannelsPanel() override;

    QListWidget* list() const { return m_list; }
    QToolButton* selectAllButton() const { return m_selectAllButton; }
    QToolButton* formatButton() const { return m_formatButton; }
    const ChannelsMode& channelsMode() const { return m_mode; }

    // The mute or solo button of a channel's row, null without one.
    QPushButton* muteButton(int channel) const;
    QPushButton* soloButton(int channel) const;

    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;

signals:
    void formatRequested();

protected:
    // A new style sheet sizes the rows anew: their items follow once every
    // row has it.
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void addChannelRow(int channel);
    void mute(int channel, QPushButton* button, bool checked);
    void updateSelection();
    void sendMode(IEvent* except);
    QPushButton* rowButton(int channel, const char* objectName) const;

    QListWidget* m_list = nullptr;
    QToolButton* m_selectAllButton = nullptr;
    QToolButton* m_formatButton = nullptr;
    SamplingFormat m_format;
    ChannelsMode m_mode;
};
