/*
 * Paints a fixed noise texture with a brush. Initialization builds the options and draws the
 * texture once; each stroke then turns the power field, zero padding and pen pressure into factors
 * for a short-lived rule, which the stroke object asks for the value of a cell.
 */
#include "plugins/fennic/ToolPlugin.h"

#include "plugins/common/ToolAction.h"

#include <cmath>

namespace {

const BrushOptions::StrengthField Power{
    QT_TRANSLATE_NOOP("ToolPlugin", "power:"), "dB", -36, 0, 1, false, false, -18, 1, 0.1, "factor"};

class NoiseRule final : public BrushDabRule
{
public:
    NoiseRule(const NoiseTable& noise, float amplitude, float pressureFactor)
        : m_noise(noise), m_amplitude(amplitude), m_pressureFactor(pressureFactor)
    {
    }

    Complex value(float weight, int frame, int, int bin) override
    {
        const Complex n = m_noise.at(frame, bin);
        return Complex{((n.re * weight) * m_amplitude) * m_pressureFactor,
                       ((n.im * weight) * m_amplitude) * m_pressureFactor};
    }

    bool readsActiveLayer() const override { return false; }

private:
    // Held by reference, so a rule must not outlive the plugin's table; execute keeps it on the
    // stack.
    const NoiseTable& m_noise;
    float m_amplitude;
    float m_pressureFactor;
};

} // namespace

ToolPlugin::ToolPlugin() = default;

ToolPlugin::~ToolPlugin() = default;

QString ToolPlugin::name() const
{
    return tr("Noise Spray");
}

QString ToolPlugin::group() const
{
    return tr("Draw");
}

bool ToolPlugin::initialize(QString, QWidget*)
{
    addToolAction(*this, ":/resources/fennic.png", tr("Noise Spray"));
    m_options.build(*this, &Power);
    // The table takes its draws from the plugin's own generator, which moves on: a second fill
    // would give a different texture.
    m_noise.fill([this] { return m_generator.next(); });
    return true;
}

bool ToolPlugin::execute(MouseEvent* event, QCursor* cursor, QPainterPath* drawing, ControlPointList*, int)
{
    // Every 6 dB doubles the amplitude; the noise of a wider zero padding
    // is spread over more bins, which sqrt(R) makes up for.
    const double power = m_options.strength();
    // At -18 dB and zero padding 4 this is 2^-3 x 2 = 0.25.
    const float amplitude =
        float(double(std::pow(2.0f, float(power / 6.0))) * std::sqrt(double(transformSettings.zeroPadding)));
    // A pressure of 0 counts as full strength, not as silence.
    const float pressureFactor = event->pressure > 0.0f && m_options.penPressure() ? event->pressure : 1.0f;
    NoiseRule rule(m_noise, amplitude, pressureFactor);
    return m_stroke.execute(*this, m_options.shape(), *event, *cursor, *drawing, rule);
}

void ToolPlugin::resetSettings()
{
    m_options.resetSettings();
}
