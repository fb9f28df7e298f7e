#include "core/SettingsBounds.h"

#include "core/AppProperties.h"
#include "platform/SystemMemory.h"
#include "pluginapi/Rounding.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Which numbers outside the bounds are clamped to the nearer end; the others
// count as unreadable.
enum class Clamp {
    None,
    // Both ends, as the control clamps what is typed.
    Both,
    // Only the top, for a limit: more than the program can use means as
    // much as it can use.
    Above,
};

struct Bound
{
    const char* key;
    double minimum;
    double maximum;
    double shipped;
    Clamp clamps;
    // The top where it depends on the machine, in place of `maximum`.
    double (*machineMaximum)() = nullptr;
};

// The largest rate the program's formats hold: the project file's 32-bit
// rate field, and the WAV header's as the writer fills it. A higher rate
// could be neither saved nor exported, and the length of a new project
// (milliseconds times the rate) would leave 64 bits.
constexpr double MaximumSampleRate = 2147483647.0;

// A spectral buffer may cache at most the machine's memory; the megabytes
// are passed on as an int.
double bufferMegabytesMaximum()
{
    const double megabytes = std::floor(double(physicalMemoryBytes()) / double(1 << 20));
    return megabytes >= 1.0 ? std::min(megabytes, 2147483647.0) : 2147483647.0;
}

// The amplitude fields do not clamp what is typed; past 200 dB either way no
// level shows, and the number would crowd the field.
const Bound Bounds[] = {
    {"defaultlowdb", -200.0, 200.0, -90.0, Clamp::None},
    {"defaulthighdb", -200.0, 200.0, -18.0, Clamp::None},
    {"defaultgamma", 0.25, 1.0, 0.5, Clamp::Both},
    {"defaultsharpness", 0.0, 1.0, 0.0, Clamp::Both},
    {"waveformdisplay", 0.0, 1.0, 0.15, Clamp::Both},
    {"waveformluminosity", 0.0, 1.0, 0.5, Clamp::Both},
    {"maxsessiondays", 0.0, 30.0, 7.0, Clamp::Both},
    {"maxlogs", 0.0, 30.0, 20.0, Clamp::Both},
    {"maxrecentprojects", 1.0, 16.0, 8.0, Clamp::Both},
    {"maxhistory", 5.0, 100.0, 24.0, Clamp::Both},
    {"wysiwyglimit", 1e6, 1e7, 2e6, Clamp::Both},
    // A rate below 1 Hz leaves the rate field no range.
    {"maxsamplerate", 1.0, MaximumSampleRate, 192000.0, Clamp::Above},
    {"defaultsamplerate", 1.0, MaximumSampleRate, 48000.0, Clamp::None},
    // A project holds 1 to 64 channels.
    {"maxchannels", 1.0, 64.0, 12.0, Clamp::Both},
    {"defaultchannels", 1.0, 64.0, 1.0, Clamp::Both},
    // The length field of the format dialog takes 0 to 10000 s.
    {"defaultprojectsizems", 0.0, 1e7, 10000.0, Clamp::Both},
    // Megabytes of one spectral buffer: shifted into bytes, so never
    // negative; 0 still leaves a buffer its two slots.
    {"maxbuffersizemb", 0.0, 2147483647.0, 300.0, Clamp::Above, bufferMegabytesMaximum},
    // Added to the clock; past an hour a scrub would not end in a session.
    {"previousnewpositionms", 0.0, 3600000.0, 200.0, Clamp::Both},
};

const Bound* boundOf(const char* key)
{
    for (const Bound& bound : Bounds) {
        if (std::strcmp(bound.key, key) == 0)
            return &bound;
    }
    return nullptr;
}

// Each bad value is reported once, not at every read of it: true the first
// time `entry` is seen.
bool firstReport(const QString& entry)
{
    static QMutex mutex;
    static QSet<QString> reported;
    const QMutexLocker locker(&mutex);
    if (reported.contains(entry))
        return false;
    reported.insert(entry);
    return true;
}

void reportCorrection(const char* key, const QVariant& value, double used)
{
    const QString text = value.toString();
    if (!firstReport(QLatin1String(key) + QLatin1Char('=') + text))
        return;
    qWarning().noquote() << QStringLiteral("setting \"%1\" = \"%2\" is out of range; using %3")
                                .arg(QLatin1String(key), text)
                                .arg(used, 0, 'g', 10);
}

double maximumOf(const Bound& bound)
{
    return bound.machineMaximum ? bound.machineMaximum() : bound.maximum;
}

// A finite number, clamped to the bounds where the bound clamps; false when
// there is none.
bool readClamped(const QVariant& value, const Bound& bound, double* number)
{
    bool ok = false;
    const double read = value.toDouble(&ok);
    if (!ok || !std::isfinite(read))
        return false;
    const double maximum = maximumOf(bound);
    if ((read < bound.minimum && bound.clamps != Clamp::Both)
        || (read > maximum && bound.clamps == Clamp::None))
        return false;
    *number = qBound(bound.minimum, read, maximum);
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
    return roundHalfUpToInt(number(key));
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
    const Bound& lowBound = *boundOf("defaultlowdb");
    const Bound& highBound = *boundOf("defaulthighdb");
    const double low = isLow ? number : boundedValue(lowBound);
    const double high = isLow ? boundedValue(highBound) : number;
    if (high > low)
        return number;
    const double shippedLow = shippedValue(lowBound);
    const double shippedHigh = shippedValue(highBound);
    // Either value may be in range on its own: the message names the pair.
    const QString pair = QStringLiteral("\"defaultlowdb\" = %1 and \"defaulthighdb\" = %2").arg(low).arg(high);
    if (firstReport(pair))
        qWarning().noquote() << QStringLiteral("settings %1 are out of order: the lowest level must be below the "
                                               "highest; using %2 and %3")
                                    .arg(pair)
                                    .arg(shippedLow)
                                    .arg(shippedHigh);
    return isLow ? shippedLow : shippedHigh;
}
