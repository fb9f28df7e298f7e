#pragma once

#include "plugins/common/BrushOptions.h"
#include "plugins/common/BrushStroke.h"
#include "plugins/fennic/NoiseGenerator.h"
#include "plugins/fennic/NoiseTable.h"

#include "pluginapi/IToolPlugin.h"

// The Noise Spray: a brush that paints noise into the active layer. Each
// cell of a dab gets (n x w) x A, with n the noise table's value under the
// cell (a fixed texture indexed by absolute frame and bin), w the footprint
// weight and A = 2^(power / 6) x sqrt(zero padding), the power in dB from
// the power field (stored under "factor", not clamped); while pressed the
// value is also scaled by the pen pressure when the pen-pressure button is
// checked. The stroke adds at each cell the strongest value a dab gave it,
// so painting over a place twice in one stroke adds its noise once, and
// every stroke adds the same noise there.
//
// The tool's name is translated, so its stored options follow the
// interface language.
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
    BrushOptions m_options;
    NoiseGenerator m_generator;
    NoiseTable m_noise;
    BrushStroke m_stroke;
};
