#pragma once

#include "pluginapi/Matrix.h"
#include "pluginapi/SamplingFormat.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Interprets channel masks. A format's channels are the set bits of its
// 64-bit mask, stored in bit order, lowest first: channel n is the (n + 1)-th
// set bit. The channels type chooses the meaning of the bits: 0 audio speaker
// positions, 1 ECG leads, anything else numbered (generic) channels.
//
// All functions are stateless and thread-safe; the translated audio names
// use the application's translator (context "ChannelMapping"). The dialogs
// that choose a format or edit a remix are ChannelMappingDialogs (dialogs/).
class ChannelMapping
{
public:
    // Positions offered for a type: 18 audio, 20 ECG, 64 otherwise.
    static int channelPositionCount(int channelsType);

    // Number of set bits.
    static int channelCount(qint64 mask);

    // The default mask for a channel count. Audio counts 1 to 12 follow the
    // usual speaker layouts; anything else sets the lowest `count` bits
    // (all 64 for 64 or more, none for 0 or less).
    static qint64 defaultMask(int channelsType, int count);

    // Bit i is set when byte i is 0 or more; a negative byte marks an absent
    // channel. Bytes past the 64th have no bit.
    static qint64 channelMaskFromBytes(const QByteArray& bytes);

    // The single-bit value of channel n, 0 when the mask has no channel n.
    static qint64 nthChannelBit(qint64 mask, int n);

    // Long and short names of channel `index` of the mask, for the rulers,
    // panels and dialogs. An index without a bit gives the "-" or "0" forms.
    static QString channelName(int channelsType, qint64 mask, int index);
    static QString channelShortName(int channelsType, qint64 mask, int index);

    // The default remix from one layout to another: popcount(inputMask)
    // inputs, popcount(outputMask) outputs. Audio places inputs by speaker
    // position (derived from neighbouring positions when `derive` is set,
    // each fed output normalised to average its inputs); ECG derives missing
    // limb leads from the ones present; other types give the identity.
    // Callers converting between two formats pass their common channels type,
    // or 2 when the types differ.
    static Matrix remixMatrix(int channelsType, qint64 inputMask, qint64 outputMask, bool derive);

private:
    ChannelMapping() = delete;
};
