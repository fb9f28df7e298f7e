#pragma once

#include "pluginapi/Matrix.h"
#include "pluginapi/SamplingFormat.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QWidget;

// Interprets channel masks. A format's channels are the set bits of its
// 64-bit mask, stored in bit order, lowest first: channel n is the (n + 1)-th
// set bit. The channels type chooses the meaning of the bits: 0 audio speaker
// positions, 1 ECG leads, anything else numbered (generic) channels.
//
// All functions are stateless and thread-safe; the translated audio names
// use the application's translator (context "ChannelMapping").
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

    // Modal dialogs, GUI thread only (SamplingFormatDialog, ChannelRemixerDialog).
    // formatDialog asks for a sample rate and channel positions and, when the
    // pointers are not null, a length in samples (read at the current rate,
    // written at the chosen one) and the mode (true = reinterpret). Returns the
    // empty format (sample rate 0, no channels, mask 0) when cancelled or when
    // the choice is not a usable format; length and reinterpret are then untouched.
    static SamplingFormat formatDialog(const SamplingFormat& current, qint64* length, bool* reinterpret,
                                       const QString& title, const QString& acceptText, QWidget* parent);
    // remixDialog edits a remix matrix from input's channels to output's,
    // seeded by initial when its counts match. Returns Matrix(0, 0) when cancelled.
    static Matrix remixDialog(const SamplingFormat& input, const SamplingFormat& output, Matrix initial,
                              QWidget* parent);

private:
    ChannelMapping() = delete;
};
