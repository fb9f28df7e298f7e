#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "core/EventId.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/MouseEvent.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"
#include "pluginapi/SpectralMarker.h"
#include "pluginapi/ToolTransform.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <type_traits>

// The bus only names these payloads; their senders and receivers see them whole.
class HistoryEntry;
class IToolPlugin;
class LayerRoot;
class QCursor;
class QPainterPath;
class QVector2D;
class Transform;

using HistoryList = QList<HistoryEntry>;

// The listener base of the event bus, the one channel through which views,
// panels and managers announce changes of model state to each other.
//
// A listener registers under a name when its IEvent base is constructed and
// unregisters when it is destroyed; listeners are called in registration
// order. A post made outside any delivery is delivered at once, handing every
// listener the sender's own object. A post made during a delivery (from a
// handler, or anything a handler calls) is copied with the payload type's copy
// constructor and delivered after the current event has reached every
// listener, first in, first out. A listener registered during a delivery
// receives the event being delivered; one unregistered during it is not
// called, and no other listener is skipped or called twice.
//
// A payload lives only for its delivery: a handler copies what it keeps.
// GUI thread only; nothing here is locked.
//
// The destructor is not virtual and is protected: listeners are never
// destroyed through an IEvent pointer. A class deriving from a Qt class and
// IEvent puts the Qt base first.
class IEvent
{
public:
    explicit IEvent(const QString& name);
    IEvent(const IEvent&) = delete;
    IEvent& operator=(const IEvent&) = delete;

    // Posts `id` with `payload` to every registered listener except `except`
    // (usually the sender, so it does not hear its own change; null reaches
    // everyone). `sender` may be null when the poster is no listener.
    //
    // T must be the id's payload type, scalars included: an int posted on a
    // float id, or a qint64 on the tool plug-in id, is refused like any other
    // payload of a type the id does not carry (logged as a warning), since its
    // handlers would read it as another type. Enumerations of 4 bytes travel as
    // ints. An id outside 0..59 reaches nobody.
    template <typename T>
    static void send(IEvent* sender, int id, const T& payload, IEvent* except);

    // Id to name, for debugging output; 56 entries (31, 39, 40 and 42 have none).
    static const QHash<int, QString>& eventNames();
    // The name a listener registered under; kept after it unregisters.
    static QString listenerName(const IEvent* listener);

    // The handlers, in this order. Each default body does nothing. A handler
    // serving several ids tells them apart by `id`.
    virtual void onSamplingFormatChange(int id, const SamplingFormat& format);           // 0
    virtual void onChannelsModeChange(int id, const ChannelsMode& mode);                 // 1
    virtual void onTransformChange(int id, const Transform& transform);                  // 2
    virtual void onTimeUnitChange(int id, const int& unit);                              // 3
    virtual void onPowerUnitChange(int id, const int& unit);                             // 4
    virtual void onFreqUnitChange(int id, const int& unit);                              // 5
    virtual void onFreqScaleChange(int id, const int& scale);                            // 6
    virtual void onFilteringChange(int id, const int& filtering);                        // 7
    virtual void onLayerContentChange(int id, const LayerRange& range);                  // 12
    virtual void onLayerChange(int id, const LayerPtr& layer);                           // 9, 10, 11
    virtual void onLayerRootChange(int id, const LayerRoot& root);                       // 8
    virtual void onMetaDataListChange(int id, const MetaData& metaData);                 // 13
    virtual void onMarkerListChange(int id, const MarkerList& markers);                  // 14
    virtual void onSpectralMarkerListChange(int id, const SpectralMarkerList& markers);  // 15
    virtual void onHistoryActivate(int id, const int& row);                              // 18
    virtual void onHistoryListChange(int id, const HistoryList& history);                // 17
    virtual void onHistoryRecord(int id, const HistoryEntry& entry);                     // 16
    virtual void onDisplayEnable(int id, const bool& enabled);                           // 19 to 25
    virtual void onDisplayValueChange(int id, const float& value);                       // 26 to 30, 32
    virtual void onDisplayColormapChange(int id, const int& colormap);                   // 31
    virtual void onDisplayAreaChange(int id, const Area& area);                          // 33
    virtual void onDisplayPowerChange(int id, const FRange& power);                      // 34
    virtual void onDisplayDisplacementChange(int id, const QVector2D& displacement);     // 35
    virtual void onMousePositionChange(int id, const MouseEvent& event);                 // 36
    virtual void onMouseCursorChange(int id, const QCursor& cursor);                     // 37
    virtual void onMouseDrawingChange(int id, const QPainterPath& path);                 // 38
    virtual void onControlPointHoverChange(int id, const int& index);                    // 40
    virtual void onControlPointListChange(int id, const ControlPointList& points);       // 39
    virtual void onTransportPositionChange(int id, const qint64& position);              // 41, 42
    virtual void onTransportVolumedBChange(int id, const float& volumeDb);               // 43
    virtual void onTransportEnable(int id, const bool& enabled);                         // 44, 45, 46
    virtual void onTransportScrollActivate(int id, const int& unused);                   // 47, 48, 49
    virtual void onToolTransformChange(int id, const ToolTransform& transform);          // 58, 59
    virtual void onToolActivate(int id, const int& unused);                              // 51 to 57
    virtual void onToolPluginActivate(int id, IToolPlugin* const& plugin);               // 50

    // The payload classes the ids are checked against; one per send instance.
    enum class PayloadKind : quint8 {
        SamplingFormat, ChannelsMode, Transform, Int, Float, Bool, Int64, ToolPlugin, LayerRange, LayerPtr,
        LayerRoot, MetaData, MarkerList, SpectralMarkerList, HistoryEntry, HistoryList, Area, FRange,
        Vector2D, MouseEvent, Cursor, PainterPath, ControlPointList, ToolTransform,
    };
    template <typename T, typename Enable = void>
    struct PayloadOf; // left undefined for a type that no id carries: send() does not compile

protected:
    ~IEvent();

private:
    using Copier = const void* (*)(const void*);
    using Deleter = void (*)(const void*);

    template <typename T>
    static const void* copyPayload(const void* payload) { return new T(*static_cast<const T*>(payload)); }
    template <typename T>
    static void deletePayload(const void* payload) { delete static_cast<const T*>(payload); }

    static void post(IEvent* sender, int id, PayloadKind kind, const void* payload, IEvent* except,
                     Copier copy, Deleter destroy);
    static void dispatch(IEvent* sender, int id, const void* payload, IEvent* except);
};

template <IEvent::PayloadKind K>
struct IEventPayloadKind { static constexpr IEvent::PayloadKind kind = K; };

#define KORVANE_EVENT_PAYLOAD(Type, Kind) \
    template <> struct IEvent::PayloadOf<Type> : IEventPayloadKind<IEvent::PayloadKind::Kind> {};
KORVANE_EVENT_PAYLOAD(SamplingFormat, SamplingFormat)
KORVANE_EVENT_PAYLOAD(ChannelsMode, ChannelsMode)
KORVANE_EVENT_PAYLOAD(Transform, Transform)
KORVANE_EVENT_PAYLOAD(int, Int)
KORVANE_EVENT_PAYLOAD(float, Float)
KORVANE_EVENT_PAYLOAD(bool, Bool)
KORVANE_EVENT_PAYLOAD(qint64, Int64)
KORVANE_EVENT_PAYLOAD(IToolPlugin*, ToolPlugin)
KORVANE_EVENT_PAYLOAD(LayerRange, LayerRange)
KORVANE_EVENT_PAYLOAD(LayerPtr, LayerPtr)
KORVANE_EVENT_PAYLOAD(LayerRoot, LayerRoot)
KORVANE_EVENT_PAYLOAD(MetaData, MetaData)
KORVANE_EVENT_PAYLOAD(MarkerList, MarkerList)
KORVANE_EVENT_PAYLOAD(SpectralMarkerList, SpectralMarkerList)
KORVANE_EVENT_PAYLOAD(HistoryEntry, HistoryEntry)
KORVANE_EVENT_PAYLOAD(HistoryList, HistoryList)
KORVANE_EVENT_PAYLOAD(Area, Area)
KORVANE_EVENT_PAYLOAD(FRange, FRange)
KORVANE_EVENT_PAYLOAD(QVector2D, Vector2D)
KORVANE_EVENT_PAYLOAD(MouseEvent, MouseEvent)
KORVANE_EVENT_PAYLOAD(QCursor, Cursor)
KORVANE_EVENT_PAYLOAD(QPainterPath, PainterPath)
KORVANE_EVENT_PAYLOAD(ControlPointList, ControlPointList)
KORVANE_EVENT_PAYLOAD(ToolTransform, ToolTransform)
#undef KORVANE_EVENT_PAYLOAD

// Enumerations of 4 bytes (the unit and scale enumerations) travel as ints.
template <typename T>
struct IEvent::PayloadOf<T, std::enable_if_t<std::is_enum<T>::value && sizeof(T) == 4>>
    : IEventPayloadKind<IEvent::PayloadKind::Int> {};

template <typename T>
void IEvent::send(IEvent* sender, int id, const T& payload, IEvent* except)
{
    post(sender, id, PayloadOf<T>::kind, &payload, except, &copyPayload<T>, &deletePayload<T>);
}
