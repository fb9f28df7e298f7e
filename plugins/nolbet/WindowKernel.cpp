#include "plugins/nolbet/WindowKernel.h"

#include "pluginapi/WindowTableLayout.h"

#include <cmath>

float windowKernel(const WindowTableLayout& table, float v)
{
    const int n = table.size;
    const float e = table.scale;
    const float distance = std::fabs(v);
    if (!(distance < e))
        return v == e ? table[n - 1] : 0.0f;
    if (v < 0.0f && !table.flag)
        return 0.0f;
    const float x = float(n - 1) * distance / e;
    float whole = 0.0f;
    const float r = std::modf(x, &whole);
    const int i = int(whole);
    // A distance just below e can round up to the table's last point, which
    // has no right neighbour.
    if (i + 1 >= n)
        return table[n - 1];
    return (1.0f - r) * table[i] + r * table[i + 1];
}

bool usableKernelTable(const WindowTableLayout* table)
{
    return table && table->size > 0 && table->data && std::isfinite(table->scale) && table->scale > 0.0f;
}
