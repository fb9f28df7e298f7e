#include "display/PowerScaleTicks.h"

#include "core/Convert.h"
#include "display/RulerSupport.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The 3 dB levels (factors of the square root of 2) reach this many steps
// below the range's largest magnitude: past 16-bit resolution.
constexpr int DecibelSteps = 40;

// Values that are placed together or not at all: a value with its negative,
// when the range holds both, so that the two halves mirror each other.
using Group = QList<double>;

Group membersInRange(double magnitude, double low, double high)
{
    Group group;
    for (const double value : {magnitude, -magnitude}) {
        if (value >= low && value <= high)
            group.append(value);
    }
    return group;
}

// The groups to offer in decibels, most telling first.
QList<Group> decibelGroups(double low, double high)
{
    QList<double> levels;
    const double largest = std::max(std::fabs(low), std::fabs(high));
    // The highest 3 dB level not above the largest magnitude.
    const double first = std::floor(-2.0 * std::log2(largest));
    for (int k = 0; k < DecibelSteps; ++k)
        levels.append(std::pow(2.0, -(first + k) / 2.0));

    QList<Group> groups;
    const auto offer = [&](const Group& group) {
        if (!group.isEmpty())
            groups.append(group);
    };
    int next = 0;
    // Up to the first level the range holds, then "-inf", then the rest.
    for (; next < levels.size() && groups.isEmpty(); ++next)
        offer(membersInRange(levels[next], low, high));
    if (low <= 0.0 && high >= 0.0)
        groups.append({0.0});
    for (; next < levels.size(); ++next)
        offer(membersInRange(levels[next], low, high));
    return groups;
}

// The linear ticks, each negative one joined to its positive counterpart
// when the list holds both (the multiples of a step are exact negatives of
// each other), offered as in decibels: the outermost first, then 0, then the
// rest from the outside in.
QList<Group> pairedGroups(const QList<double>& values)
{
    QList<Group> groups;
    for (const double value : values) {
        const bool mirrored = value != 0.0 && values.contains(-value);
        if (mirrored && value < 0.0)
            continue;
        groups.append(mirrored ? Group{value, -value} : Group{value});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return std::fabs(a.first()) > std::fabs(b.first());
    });
    if (groups.size() > 1 && groups.last() == Group{0.0})
        groups.move(groups.size() - 1, 1);
    return groups;
}

// 0 below the middle, 1 at it, 2 above it.
int halfOf(double value)
{
    return value < 0.0 ? 0 : value > 0.0 ? 2 : 1;
}

} // namespace

QList<PowerScaleTicks::Tick> PowerScaleTicks::compute(const Convert& convert, double low, double high, int height,
                                                      int labelHeight)
{
    QList<Tick> ticks;
    if (height <= 0 || labelHeight <= 0 || !std::isfinite(low) || !std::isfinite(high) || !(high > low))
        return ticks;
    const QList<Group> groups =
        convert.powerUnit() == Convert::PowerDecibel
            ? decibelGroups(low, high)
            : pairedGroups(convert.powerTicks({low, high}, height, labelHeight + LabelGap));
    const int lowestTop = std::max(0, height - labelHeight);
    std::array<QSet<QString>, 3> textsByHalf;

    const auto hasRoom = [&](const Tick& tick, const QList<Tick>& others) {
        return std::none_of(others.cbegin(), others.cend(), [&](const Tick& other) {
            return tick.labelTop < other.labelTop + labelHeight + LabelGap
                && other.labelTop < tick.labelTop + labelHeight + LabelGap;
        });
    };
    const auto isNewText = [&](const Tick& tick) {
        const int half = halfOf(tick.value);
        return !textsByHalf[size_t(half)].contains(tick.text) && !textsByHalf[1].contains(tick.text)
            && (half != 1 || (!textsByHalf[0].contains(tick.text) && !textsByHalf[2].contains(tick.text)));
    };

    for (const Group& group : groups) {
        QList<Tick> members;
        for (const double value : group) {
            // The bottom edge (height) is the end of the last row.
            const int row = std::min(RulerSupport::truncatedPixel(height - (value - low) / (high - low) * height),
                                     height - 1);
            Tick tick{value, row, std::clamp(row - labelHeight / 2, 0, lowestTop), convert.powerText(value)};
            if (row < 0 || !hasRoom(tick, ticks) || !hasRoom(tick, members) || !isNewText(tick)) {
                members.clear();
                break;
            }
            members.append(tick);
        }
        for (const Tick& tick : qAsConst(members)) {
            textsByHalf[size_t(halfOf(tick.value))].insert(tick.text);
            ticks.append(tick);
        }
    }
    std::sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.value < b.value; });
    return ticks;
}
