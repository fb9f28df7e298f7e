#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/ILayer.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/Matrix.h"
#include "pluginapi/MouseEvent.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"

#include <QDataStream>
#include <QMetaType>

Q_DECLARE_METATYPE(SamplingFormat)
Q_DECLARE_METATYPE(ChannelsMode)
Q_DECLARE_METATYPE(Range)
Q_DECLARE_METATYPE(Area)
Q_DECLARE_METATYPE(MouseEvent)
Q_DECLARE_METATYPE(Matrix)
Q_DECLARE_METATYPE(ILayer*)
Q_DECLARE_METATYPE(LayerPtr)

// Registers the shared value types with Qt under the names "SamplingFormat",
// "ChannelsMode", "Range", "Area", "MouseEvent", "Matrix", "ILayer*" and
// "LayerPtr" (with its stream operators), so they pass through queued
// connections and variants. Call once at start-up, before any object that
// passes them is created; calling it again does no harm.
void registerMetatypes();

// The stream form of a LayerPtr is an opaque quint64 serial that identifies
// the layer within this process only (0 for a null pointer); it never holds
// an address. The form exists so that Qt can encode list items holding a
// layer; nothing turns it back into a layer: reading consumes the serial and
// yields a null LayerPtr.
QDataStream& operator<<(QDataStream& stream, const LayerPtr& layer);
QDataStream& operator>>(QDataStream& stream, LayerPtr& layer);

// The serial the stream form writes for `layer`: the same for the same live
// layer, never reused for another layer in this process, 0 for null.
// Thread-safe.
quint64 layerSerial(const LayerPtr& layer);
