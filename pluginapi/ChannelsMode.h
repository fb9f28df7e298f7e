#pragma once

#include <QBitArray>

// The channel states that views, managers and the device follow.
struct ChannelsMode
{
    QBitArray enabled;  // heard (cleared by the channel's Mute button)
    QBitArray solo;     // soloed
    QBitArray selected; // selected for editing

    ChannelsMode() = default;
    ChannelsMode(int channels, bool enabledFlag, bool soloFlag, bool selectedFlag)
        : enabled(channels, enabledFlag), solo(channels, soloFlag), selected(channels, selectedFlag)
    {
    }

    bool anySolo() const { return solo.count(true) > 0; }

    // The solo bits when any channel is soloed, otherwise the enabled bits.
    QBitArray audibleChannels() const { return anySolo() ? solo : enabled; }

    // Audible and selected: the only channels tools and processes change.
    QBitArray writableChannels() const { return audibleChannels() & selected; }

    bool isAudible(int channel) const { return bitAt(audibleChannels(), channel); }
    bool isWritable(int channel) const { return bitAt(writableChannels(), channel); }

    bool operator==(const ChannelsMode& o) const
    {
        return enabled == o.enabled && solo == o.solo && selected == o.selected;
    }
    bool operator!=(const ChannelsMode& o) const { return !(*this == o); }

private:
    static bool bitAt(const QBitArray& bits, int channel)
    {
        return channel >= 0 && channel < bits.size() && bits.testBit(channel);
    }
};
