#pragma once

#include "plugins/brisle/TrackedPartial.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/IToolPlugin.h"

#include <QCheckBox>
#include <QPushButton>

class QAction;
class ISpectralBuffer;

// The frequency and harmonics selection tool: a click or drag on the
// spectrogram selects the band around the partial nearest to the pointer
// (frequency mode), or a series of its harmonics (harmonics mode), following
// the partial in time while its level stays within the tolerance. Hovering
// shows the band in the SelectionPreview layer.
//
// Options: tolerance (dB), maximum width (s) and thickness (bins of the
// transform without zero padding, either side) are stored; the harmonic
// series (master rank, count, automatic rank), false-harmonic rejection and
// the frequency lock are not. The mode buttons choose replace, add or
// subtract; Ctrl+Alt, Shift and Alt choose them for one pointer record.
//
// Every member function runs on the GUI thread; execute runs with the
// program's data lock held for writing.
class ToolPlugin : public IToolPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Application.IToolPlugin")
    Q_INTERFACES(IToolPlugin)

public:
    ToolPlugin();
    ~ToolPlugin() override;

    bool initialize(QString pluginPath, QWidget* mainWindow) override;
    QString name() const override;
    QString group() const override;
    bool execute(MouseEvent* event, QCursor* cursor, QPainterPath* drawing, ControlPointList* controlPoints,
                 int hoveredControlPoint) override;

signals:
    void requestMouseEvent() override;

public slots:
    void resetSettings() override;

private:
    void createModeActions();
    void createMenuActions();
    void createModeButtons();
    void createOptionFields();
    void showHarmonicsEntries(bool shown);

    // Whether a record can select anything: an audible active layer in a
    // project with a usable transform, some channel heard, and the buffers
    // read and written.
    bool canSelect(const ISpectralBuffer* target);
    // Checks the mode button of the chosen mode, or the one the keys choose.
    void followModifiers(int modifiers);
    void beginStroke(const MouseEvent& event);

    // Declared in the order they are built; as members they die before the
    // option bar that holds them, and so leave it first.
    int m_selectionMode = 0; // 0 replace, 1 add, 2 subtract: the mode button last clicked
    QPushButton m_replaceButton;
    QPushButton m_addButton;
    QPushButton m_subtractButton;
    QAction* m_frequencyAction = nullptr;
    QAction* m_harmonicsAction = nullptr;
    QAction* m_incrementRankAction = nullptr;
    QAction* m_decrementRankAction = nullptr;
    QAction* m_deselectAction = nullptr;
    QLineEditExt m_toleranceEdit;
    QLineEditExt m_timeLimitEdit;
    QLineEditExt m_spreadEdit;
    QCheckBox m_autoRankCheck;
    QLineEditExt m_masterRankEdit;
    QLineEditExt m_countEdit;
    QCheckBox m_rejectHarmonicsCheck;
    QCheckBox m_lockFrequencyCheck;
    // The option bar's entries of the harmonics options, which show them.
    QAction* m_autoRankEntry = nullptr;
    QAction* m_masterRankEntry = nullptr;
    QAction* m_countEntry = nullptr;
    QAction* m_rejectHarmonicsEntry = nullptr;
    TrackedPartial m_track;
    // The stroke under way began selecting.
    bool m_selecting = false;
};
