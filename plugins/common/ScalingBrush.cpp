#include "plugins/common/ScalingBrush.h"

#include "plugins/common/ToolAction.h"

#include "pluginapi/ISpectralBuffer.h"
#include "pluginapi/IToolPlugin.h"

#include <QCoreApplication>

namespace {

class ScaledSpectrumRule final : public BrushDabRule
{
public:
    // `active` is read only by value(), which runs only once the stroke
    // found the buffer there.
    ScaledSpectrumRule(ISpectralBuffer* active, float sign, float strength)
        : m_active(active), m_sign(sign), m_strength(strength)
    {
    }

    Complex value(float weight, int frame, int channel, int bin) override
    {
        // A cell outside the footprint's shape neither reads nor analyses.
        if (weight == 0.0f)
            return Complex();
        const Complex x = m_active->bin(frame, channel, bin);
        return Complex{m_sign * ((weight * x.re) * m_strength), m_sign * ((weight * x.im) * m_strength)};
    }

private:
    ISpectralBuffer* m_active;
    float m_sign;
    float m_strength;
};

} // namespace

ScalingBrush::ScalingBrush(const Identity& identity) : m_identity(identity)
{
}

void ScalingBrush::initialize(IToolPlugin& tool)
{
    m_toolAction =
        addToolAction(tool, m_identity.iconPath, QCoreApplication::translate("ToolPlugin", m_identity.actionText));
    m_options.build(tool, &m_identity.strength);
}

bool ScalingBrush::execute(IToolPlugin& tool, const MouseEvent& event, QCursor& cursor, QPainterPath& drawing)
{
    // Formed in double, held in single precision as the dabs use it.
    const double pressure = event.pressure;
    const double percent = m_options.penPressure() && pressure > 0.0 ? m_options.strength() * pressure
                                                                      : m_options.strength();
    ScaledSpectrumRule rule(tool.activeBuffer, m_identity.sign, float(percent / 100.0));
    return m_stroke.execute(tool, m_options.shape(), event, cursor, drawing, rule);
}
