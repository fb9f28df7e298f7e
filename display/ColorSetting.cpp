#include "display/ColorSetting.h"

#include "core/AppProperties.h"

#include <QString>

#include <cstring>

namespace {

struct ShippedColor
{
    const char* name;
    const char* color;
};

const ShippedColor s_shipped[] = {
    {"colorselection", "#ffffff"},      {"colorgrid", "#303030"},    {"colortransport", "#d2d2d2"},
    {"colormarkers", "#b29933"},        {"colorregions", "#33b288"}, {"colorspectralmarkers", "#d5be60"},
    {"colorspectralregions", "#69c6a7"}, {"colordrawing", "#b4b4b4"}, {"colorcontrols", "#dcdcdc"},
};

QColor shippedColor(const char* name)
{
    for (const ShippedColor& entry : s_shipped) {
        if (std::strcmp(entry.name, name) == 0)
            return QColor(QLatin1String(entry.color));
    }
    return QColor(Qt::black);
}

} // namespace

QColor colorSetting(const char* name)
{
    QColor color;
    color.setNamedColor(appProperty(name).toString());
    return color.isValid() ? color : shippedColor(name);
}
