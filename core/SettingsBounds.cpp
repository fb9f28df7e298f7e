#include "core/SettingsBounds.h"

#include "core/AppProperties.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantHash>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct Bound
{
    const char* key;
    double minimum;
    double maximum;
    double shipped;
    // Whether the control clamps what is typed: then a number outside is
    // clamped as well; otherwise it counts as unreadable.
    bool clamps;
};

// The amplitude fields do not clamp what is typed; past 200 dB either way no
// level shows, and the number would crowd the field.
constexpr Bound Bounds[] = {
    {"defaultlowdb", -200.0, 200.0, -90.0, false},
    {"defaulthighdb", -200.0, 200.0, -18.0, false},
    {"defaultgamma", 0.25, 1.0, 0.5, true},
    {"defaultsharpness", 0.0, 1.0, 0.0, true},
    {"waveformdisplay", 0.0, 1.0, 0.15, true},
    {"waveformluminosity", 0.0, 1.0, 0.5, true},
    {"maxsessiondays", 0.0, 30.0, 7.0, true},
    {"maxlogs", 0.0, 30.0, 20.0, true},
    {"maxrecentprojects", 1.0, 16.0, 8.0, true},
    {"maxhistory", 5.0, 100.0, 24.0, true},
    {"wysiwyglimit", 1e6, 1e7, 2e6, true},
    // A rate below 1 Hz leaves the rate field no range; above, any finite
    // rate may be someone's signal.
    {"maxsamplerate", 1.0, std::numeric_limits<double>::max(), 192000.0, false},
    {"defaultsamplerate", 1.0, std::numeric_limits<double>::max(), 48000.0, false},
    // A project holds 1 to 64 channels.
    {"maxchannels", 1.0, 64.0, 12.0, true},
    {"defaultchannels", 1.0, 64.0, 1.0, true},
    // The length field of the format dialog takes 0 to 10000 s.
    {"defaultprojectsizems", 0.0, 1e7, 10000.0, true},
    // Megabytes of one spectral buffer: shifted into bytes, so never
    // negative; 0 still leaves a buffer its two slots.
    {"maxbuffersizemb", 0.0, 2147483647.0, 300.0, false},
    // Added to the clock; past an hour a scrub would not end in a session.
    {"previousnewpositionms", 0.0, 3600000.0, 200.0, true},
};

const Bound* boundOf(const char* key)
{
    for (const Bound& bound : Bounds) {
        if (std::strcmp(bound.key, key) == 0)
            return &bound;
    }
    return nullptr;
}

// Each bad value is reported once, not at every read of it.
void reportCorrection(const char* key, const QVariant& value, double used)
{
    static QMutex mutex;
    static QSet<QString> reported;
    const QString text = value.toString();
    const QString entry = QLatin1String(key) + QLatin1Char('=') + text;
    {
        const QMutexLocker locker(&mutex);
        if (reported.contains(entry))
            return;
        reported.insert(entry);
    }
    qWarning().noquote() << QStringLiteral("setting \"%1\" = \"%2\" is out of range; using %3")
                                .arg(QLatin1String(key), text)
                                .arg(used);
}

// A finite number, clamped to the bounds where the control clamps; false
// when there is none.
bool readClamped(const QVariant& value, const Bound& bound, double* number)
{
    bool ok = false;
    const double read = value.toDouble(&ok);
    if (!ok || !std::isfinite(read))
        return false;
    if (!bound.clamps && (read < bound.minimum || read > bound.maximum))
        return false;
    *number = qBound(bound.minimum, read, bound.maximum);
    return true;
}

double shippedValue(const Bound& bound)
{
    const QVariant shipped = appProperty("defaultsettings").toHash().value(QLatin1String(bound.key));
    double number = 0.0;
    return readClamped(shipped, bound, &number) ? number : bound.shipped;
}

// The key's value as read, unchecked against other keys.
double boundedValue(const Bound& bound)
{
    const QVariant value = appProperty(bound.key);
    double number = 0.0;
    if (!readClamped(value, bound, &number)) {
        number = shippedValue(bound);
        if (value.isValid())
            reportCorrection(bound.key, value, number);
        return number;
    }
    if (number != value.toDouble())
        reportCorrection(bound.key, value, number);
    return number;
}

} // namespace

int SettingsBounds::count(const char* key)
{
    return qRound(number(key));
}

bool SettingsBounds::isBounded(const char* key)
{
    return boundOf(key) != nullptr;
}

double SettingsBounds::number(const char* key)
{
    const Bound* bound = boundOf(key);
    if (!bound)
        return 0.0;
    const double number = boundedValue(*bound);
    const bool isLow = std::strcmp(key, "defaultlowdb") == 0;
    if (!isLow && std::strcmp(key, "defaulthighdb") != 0)
        return number;
    // An amplitude range whose top is not above its bottom shows nothing;
    // which end is wrong is unknown, so both take their shipped values.
    const double low = isLow ? number : boundedValue(*boundOf("defaultlowdb"));
    const double high = isLow ? boundedValue(*boundOf("defaulthighdb")) : number;
    if (high > low)
        return number;
    const double shipped = shippedValue(*bound);
    reportCorrection(key, appProperty(key), shipped);
    return shipped;
}
