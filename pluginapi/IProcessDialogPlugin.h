#pragma once

#include "pluginapi/IProcessPlugin.h"

class QCheckBox;
class QPushButton;

// A process with the common dialog. The three preview operations are Qt
// signals of the root class; the program connects previewToggled to the
// transport's preview toggle and to the edit manager's preview commit, and
// the transport's start and stop to previewStarted and previewStopped. The
// last three steps are called by the plug-in itself, never by the program.
class IProcessDialogPlugin : public IProcessPlugin
{
public:
    virtual void previewToggled() = 0; // Qt signal
    virtual void previewStarted() = 0; // Qt signal
    virtual void previewStopped() = 0; // Qt signal
    // Puts the process's controls into content.
    virtual bool setupDialog(QString pluginPath, QWidget* hostWindow, QWidget* content) = 0;
    // Checks the project before the dialog opens; false refuses the run.
    virtual bool prepare(QString action, QWidget* content, QPushButton* previewButton, QCheckBox* bypassBox) = 0;
    // Runs the process or its preview; true only for a real, applied run.
    virtual bool runProcess(QString action, bool preview, bool bypass) = 0;

protected:
    IProcessDialogPlugin() = default;
    ~IProcessDialogPlugin() = default;
};
