#pragma once

// Lets the model's format conversions advance the progress dialogs handed to
// them (see core/ProgressStep.h): install() once, on the GUI thread, before
// the first conversion that shows progress.
class ProgressStepper
{
public:
    static void install();

private:
    ProgressStepper() = delete;
};
