#include "core/SettingsBounds.h"

#include "core/AppProperties.h"

#include <QDebug>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantHash>

#include <cmath>
#include <cstring>

namespace {

struct Bound
{
    const char* key;
    double minimum;
    double maximum;
    double shipped;
};

constexpr Bound Bounds[] = {
    {"defaultlowdb", -120.0, -60.0, -90.0},
    {"defaulthighdb", -60.0, 20.0, -18.0},
    {"defaultgamma", 0.25, 1.0, 0.5},
    {"defaultsharpness", 0.0, 1.0, 0.0},
    {"waveformdisplay", 0.0, 1.0, 0.15},
    {"waveformluminosity", 0.0, 1.0, 0.5},
};

const Bound* boundOf(const char* key)
{
    for (const Bound& bound : Bounds) {
        if (std::strcmp(bound.key, key) == 0)
            return &bound;
    }
    return nullptr;
}

// A finite number within the bounds, read from `value`.
bool readWithin(const QVariant& value, const Bound& bound, double* number)
{
    bool ok = false;
    *number = value.toDouble(&ok);
    return ok && *number >= bound.minimum && *number <= bound.maximum;
}

// Each bad value is reported once, not at every read of it.
void reportFallback(const char* key, const QVariant& value, double used)
{
    static QSet<QString> reported;
    const QString text = value.toString();
    const QString entry = QLatin1String(key) + QLatin1Char('=') + text;
    if (reported.contains(entry))
        return;
    reported.insert(entry);
    qWarning().noquote() << QStringLiteral("setting \"%1\" = \"%2\" is not a number the program accepts; using %3")
                                .arg(QLatin1String(key), text)
                                .arg(used);
}

double shippedValue(const Bound& bound)
{
    const QVariant shipped = appProperty("defaultsettings").toHash().value(QLatin1String(bound.key));
    double number = 0.0;
    return readWithin(shipped, bound, &number) ? number : bound.shipped;
}

} // namespace

bool SettingsBounds::isBounded(const char* key)
{
    return boundOf(key) != nullptr;
}

double SettingsBounds::number(const char* key)
{
    const Bound* bound = boundOf(key);
    if (!bound)
        return 0.0;
    const QVariant value = appProperty(key);
    double number = 0.0;
    bool accepted = readWithin(value, *bound, &number);
    // An amplitude range whose top is not above its bottom shows nothing.
    if (accepted && std::strcmp(key, "defaulthighdb") == 0)
        accepted = number > SettingsBounds::number("defaultlowdb");
    if (accepted)
        return number;
    const double shipped = shippedValue(*bound);
    if (value.isValid())
        reportFallback(key, value, shipped);
    return shipped;
}
