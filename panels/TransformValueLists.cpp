/*
 * Turns four loosely set numbers into consistent limits, then expands such limits into the lists
 * of choices. read() settles the sizes before the paddings, because the largest padding depends on
 * the corrected largest size.
 */
#include "panels/TransformValueLists.h"

#include "core/AppProperties.h"
#include "core/TransformSettings.h"

#include <QDebug>

#include <algorithm>

namespace {

// A missing or non-numeric setting reads as 0, which the lower bounds in read() then raise.
qint64 intSetting(const char* name)
{
    return appProperty(name).toLongLong();
}

} // namespace

TransformValueLimits TransformValueLimits::read()
{
    TransformValueLimits limits;
    // Each bound moves a setting's value to the bound, saying why.
    auto atLeast = [&limits](qint64& value, qint64 bound, const char* setting, const char* why) {
        if (value >= bound)
            return;
        limits.corrections << QStringLiteral("%1 %2 is %3: %4 is used")
                                  .arg(QLatin1String(setting))
                                  .arg(value)
                                  .arg(QLatin1String(why))
                                  .arg(bound);
        value = bound;
    };
    auto atMost = [&limits](qint64& value, qint64 bound, const char* setting) {
        if (value <= bound)
            return;
        limits.corrections << QStringLiteral("%1 %2 exceeds the longest transform: %3 is used")
                                  .arg(QLatin1String(setting))
                                  .arg(value)
                                  .arg(bound);
        value = bound;
    };

    const qint64 longest = TransformSettings::maxLength();
    qint64 minSize = intSetting("mintransformsize");
    qint64 maxSize = intSetting("maxtransformsize");
    // The minimum is settled first and the maximum is raised to it last, so that raising it cannot
    // pass the longest transform. A minimum of 100 with a maximum of 50 ends as 100 and 100.
    atLeast(minSize, 4, "mintransformsize", "below 4");
    atMost(minSize, longest, "mintransformsize");
    atMost(maxSize, longest, "maxtransformsize");
    atLeast(maxSize, minSize, "maxtransformsize", "below mintransformsize");

    // The largest padding whose transform still fits with the largest size.
    const qint64 longestPadding = std::max<qint64>(1, longest / maxSize);
    qint64 minPadding = intSetting("minoverlap");
    qint64 maxPadding = intSetting("maxoverlap");
    atLeast(minPadding, 1, "minoverlap", "below 1");
    atMost(minPadding, longestPadding, "minoverlap");
    atMost(maxPadding, longestPadding, "maxoverlap");
    atLeast(maxPadding, minPadding, "maxoverlap", "below minoverlap");

    // Narrowed only after the bounds, so an oversized setting is compared in 64 bits and not as a
    // wrapped int.
    limits.minSize = int(minSize);
    limits.maxSize = int(maxSize);
    limits.minZeroPadding = int(minPadding);
    limits.maxZeroPadding = int(maxPadding);
    for (const QString& text : qAsConst(limits.corrections))
        qWarning().noquote() << text;
    return limits;
}

QList<double> TransformValueLists::sizes(int minSize, int maxSize)
{
    Q_ASSERT(minSize >= 4);
    QList<double> values;
    qint64 v = minSize;
    while (v < maxSize) {
        // The quarter is rounded down, so an octave may hold five values: 33 gives 33, 41, 49, 57
        // and 65.
        const qint64 q = v / 4;
        for (qint64 x = v; x < 2 * v && x < maxSize; x += q)
            values << double(x);
        // The power of two above v's highest set bit.
        qint64 next = 1;
        // Stops strictly above v, so 32 leads to 64 and 48 also leads to 64; v therefore grows in
        // each round.
        while (next <= v)
            next *= 2;
        v = next;
    }
    // The loops stay below maxSize, so it is added here; it is the sole entry when minSize is not
    // below it.
    values << double(maxSize);
    // From 5 the first octave gives 5 to 9 and the next starts at 8, out of order and repeated.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

QList<double> TransformValueLists::zeroPaddings(int minZeroPadding, int maxZeroPadding)
{
    QList<double> values;
    // Gives an empty list when the minimum exceeds the maximum, which read() rules out.
    for (int r = minZeroPadding; r <= maxZeroPadding; ++r)
        values << double(r);
    return values;
}
