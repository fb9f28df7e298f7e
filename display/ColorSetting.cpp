/*
 * Reads display colours by name from the application properties, falling back to a built-in table,
 * and picks black or white for text on a given background.
 */
#include "display/ColorSetting.h"

#include "core/AppProperties.h"

#include <QString>

#include <cmath>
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

double linearChannel(double value)
{
    // Undoes the sRGB transfer curve, as luminance must be summed from linear light: 0.5 becomes
    // about 0.214.
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

QColor colorSetting(const char* name)
{
    QColor color;
    // Missing or unreadable text leaves the colour invalid, which sends the lookup to the shipped
    // table.
    color.setNamedColor(appProperty(name).toString());
    // A see-through flag would leave its text on whatever lies behind.
    return color.isValid() && color.alpha() == 255 ? color : shippedColor(name);
}

QColor textColorOn(const QColor& background)
{
    const double luminance = 0.2126 * linearChannel(background.redF()) + 0.7152 * linearChannel(background.greenF())
                             + 0.0722 * linearChannel(background.blueF());
    // Equal contrast against black and white at this luminance.
    const double balance = std::sqrt(1.05 * 0.05) - 0.05;
    // The balance is about 0.179. A mid grey of 0.5 has luminance 0.214 and so gets black text,
    // although it looks halfway.
    return luminance > balance ? QColor(Qt::black) : QColor(Qt::white);
}
