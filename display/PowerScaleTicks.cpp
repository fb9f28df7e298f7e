#include "display/PowerScaleTicks.h"

#include "core/Convert.h"
#include "display/RulerSupport.h"

#include <algorithm>
#include <cmath>

namespace {

// The 3 dB levels (factors of the square root of 2) reach this many steps
// below the range's largest magnitude: past 16-bit resolution.
constexpr int DecibelSteps = 40;

// Amplitudes to offer in decibels, most telling first.
QList<double> decibelCandidates(double low, double high)
{
    QList<double> levels;
    const double largest = std::max(std::fabs(low), std::fabs(high));
    // The highest 3 dB level not above the largest magnitude.
    const double first = std::floor(-2.0 * std::log2(largest));
    for (int k = 0; k < DecibelSteps; ++k)
        levels.append(std::pow(2.0, -(first + k) / 2.0));

    QList<double> candidates;
    const auto offer = [&](double value) {
        if (value >= low && value <= high)
            candidates.append(value);
    };
    int next = 0;
    // Up to the first level the range holds, then "-inf", then the rest.
    for (; next < levels.size() && candidates.isEmpty(); ++next) {
        offer(levels[next]);
        offer(-levels[next]);
    }
    offer(0.0);
    for (; next < levels.size(); ++next) {
        offer(levels[next]);
        offer(-levels[next]);
    }
    return candidates;
}

} // namespace

QList<PowerScaleTicks::Tick> PowerScaleTicks::compute(const Convert& convert, double low, double high, int height,
                                                      int labelHeight)
{
    QList<Tick> ticks;
    if (height <= 0 || labelHeight <= 0 || !std::isfinite(low) || !std::isfinite(high) || !(high > low))
        return ticks;
    const QList<double> candidates = convert.powerUnit() == Convert::PowerDecibel
                                         ? decibelCandidates(low, high)
                                         : convert.powerTicks({low, high}, height, labelHeight + LabelGap);
    const int lowestTop = std::max(0, height - labelHeight);
    for (const double value : candidates) {
        const int row = RulerSupport::truncatedPixel(height - (value - low) / (high - low) * height);
        if (row < 0 || row >= height)
            continue;
        const int top = std::clamp(row - labelHeight / 2, 0, lowestTop);
        const bool overlaps = std::any_of(ticks.cbegin(), ticks.cend(), [&](const Tick& other) {
            return top < other.labelTop + labelHeight + LabelGap && other.labelTop < top + labelHeight + LabelGap;
        });
        if (!overlaps)
            ticks.append({value, row, top, convert.powerText(value)});
    }
    std::sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.value < b.value; });
    return ticks;
}
