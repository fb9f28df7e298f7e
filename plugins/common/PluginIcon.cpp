/*
 * Passes an icon request on to makeIcon(), raising negative sizes to 0 before they turn unsigned.
 */
#include "plugins/common/PluginIcon.h"

#include "widgets/IconBuilder.h"

#include <algorithm>

void makePluginIcon(QIcon& icon, const QString& path, int width, int height, bool tint, QIcon::State state)
{
    makeIcon(icon, path, unsigned(std::max(width, 0)), unsigned(std::max(height, 0)), tint, state);
}
