#pragma once

#include "plugins/common/ProcessFrame.h"

#include "pluginapi/IProcessDialogPlugin.h"
#include "pluginapi/Matrix.h"

#include <QObject>

class QLineEditExt;
class QTabWidget;
class QVBoxLayout;

// Channels Remixer: every channel of the source range becomes a weighted
// sum of all channels. The dialog has a tab per output channel and on it a
// row per input channel: a percentage and a phase button (checked: the
// weight is negative). Every execution opens with the identity; a preview
// uses the weights set at its click. Works on samples, in blocks of
// 65,536 frames (the dynamic property "blockFrames", an int above 0, sets
// another size), so memory does not grow with the range. Muted and
// deselected channels are remixed too: the channel states only decide the
// refusal. Complex samples mix their real and imaginary parts alike.
// Nothing is stored. GUI thread only.
class ProcessPlugin : public QObject, public IProcessDialogPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Application.IProcessPlugin")
    Q_INTERFACES(IProcessPlugin)

public:
    ProcessPlugin();
    ~ProcessPlugin() override;

    bool initialize(QString pluginPath, QWidget* hostWindow) override;
    QString name() const override;
    QString submenu() const override;
    QStringList actions() const override;
    bool execute(QString action) override;

    bool setupDialog(QString pluginPath, QWidget* hostWindow, QWidget* content) override;
    bool prepare(QString action, QWidget* content, QPushButton* previewButton, QCheckBox* bypassBox) override;
    bool runProcess(QString action, bool preview, bool bypass) override;

signals:
    void previewToggled() override;
    void previewStarted() override;
    void previewStopped() override;

private:
    void rebuildTabs();
    // The weight of input `input` in output `output` from its row.
    void storeWeight(int output, int input, const QPushButton* phase, const QLineEditExt* field);
    void remix(ILayer& source);

    // First, so the dialog it owns outlives the members below, which point into it.
    ProcessFrame m_frame;
    QVBoxLayout* m_layout = nullptr;
    QTabWidget* m_tabs = nullptr;
    Matrix m_weights;
    // Counts the rebuilds, so that rows of pages already replaced change nothing.
    int m_generation = 0;
};
