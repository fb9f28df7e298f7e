/*
 * Reads named settings afresh at each call and turns whatever is stored into a usable value. The
 * integer settings go through numberSetting, which deals with missing and unreadable values, and
 * are then brought into range here; the two waveform levels leave that to SettingsBounds.
 * Corrections pass through reportCorrection, whose set of reported pairs is the one state kept
 * between calls.
 */
#include "display/DisplayProperties.h"

#include "core/AppProperties.h"
#include "core/SettingsBounds.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtDebug>

#include <cmath>

namespace {

constexpr int DefaultTextureSize = 4096;
constexpr int SmallestTextureSize = 256;
constexpr int LargestTextureSize = 65536;

// Each bad value is reported once, not at every read of it.
void reportCorrection(const char* name, const QVariant& value, double corrected)
{
    static QMutex mutex;
    static QSet<QString> reported;
    const QString text = value.toString();
    {
        QMutexLocker locker(&mutex);
        // The key holds the value too, so a setting changed to another bad value is reported
        // again.
        const QString key = QLatin1String(name) + QLatin1Char('=') + text;
        if (reported.contains(key))
            return;
        reported.insert(key);
    }
    qWarning().noquote() << QStringLiteral("display setting \"%1\" = \"%2\" is out of range; using %3")
                                .arg(QLatin1String(name), text)
                                .arg(corrected);
}

// The property as a finite number; `fallback` (reported) when it is set but
// unreadable, silently when it is not set.
double numberSetting(const char* name, double fallback, const QVariant& value)
{
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text such as "inf" converts without error, so finiteness is tested separately.
    if (ok && std::isfinite(number))
        return number;
    reportCorrection(name, value, fallback);
    return fallback;
}

// A whole number of at least `least`.
int countSetting(const char* name, int fallback, int least)
{
    const QVariant value = appProperty(name);
    const double number = numberSetting(name, fallback, value);
    const double whole = std::floor(number);
    // The limits come before the cast, since converting a double beyond the range of int is
    // undefined. With a least of 1, 12.7 gives 12 and -3 gives 1, both reported.
    const int result = whole < least ? least : whole > 1e9 ? 1000000000 : int(whole);
    if (double(result) != number)
        reportCorrection(name, value, result);
    return result;
}

} // namespace

int DisplayProperties::maxTextureSize()
{
    const QVariant value = appProperty("maxtexsize");
    const double number = numberSetting("maxtexsize", DefaultTextureSize, value);
    int size = SmallestTextureSize;
    // 5000 doubles 256 up to 4096 and stops, as 8192 would exceed it; 100 stays at 256.
    while (size < LargestTextureSize && double(size) * 2.0 <= number)
        size *= 2;
    if (double(size) != number)
        reportCorrection("maxtexsize", value, size);
    return size;
}

int DisplayProperties::maxDisplacement()
{
    return countSetting("maxdisplace", 128, 1);
}

int DisplayProperties::minTransformSize()
{
    return countSetting("mintransformsize", 32, 1);
}

float DisplayProperties::waveformDisplay()
{
    return float(SettingsBounds::number("waveformdisplay"));
}

float DisplayProperties::waveformLuminosity()
{
    return float(SettingsBounds::number("waveformluminosity"));
}

bool DisplayProperties::invertWheelAxes()
{
    const QVariant value = appProperty("invertwheelaxes");
    return value.isValid() ? value.toBool() : true;
}
