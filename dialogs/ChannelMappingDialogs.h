#pragma once

#include "pluginapi/Matrix.h"
#include "pluginapi/SamplingFormat.h"

#include <QString>
#include <QtGlobal>

class QWidget;

// The two modal dialogs of the channel mapping, as the plug-in function
// table hands them to plug-ins (IUtil::formatDialog, IUtil::remixDialog).
// GUI thread only.
class ChannelMappingDialogs
{
public:
    // Asks for a sample rate and channel positions (SamplingFormatDialog)
    // and, when the pointers are not null, a length in samples (read at the
    // current rate, written at the chosen one) and the mode (true =
    // reinterpret). Returns the empty format (sample rate 0, no channels,
    // mask 0) when cancelled or when the choice is not a usable format;
    // length and reinterpret are then untouched.
    static SamplingFormat formatDialog(const SamplingFormat& current, qint64* length, bool* reinterpret,
                                       const QString& title, const QString& acceptText, QWidget* parent);
    // Edits a remix matrix from input's channels to output's
    // (ChannelRemixerDialog), seeded by initial when its counts match.
    // Returns Matrix(0, 0) when cancelled.
    static Matrix remixDialog(const SamplingFormat& input, const SamplingFormat& output, Matrix initial,
                              QWidget* parent);

private:
    ChannelMappingDialogs() = delete;
};
