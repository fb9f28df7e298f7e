#include "display/TimeLineLabels.h"

#include <algorithm>

int TimeLineLabels::tickDistance(int labelWidth)
{
    return std::max(70, labelWidth + (labelWidth + 1) / 2 + Gap + 1);
}

QList<TimeLineLabels::Label> TimeLineLabels::place(const QList<int>& ticks, int labelWidth, int rightEdge)
{
    QList<Label> labels;
    for (int index = 0; index < ticks.size(); ++index) {
        const int x = ticks[index];
        if (x > rightEdge)
            continue;
        // Inside the right end first: a ruler narrower than one label keeps
        // the label's start in view.
        const int left = std::max(0, std::min(x - labelWidth / 2, rightEdge - labelWidth));
        labels.append({index, x, left});
    }
    return labels;
}

int TimeLineLabels::unitLeft(const QList<QPair<int, int>>& flags, int width, int unitWidth)
{
    int left = width - unitWidth;
    // Each pass moves the unit left of a flag it met; flags are finitely
    // many and the unit only moves left.
    for (bool moved = true; moved && left > 0;) {
        moved = false;
        for (const auto& flag : flags) {
            if (flag.first < left + unitWidth && flag.second >= left) {
                left = flag.first - unitWidth;
                moved = true;
            }
        }
    }
    return std::max(0, left);
}
