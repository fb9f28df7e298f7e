#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ILayer;
class IProcessDialogPlugin;
class QCheckBox;
class QPushButton;
class QWidget;
struct IData;

// The dialog and the run protocol every process plug-in shares.
//
// The plug-in object (a QObject that is also the IProcessDialogPlugin)
// keeps one frame as its first member and hands it initialize and execute.
// The frame owns a tool window: the plug-in's controls (put into content()
// by setupDialog) above a row of Preview, Bypass, OK and Cancel. It calls
// back the plug-in's setupDialog, prepare and runProcess and emits its
// previewToggled signal; it follows the plug-in's previewStarted and
// previewStopped signals, which the program connects to the transport.
//
// The dialog's Qt parent is the host window, for stacking and placement,
// but the frame deletes it: call destroyDialog() at the start of the
// plug-in's destructor, while the plug-in's handlers can still run. When
// the host window goes first it takes the dialog along, and the frame then
// neither deletes it again nor runs anything.
//
// Texts are translated in the context "ProcessPlugin". GUI thread only.
class ProcessFrame : public QObject
{
    Q_OBJECT

public:
    ProcessFrame(QObject& pluginObject, IProcessDialogPlugin& plugin);
    ~ProcessFrame() override;

    // Lays out the dialog, parents it to the host window as a tool window
    // and returns what the plug-in's setupDialog returns.
    bool initialize(const QString& pluginPath, QWidget* hostWindow);

    // One run of a Process-menu action: the action text goes into the
    // plug-in object's property "name", the dialog is titled with it less
    // every "...", Bypass is cleared and prepare may refuse (false, no
    // dialog). The dialog then runs modally; a preview still playing is
    // stopped (previewToggled) before the final runProcess, which OK runs
    // processed and Cancel bypassed. Returns what that run returns.
    bool execute(const QString& action);

    void destroyDialog();

    // The refusals every process makes before its dialog opens, in this
    // order: no active layer, an active layer that is a group or not heard,
    // no writable channel (the soloed channels when any is soloed, else the
    // ones not muted, of those the selected). Each shows a plain-text
    // warning titled "Process" over `parent` and returns false.
    static bool acceptsProject(IData& data, QWidget* parent);

    // The work of a process: the processed version of `source` (the
    // Selection layer when it holds samples, else the active layer) goes
    // into the Temporary layer, through its samples or its spectral buffer.
    using ProcessingStep = std::function<void(ILayer& source)>;

    // One run, preview or final, on the layers of `data`:
    // 1. puts back what earlier previews left: the active and Selection
    //    buffers drop their frames and both layers revert;
    // 2. empties the Temporary layer through its buffer;
    // 3. unless bypassed: runs the step, flushes the Temporary buffer and
    //    applies the Temporary layer: with a selection the active layer
    //    loses the Selection and gains the Temporary layer, which then also
    //    becomes the Selection; otherwise the Temporary layer replaces the
    //    active layer's samples over its range.
    // Returns true only when neither preview nor bypass is set. Without an
    // active layer nothing happens and the result is false.
    static bool run(IData& data, bool preview, bool bypass, const ProcessingStep& step);

    // Null once the host window has taken the dialog along.
    QDialog* dialog() const { return m_dialog.data(); }
    QWidget* content() const { return m_content; }
    QPushButton* previewButton() const { return m_previewButton; }
    QCheckBox* bypassBox() const { return m_bypassBox; }

private slots:
    void togglePreview();
    void showPlaying();
    void showIdle();

private:
    QObject& m_pluginObject;
    IProcessDialogPlugin& m_plugin;
    QPointer<QDialog> m_dialog;
    // Children of the dialog; valid while m_dialog is.
    QWidget* m_content = nullptr;
    QWidget* m_buttonRow = nullptr;
    QPushButton* m_previewButton = nullptr;
    QCheckBox* m_bypassBox = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
