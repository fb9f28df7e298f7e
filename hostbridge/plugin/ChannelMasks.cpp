/*
 * Finds speaker masks by stem format or by channel count.
 */
#include "hostbridge/plugin/ChannelMasks.h"

#include "hostbridge/plugin/StemTable.h"

int32_t StemFormatToChannelMask(int32_t stemFormat)
{
    for (const StemDescription& stem : kStems) {
        if (stem.format == stemFormat)
            return stem.channelMask;
    }
    return 0;
}

int32_t ChannelCountToChannelMask(int32_t channelCount)
{
    // Entry n - 1 has n bits set: 51 is 1 + 2 + 16 + 32, four speakers.
    static constexpr int32_t kMasks[] = { 4, 3, 7, 51, 55, 63, 319, 1599 };
    return channelCount >= 1 && channelCount <= 8 ? kMasks[channelCount - 1] : 0;
}
