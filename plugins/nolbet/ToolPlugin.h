#pragma once

#include "plugins/nolbet/PeakEstimate.h"

#include "pluginapi/IToolPlugin.h"

#include <QVector>

// Repair Frequency: repairs a damaged stretch of a steady tone by
// resynthesis. The user presses on the tone just before the damage and
// drags along it; the tool measures the tone's peak at the press and at the
// pointer, and over the frames between them replaces what the active layer
// holds around the tone by a synthetic partial (see PartialRepair). While
// pressed the repair shows through the ActivePreview layer; the release adds
// it into the active layer as one history step.
//
// Every channel is repaired; the edited channels only decide whether the
// tool works at all. The tool stores no settings.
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
    // Whether the record can be worked on: an audible plain active layer
    // with an edited channel, its buffers and preview, a transform, rate
    // and window spectrum that place and shape the partial.
    bool canRepair();
    // The peaks under the pointer's cell in every channel.
    QVector<PeakEstimate> measure(IData::Cell cell);
    void buildPreview(int frame, const QVector<PeakEstimate>& end);
    void applyPreview();

    // The press that began the current stroke; m_pressed only between a
    // press and the end of its stroke.
    bool m_pressed = false;
    int m_startFrame = 0;
    QVector<float> m_startBin;
    QVector<float> m_startAmplitude;
    QVector<float> m_startPhase;
};
