#pragma once

class QProgressDialog;

// Format conversions advance the progress dialog their caller hands them by
// one step per converted layer or group. The model links no widgets and so
// cannot touch the dialog itself: it calls advance(), which runs the stepper
// that the widget side installs at start-up (ProgressStepper::install, in
// dialogs/). Without a stepper, or with a null dialog, a step does nothing.
// GUI thread only, as the dialog.
class ProgressStep
{
public:
    using Stepper = void (*)(QProgressDialog* progress);

    static void setStepper(Stepper stepper);
    static void advance(QProgressDialog* progress);

private:
    ProgressStep() = delete;
};
