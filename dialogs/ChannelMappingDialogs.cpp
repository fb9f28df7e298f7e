/*
 * Runs each question as a modal dialog that lives only for the call and turns its outcome into a
 * return value: the user's choice on acceptance, an empty one otherwise.
 */
#include "dialogs/ChannelMappingDialogs.h"

#include "dialogs/ChannelRemixerDialog.h"
#include "dialogs/SamplingFormatDialog.h"

#include <utility>

SamplingFormat ChannelMappingDialogs::formatDialog(const SamplingFormat& current, qint64* length, bool* reinterpret,
                                                   const QString& title, const QString& acceptText, QWidget* parent)
{
    SamplingFormatDialog dialog(current, length, reinterpret, title, acceptText, parent);
    if (dialog.exec() != QDialog::Accepted)
        return SamplingFormatDialog::emptyFormat();
    // Nothing is written before acceptance.
    if (length)
        *length = dialog.chosenLength();
    if (reinterpret)
        *reinterpret = dialog.isReinterpretChosen();
    return dialog.chosenFormat();
}

Matrix ChannelMappingDialogs::remixDialog(const SamplingFormat& input, const SamplingFormat& output, Matrix initial,
                                          QWidget* parent)
{
    ChannelRemixerDialog dialog(input, output, std::move(initial), parent);
    if (dialog.exec() != QDialog::Accepted)
        return Matrix(0, 0);
    // Returned as a copy, since the dialog and its matrix end with this scope.
    return dialog.matrix();
}
