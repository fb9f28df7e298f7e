#include "panels/TransformValueLists.h"

#include "core/AppProperties.h"
#include "core/TransformSettings.h"

#include <QDebug>

#include <algorithm>

namespace {

qint64 intSetting(const char* name)
{
    return appProperty(name).toLongLong();
}

} // namespace

TransformValueLimits TransformValueLimits::read()
{
    TransformValueLimits limits;
    const qint64 longest = TransformSettings::maxLength();
    auto correct = [&limits](const QString& text) { limits.corrections << text; };

    qint64 minSize = intSetting("mintransformsize");
    qint64 maxSize = intSetting("maxtransformsize");
    if (minSize < 4) {
        correct(QStringLiteral("mintransformsize %1 is below 4: 4 is used").arg(minSize));
        minSize = 4;
    }
    if (minSize > longest) {
        correct(QStringLiteral("mintransformsize %1 exceeds the longest transform: %2 is used").arg(minSize).arg(longest));
        minSize = longest;
    }
    if (maxSize > longest) {
        correct(QStringLiteral("maxtransformsize %1 exceeds the longest transform: %2 is used").arg(maxSize).arg(longest));
        maxSize = longest;
    }
    if (maxSize < minSize) {
        correct(QStringLiteral("maxtransformsize %1 is below mintransformsize: %2 is used").arg(maxSize).arg(minSize));
        maxSize = minSize;
    }

    // The largest padding whose transform still fits with the largest size.
    const qint64 longestPadding = std::max<qint64>(1, longest / maxSize);
    qint64 minPadding = intSetting("minoverlap");
    qint64 maxPadding = intSetting("maxoverlap");
    if (minPadding < 1) {
        correct(QStringLiteral("minoverlap %1 is below 1: 1 is used").arg(minPadding));
        minPadding = 1;
    }
    if (minPadding > longestPadding) {
        correct(QStringLiteral("minoverlap %1 exceeds the longest transform: %2 is used").arg(minPadding).arg(longestPadding));
        minPadding = longestPadding;
    }
    if (maxPadding > longestPadding) {
        correct(QStringLiteral("maxoverlap %1 exceeds the longest transform: %2 is used").arg(maxPadding).arg(longestPadding));
        maxPadding = longestPadding;
    }
    if (maxPadding < minPadding) {
        correct(QStringLiteral("maxoverlap %1 is below minoverlap: %2 is used").arg(maxPadding).arg(minPadding));
        maxPadding = minPadding;
    }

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
        const qint64 q = v / 4;
        for (qint64 x = v; x < 2 * v && x < maxSize; x += q)
            values << double(x);
        // The power of two above v's highest set bit.
        qint64 next = 1;
        while (next <= v)
            next *= 2;
        v = next;
    }
    values << double(maxSize);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

QList<double> TransformValueLists::zeroPaddings(int minZeroPadding, int maxZeroPadding)
{
    QList<double> values;
    for (int r = minZeroPadding; r <= maxZeroPadding; ++r)
        values << double(r);
    return values;
}
