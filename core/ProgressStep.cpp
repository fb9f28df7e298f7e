/*
 * Keeps one process-wide stepper; installing another replaces it, and installing null turns steps
 * off.
 */
#include "core/ProgressStep.h"

namespace {

ProgressStep::Stepper s_stepper = nullptr;

} // namespace

void ProgressStep::setStepper(Stepper stepper)
{
    s_stepper = stepper;
}

void ProgressStep::advance(QProgressDialog* progress)
{
    if (progress && s_stepper)
        s_stepper(progress);
}
