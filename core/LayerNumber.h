#pragma once

#include "pluginapi/LayerPtr.h"

#include <QString>
#include <Qt>
#include <QtGlobal>

// The number of the next layer or group named `prefix` followed by a number:
// one more than the largest n among the layers and groups at any depth below
// `project` whose name begins with `prefix` (compared with `prefixCase`) and
// whose rest is a decimal integer n (blanks around it allowed); 1 when none
// is. A name whose rest is not an integer, or holds a negative one, counts
// as 0; a number at the 64-bit limit gives that limit again, so the count
// never overflows (names come from project files). A null `project` gives 1.
qint64 nextLayerNumber(const LayerPtr& project, const QString& prefix, Qt::CaseSensitivity prefixCase);

// The same for names "Layer " followed by a number.
qint64 nextLayerNumber(const LayerPtr& project, Qt::CaseSensitivity prefixCase);
