#pragma once

#include "plugins/common/ProcessFrame.h"

#include "pluginapi/IProcessDialogPlugin.h"

#include <QList>
#include <QObject>

class GraphRender;
class QComboBoxExt;
class QGridLayout;
class QLabel;
class QLineEditExt;
class QPushButton;
struct ReverbGeometry;

// Reverb Reduction: per spectral bin, an envelope started at each level
// peak falls linearly over the reverb length; what lies under it counts as
// reverberation and is attenuated ("Reduce Reverb") or kept alone ("Reduce
// Signal"). The dialog measures the decay of the audio (Analyze) and draws
// it against the decay the settings assume.
//
// Works on the project's spectra through the program's spectral buffers:
// the Temporary layer starts as a copy of the source and its frames over
// the source range are replaced by the processed ones, so channels and
// frames left alone (not writable, after a Cancel) keep their samples; the
// Temporary layer is then cut back to the source range, so the processed
// part meets the rest within a hop. Without a usable transform or rate
// (a hop or rate of 0) a run is a bypassed one.
//
// The controls keep their values for the life of the object; nothing is
// stored. GUI thread only.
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

public slots:
    // Draws the measured decay (white) and the one the threshold and length
    // assume (red, from the threshold factor to where it would reach 0 after
    // the length, over the 2 s the measurement covers).
    void updateGraph();

private:
    // The Analyze button's handler: measures the decay of the source layer
    // into the curve, with progress dialogs over `content`.
    void analyzeReverb(QWidget* content);
    void reduceReverb(ILayer& source, const ReverbGeometry& geometry);
    float thresholdFactor() const;

    // First, so the dialog it owns outlives the members below, which point into it.
    ProcessFrame m_frame;
    QLabel* m_overlapHint = nullptr;
    QPushButton* m_analyzeButton = nullptr;
    QList<float> m_decayCurve;
    GraphRender* m_graph = nullptr;
    QLabel* m_thresholdLabel = nullptr;
    QLineEditExt* m_threshold = nullptr;
    QLabel* m_lengthLabel = nullptr;
    QLineEditExt* m_length = nullptr;
    QLabel* m_ratioLabel = nullptr;
    QLineEditExt* m_ratio = nullptr;
    QComboBoxExt* m_mode = nullptr;
    QGridLayout* m_grid = nullptr;
};
