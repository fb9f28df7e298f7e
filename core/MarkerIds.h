#pragma once

#include "pluginapi/Marker.h"

#include <QList>

// The id of a new time marker or region: one more than the largest id in
// use, counting from 0 (so an empty list, or one of negative ids only, gives
// 1). Ids come from project and marker files, so the largest may already be
// the largest int; then the smallest positive id not in use keeps the new
// one unique instead of overflowing.
int nextMarkerId(const QList<int>& ids);
int nextMarkerId(const MarkerList& markers);
