#pragma once

#include "pluginapi/LayerPtr.h"

#include <Qt>
#include <QtGlobal>

// The number of the next layer named "Layer n": one more than the largest n
// among the layers and groups at any depth below `project` whose name is
// "Layer " followed by a decimal integer (blanks around the number allowed);
// 1 when none is. The "Layer " prefix is compared with `prefixCase`. A name
// whose rest is not an integer, or holds a negative one, counts as 0; a
// number at the 64-bit limit gives that limit again, so the count never
// overflows (names come from project files). A null `project` gives 1.
qint64 nextLayerNumber(const LayerPtr& project, Qt::CaseSensitivity prefixCase);
