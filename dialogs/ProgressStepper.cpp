/*
 * Gives ProgressStep a callback that moves a dialog's value up by one.
 */
#include "dialogs/ProgressStepper.h"

#include "core/ProgressStep.h"

#include <QProgressDialog>

void ProgressStepper::install()
{
    ProgressStep::setStepper([](QProgressDialog* progress) { progress->setValue(progress->value() + 1); });
}
