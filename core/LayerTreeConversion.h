#pragma once

#include "pluginapi/LayerPtr.h"
#include "pluginapi/Matrix.h"
#include "pluginapi/SamplingFormat.h"

#include <QList>

class QProgressDialog;

// Converts whole layer trees to another format all or nothing: the new
// sample file of every plain layer below `trees` is made before any layer
// is converted, so a full disk leaves every layer as it was and answers
// false. `progress`, when given, advances as ILayer::convertFormat says.
// GUI thread only (the progress dialog runs the event loop).
bool convertLayerTrees(const QList<LayerPtr>& trees, const SamplingFormat& format, const Matrix& remix,
                       QProgressDialog* progress);
