/*
 * Sets up the shared scaling brush as an eraser and hands setup, strokes and option resets on to
 * it.
 */
#include "plugins/golvet/ToolPlugin.h"

namespace {

const ScalingBrush::Identity Eraser{
    QT_TRANSLATE_NOOP("ToolPlugin", "Eraser"),
    ":/resources/eraser.png",
    -1.0f,
    {QT_TRANSLATE_NOOP("ToolPlugin", "opacity:"), "%", 0, 100, 0, true, true, 100, 3, 1, "opacity"},
};

} // namespace

ToolPlugin::ToolPlugin() : m_brush(Eraser)
{
}

ToolPlugin::~ToolPlugin() = default;

QString ToolPlugin::name() const
{
    // Not passed through tr(), so the name stays the same in every interface language, while the
    // group below is translated.
    return QStringLiteral("Eraser");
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
