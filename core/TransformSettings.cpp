#include "core/TransformSettings.h"

#include "core/AppProperties.h"

#include <algorithm>

namespace {

// Heal runs its own transform at this zero padding, whatever the setting.
constexpr qint64 HealZeroPadding = 4;

} // namespace

int TransformSettings::maxLength()
{
    // Each factor is bounded first, so the product cannot overflow.
    const qint64 size = qBound<qint64>(1, appProperty("maxtransformsize", 32768).toLongLong(), HardMaxLength);
    const qint64 padding = qBound<qint64>(HealZeroPadding, appProperty("maxoverlap", 4).toLongLong(), HardMaxLength);
    return int(std::min<qint64>(size * padding, HardMaxLength));
}

bool TransformSettings::isSupported(int size, int zeroPadding)
{
    return size >= 1 && zeroPadding >= 1 && qint64(size) * zeroPadding <= maxLength();
}
