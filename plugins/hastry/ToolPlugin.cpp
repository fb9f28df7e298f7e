/*
 * Sets up the shared scaling brush as an amplifier and hands setup, strokes and option resets on
 * to it.
 */
#include "plugins/hastry/ToolPlugin.h"

namespace {

const ScalingBrush::Identity Amplifier{
    QT_TRANSLATE_NOOP("ToolPlugin", "Amplifier"),
    ":/resources/amplifier.png",
    1.0f,
    {QT_TRANSLATE_NOOP("ToolPlugin", "gain:"), "%", 0, 100, 0, true, false, 100, 3, 1, "opacity"},
};

} // namespace

ToolPlugin::ToolPlugin() : m_brush(Amplifier)
{
}

ToolPlugin::~ToolPlugin() = default;

QString ToolPlugin::name() const
{
    return QStringLiteral("Amplifier");
}

QString ToolPlugin::group() const
{
    return tr("Retouch");
}

bool ToolPlugin::initialize(QString, QWidget*)
{
    m_brush.initialize(*this);
    return true;
}

bool ToolPlugin::execute(MouseEvent* event, QCursor* cursor, QPainterPath* drawing, ControlPointList*, int)
{
    return m_brush.execute(*this, *event, *cursor, *drawing);
}

void ToolPlugin::resetSettings()
{
    m_brush.resetSettings();
}
