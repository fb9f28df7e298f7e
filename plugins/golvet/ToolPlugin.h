#pragma once

#include "plugins/common/ScalingBrush.h"

#include "pluginapi/IToolPlugin.h"

// The Eraser: a brush that attenuates the active layer's spectrum under it,
// down to silence at full weight and 100 % opacity. The opacity is stored
// under "opacity"; the brush options are those of every brush tool.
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
    ScalingBrush m_brush;
};
