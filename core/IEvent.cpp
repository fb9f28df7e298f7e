#include "core/IEvent.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcEventBus, "korvane.eventbus", QtInfoMsg)

namespace {

using Kind = IEvent::PayloadKind;

struct PayloadDeleter
{
    void (*destroy)(const void*) = nullptr;
    void operator()(const void* payload) const { destroy(payload); }
};
using OwnedPayload = std::unique_ptr<const void, PayloadDeleter>;

struct PendingEvent
{
    IEvent* sender;
    int id;
    OwnedPayload payload;
    IEvent* except;
};

struct BusState
{
    std::vector<IEvent*> listeners;   // registration order
    std::vector<PendingEvent> pending; // entries before `head` are delivered
    size_t head = 0;
    QHash<const IEvent*, QString> listenerNames;
    int index = 0;            // position of the listener being called
    bool delivering = false;
    IEvent* except = nullptr; // of the event being delivered
};

// Constructed on first use, so a listener that is itself a static object
// finds the bus ready and outlives it in neither direction.
BusState& bus()
{
    static BusState state;
    return state;
}

Kind kindOfId(int id)
{
    static const Kind kinds[EventCount] = {
        Kind::SamplingFormat, Kind::ChannelsMode, Kind::Transform,
        Kind::FourBytes, Kind::FourBytes, Kind::FourBytes, Kind::FourBytes, Kind::FourBytes, // 3-7
        Kind::LayerRoot, Kind::LayerPtr, Kind::LayerPtr, Kind::LayerPtr, Kind::LayerRange,      // 8-12
        Kind::MetaData, Kind::MarkerList, Kind::SpectralMarkerList, Kind::HistoryEntry,         // 13-16
        Kind::HistoryList, Kind::FourBytes,                                                     // 17-18
        Kind::Bool, Kind::Bool, Kind::Bool, Kind::Bool, Kind::Bool, Kind::Bool, Kind::Bool,     // 19-25
        Kind::FourBytes, Kind::FourBytes, Kind::FourBytes, Kind::FourBytes, Kind::FourBytes,    // 26-30
        Kind::FourBytes, Kind::FourBytes, Kind::Area, Kind::FRange, Kind::Vector2D,             // 31-35
        Kind::MouseEvent, Kind::Cursor, Kind::PainterPath, Kind::ControlPointList,              // 36-39
        Kind::FourBytes, Kind::EightBytes, Kind::EightBytes, Kind::FourBytes,                   // 40-43
        Kind::Bool, Kind::Bool, Kind::Bool, Kind::FourBytes, Kind::FourBytes, Kind::FourBytes,  // 44-49
        Kind::EightBytes,                                                                       // 50
        Kind::FourBytes, Kind::FourBytes, Kind::FourBytes, Kind::FourBytes, Kind::FourBytes,    // 51-55
        Kind::FourBytes, Kind::FourBytes, Kind::ToolTransform, Kind::ToolTransform,             // 56-59
    };
    return kinds[id];
}

// Scalars are read by their bytes, so a float id posted with an int (or the
// reverse) hands over the same bits without reading one type as another.
template <typename T>
T scalarAt(const void* payload)
{
    T value;
    std::memcpy(&value, payload, sizeof value);
    return value;
}

template <typename T>
const T& payloadAt(const void* payload)
{
    return *static_cast<const T*>(payload);
}

// The list's length is read on every pass, so listeners registered during the
// delivery are reached; unregistering moves `index` back over removed ones.
template <typename Call>
void deliverToAll(BusState& state, Call call)
{
    for (state.index = 0; state.index < int(state.listeners.size()); ++state.index) {
        IEvent* listener = state.listeners[size_t(state.index)];
        if (listener != state.except)
            call(listener);
    }
}

// Restores the bus when a drain ends, also when a handler throws (nothing
// should, but the queue must not be left claiming a delivery is running).
struct DrainScope
{
    BusState& state;
    int savedIndex;
    IEvent* savedExcept;

    ~DrainScope()
    {
        state.pending.clear();
        state.head = 0;
        state.delivering = false;
        state.index = savedIndex;
        state.except = savedExcept;
    }
};

} // namespace

IEvent::IEvent(const QString& name)
{
    BusState& state = bus();
    state.listeners.push_back(this);
    state.listenerNames.insert(this, name);
}

IEvent::~IEvent()
{
    BusState& state = bus();
    const auto found = std::find(state.listeners.begin(), state.listeners.end(), this);
    if (found == state.listeners.end())
        return;
    const int position = int(found - state.listeners.begin());
    if (state.delivering && state.index >= position)
        --state.index;
    state.listeners.erase(found);

    // A later listener may be built at this address; it must not inherit
    // this one's exclusion from events already on their way.
    if (state.except == this)
        state.except = nullptr;
    for (size_t i = state.head; i < state.pending.size(); ++i) {
        PendingEvent& event = state.pending[i];
        if (event.except == this)
            event.except = nullptr;
        if (event.sender == this)
            event.sender = nullptr;
    }
}

const QHash<int, QString>& IEvent::eventNames()
{
    static const QHash<int, QString> names = {
        {SamplingFormatChange, QStringLiteral("SamplingFormatChange")},
        {ChannelsModeChange, QStringLiteral("ChannelsModeChange")},
        {TransformChange, QStringLiteral("TransformChange")},
        {TimeUnitChange, QStringLiteral("TimeUnitChange")},
        {PowerUnitChange, QStringLiteral("PowerUnitChange")},
        {FreqUnitChange, QStringLiteral("FreqUnitChange")},
        {FreqScaleChange, QStringLiteral("FreqScaleChange")},
        {FilteringChange, QStringLiteral("FilteringChange")},
        {LayerRootChange, QStringLiteral("LayerRootChange")},
        {LayerActivate, QStringLiteral("LayerActivate")},
        {LayerInternalSettingChange, QStringLiteral("LayerInternalSettingChange")},
        {LayerExternalSettingChange, QStringLiteral("LayerExternalSettingChange")},
        {LayerContentChange, QStringLiteral("LayerContentChange")},
        {MetaDataListChange, QStringLiteral("MetaDataListChange")},
        {MarkerListChange, QStringLiteral("MarkerListChange")},
        {SpectralMarkerListChange, QStringLiteral("SpectralMarkerListChange")},
        {HistoryRecord, QStringLiteral("HistoryRecord")},
        {HistoryListChange, QStringLiteral("HistoryListChange")},
        {HistoryActivate, QStringLiteral("HistoryActivate")},
        {DisplayGridEnable, QStringLiteral("DisplayGridEnable")},
        {DisplayMarkersEnable, QStringLiteral("DisplayMarkersEnable")},
        {DisplaySpectralMarkersEnable, QStringLiteral("DisplaySpectralMarkersEnable")},
        {DisplayLockBottomTo0Enable, QStringLiteral("DisplayLockBottomTo0Enable")},
        {DisplayLockCenterTo0Enable, QStringLiteral("DisplayLockCenterTo0Enable")},
        {DisplaySnapEnable, QStringLiteral("DisplaySnapEnable")},
        {DisplayCompositeEnable, QStringLiteral("DisplayCompositeEnable")},
        {DisplayLowdBChange, QStringLiteral("DisplayLowdBChange")},
        {DisplayHighdBChange, QStringLiteral("DisplayHighdBChange")},
        {DisplayGammaChange, QStringLiteral("DisplayGammaChange")},
        {DisplayTimeSharpenChange, QStringLiteral("displayTimeSharpenChange")},
        {DisplayFreqSharpenChange, QStringLiteral("DisplayFreqSharpenChange")},
        {DisplaySplitterRatioChange, QStringLiteral("DisplaySplitterRatioChange")},
        {DisplayAreaChange, QStringLiteral("DisplayAreaChange")},
        {DisplayPowerChange, QStringLiteral("DisplayPowerChange")},
        {DisplayDisplacementChange, QStringLiteral("DisplayDisplacementChange")},
        {MousePositionChange, QStringLiteral("MousePositionChange")},
        {MouseCursorChange, QStringLiteral("MouseCursorChange")},
        {MouseDrawingChange, QStringLiteral("MouseDrawingChange")},
        {TransportPositionChange, QStringLiteral("TransportPositionChange")},
        {TransportVolumedBChange, QStringLiteral("TransportVolumedBChange")},
        {TransportLoopEnable, QStringLiteral("TransportLoopEnable")},
        {TransportReturnOnStop, QStringLiteral("TransportReturnOnStop")},
        {TransportScrubbingEnable, QStringLiteral("TransportScrubbingEnable")},
        {TransportNoScrollActivate, QStringLiteral("TransportNoScrollActivate")},
        {TransportPageScrollActivate, QStringLiteral("TransportPageScrollActivate")},
        {TransportContinuousScrollActivate, QStringLiteral("TransportContinuousScrollActivate")},
        {ToolPluginActivate, QStringLiteral("ToolPluginActivate")},
        {ToolNoneActivate, QStringLiteral("ToolNoneActivate")},
        {ToolTimeCursorActivate, QStringLiteral("ToolTimeCursorActivate")},
        {ToolPanActivate, QStringLiteral("ToolPanActivate")},
        {ToolZoomActivate, QStringLiteral("ToolZoomActivate")},
        {ToolDisplaceActivate, QStringLiteral("ToolDisplaceActivate")},
        {ToolMoveActivate, QStringLiteral("ToolMoveActivate")},
        {ToolScaleActivate, QStringLiteral("ToolScaleActivate")},
        {ToolTransformChange, QStringLiteral("ToolTransformChange")},
        {ToolTransformDone, QStringLiteral("ToolTransformDone")},
    };
    return names;
}

QString IEvent::listenerName(const IEvent* listener)
{
    return bus().listenerNames.value(listener);
}

void IEvent::post(IEvent* sender, int id, PayloadKind kind, const void* payload, IEvent* except, Copier copy,
                  Deleter destroy)
{
    if (id < 0 || id >= EventCount)
        return;
    if (kind != kindOfId(id)) {
        // Reading the payload as the id's type would read outside the object.
        qCWarning(lcEventBus) << "dropped event" << id << "posted with a payload of another type";
        return;
    }

    BusState& state = bus();
    if (state.delivering) {
        state.pending.push_back({sender, id, OwnedPayload(copy(payload), PayloadDeleter{destroy}), except});
        return;
    }

    state.delivering = true;
    DrainScope scope{state, state.index, state.except};
    dispatch(sender, id, payload, except);
    while (state.head < state.pending.size()) {
        // Handlers may append to `pending` (and move it), so take the entry out first.
        PendingEvent& next = state.pending[state.head];
        IEvent* const nextSender = next.sender;
        const int nextId = next.id;
        IEvent* const nextExcept = next.except;
        const OwnedPayload nextPayload = std::move(next.payload);
        ++state.head;
        dispatch(nextSender, nextId, nextPayload.get(), nextExcept);
    }
}

void IEvent::dispatch(IEvent* sender, int id, const void* payload, IEvent* except)
{
    BusState& state = bus();
    state.except = except;
    qCDebug(lcEventBus).noquote() << eventNames().value(id, QString::number(id)) << "from"
                                  << (sender ? listenerName(sender) : QStringLiteral("(none)"));

    switch (id) {
    case SamplingFormatChange: {
        const auto& value = payloadAt<SamplingFormat>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onSamplingFormatChange(id, value); });
        break;
    }
    case ChannelsModeChange: {
        const auto& value = payloadAt<ChannelsMode>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onChannelsModeChange(id, value); });
        break;
    }
    case TransformChange: {
        const auto& value = payloadAt<Transform>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onTransformChange(id, value); });
        break;
    }
    case TimeUnitChange: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onTimeUnitChange(id, value); });
        break;
    }
    case PowerUnitChange: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onPowerUnitChange(id, value); });
        break;
    }
    case FreqUnitChange: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onFreqUnitChange(id, value); });
        break;
    }
    case FreqScaleChange: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onFreqScaleChange(id, value); });
        break;
    }
    case FilteringChange: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onFilteringChange(id, value); });
        break;
    }
    case LayerRootChange: {
        const auto& value = payloadAt<LayerRoot>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onLayerRootChange(id, value); });
        break;
    }
    case LayerActivate:
    case LayerInternalSettingChange:
    case LayerExternalSettingChange: {
        const auto& value = payloadAt<LayerPtr>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onLayerChange(id, value); });
        break;
    }
    case LayerContentChange: {
        const auto& value = payloadAt<LayerRange>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onLayerContentChange(id, value); });
        break;
    }
    case MetaDataListChange: {
        const auto& value = payloadAt<MetaData>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onMetaDataListChange(id, value); });
        break;
    }
    case MarkerListChange: {
        const auto& value = payloadAt<MarkerList>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onMarkerListChange(id, value); });
        break;
    }
    case SpectralMarkerListChange: {
        const auto& value = payloadAt<SpectralMarkerList>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onSpectralMarkerListChange(id, value); });
        break;
    }
    case HistoryRecord: {
        const auto& value = payloadAt<HistoryEntry>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onHistoryRecord(id, value); });
        break;
    }
    case HistoryListChange: {
        const auto& value = payloadAt<HistoryList>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onHistoryListChange(id, value); });
        break;
    }
    case HistoryActivate: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onHistoryActivate(id, value); });
        break;
    }
    case DisplayGridEnable:
    case DisplayMarkersEnable:
    case DisplaySpectralMarkersEnable:
    case DisplayLockBottomTo0Enable:
    case DisplayLockCenterTo0Enable:
    case DisplaySnapEnable:
    case DisplayCompositeEnable: {
        const bool value = scalarAt<bool>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onDisplayEnable(id, value); });
        break;
    }
    case DisplayLowdBChange:
    case DisplayHighdBChange:
    case DisplayGammaChange:
    case DisplayTimeSharpenChange:
    case DisplayFreqSharpenChange:
    case DisplaySplitterRatioChange: {
        const float value = scalarAt<float>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onDisplayValueChange(id, value); });
        break;
    }
    case DisplayColormapChange: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onDisplayColormapChange(id, value); });
        break;
    }
    case DisplayAreaChange: {
        const auto& value = payloadAt<Area>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onDisplayAreaChange(id, value); });
        break;
    }
    case DisplayPowerChange: {
        const auto& value = payloadAt<FRange>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onDisplayPowerChange(id, value); });
        break;
    }
    case DisplayDisplacementChange: {
        const auto& value = payloadAt<QVector2D>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onDisplayDisplacementChange(id, value); });
        break;
    }
    case MousePositionChange: {
        const auto& value = payloadAt<MouseEvent>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onMousePositionChange(id, value); });
        break;
    }
    case MouseCursorChange: {
        const auto& value = payloadAt<QCursor>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onMouseCursorChange(id, value); });
        break;
    }
    case MouseDrawingChange: {
        const auto& value = payloadAt<QPainterPath>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onMouseDrawingChange(id, value); });
        break;
    }
    case ControlPointListChange: {
        const auto& value = payloadAt<ControlPointList>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onControlPointListChange(id, value); });
        break;
    }
    case ControlPointHoverChange: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onControlPointHoverChange(id, value); });
        break;
    }
    case TransportPositionChange:
    case TransportScrubPositionChange: {
        const qint64 value = scalarAt<qint64>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onTransportPositionChange(id, value); });
        break;
    }
    case TransportVolumedBChange: {
        const float value = scalarAt<float>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onTransportVolumedBChange(id, value); });
        break;
    }
    case TransportLoopEnable:
    case TransportReturnOnStop:
    case TransportScrubbingEnable: {
        const bool value = scalarAt<bool>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onTransportEnable(id, value); });
        break;
    }
    case TransportNoScrollActivate:
    case TransportPageScrollActivate:
    case TransportContinuousScrollActivate: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onTransportScrollActivate(id, value); });
        break;
    }
    case ToolPluginActivate: {
        IToolPlugin* const value = scalarAt<IToolPlugin*>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onToolPluginActivate(id, value); });
        break;
    }
    case ToolNoneActivate:
    case ToolTimeCursorActivate:
    case ToolPanActivate:
    case ToolZoomActivate:
    case ToolDisplaceActivate:
    case ToolMoveActivate:
    case ToolScaleActivate: {
        const int value = scalarAt<int>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onToolActivate(id, value); });
        break;
    }
    case ToolTransformChange:
    case ToolTransformDone: {
        const auto& value = payloadAt<ToolTransform>(payload);
        deliverToAll(state, [&](IEvent* l) { l->onToolTransformChange(id, value); });
        break;
    }
    default:
        break;
    }
}

void IEvent::onSamplingFormatChange(int, const SamplingFormat&) {}
void IEvent::onChannelsModeChange(int, const ChannelsMode&) {}
void IEvent::onTransformChange(int, const Transform&) {}
void IEvent::onTimeUnitChange(int, const int&) {}
void IEvent::onPowerUnitChange(int, const int&) {}
void IEvent::onFreqUnitChange(int, const int&) {}
void IEvent::onFreqScaleChange(int, const int&) {}
void IEvent::onFilteringChange(int, const int&) {}
void IEvent::onLayerContentChange(int, const LayerRange&) {}
void IEvent::onLayerChange(int, const LayerPtr&) {}
void IEvent::onLayerRootChange(int, const LayerRoot&) {}
void IEvent::onMetaDataListChange(int, const MetaData&) {}
void IEvent::onMarkerListChange(int, const MarkerList&) {}
void IEvent::onSpectralMarkerListChange(int, const SpectralMarkerList&) {}
void IEvent::onHistoryActivate(int, const int&) {}
void IEvent::onHistoryListChange(int, const HistoryList&) {}
void IEvent::onHistoryRecord(int, const HistoryEntry&) {}
void IEvent::onDisplayEnable(int, const bool&) {}
void IEvent::onDisplayValueChange(int, const float&) {}
void IEvent::onDisplayColormapChange(int, const int&) {}
void IEvent::onDisplayAreaChange(int, const Area&) {}
void IEvent::onDisplayPowerChange(int, const FRange&) {}
void IEvent::onDisplayDisplacementChange(int, const QVector2D&) {}
void IEvent::onMousePositionChange(int, const MouseEvent&) {}
void IEvent::onMouseCursorChange(int, const QCursor&) {}
void IEvent::onMouseDrawingChange(int, const QPainterPath&) {}
void IEvent::onControlPointHoverChange(int, const int&) {}
void IEvent::onControlPointListChange(int, const ControlPointList&) {}
void IEvent::onTransportPositionChange(int, const qint64&) {}
void IEvent::onTransportVolumedBChange(int, const float&) {}
void IEvent::onTransportEnable(int, const bool&) {}
void IEvent::onTransportScrollActivate(int, const int&) {}
void IEvent::onToolTransformChange(int, const ToolTransform&) {}
void IEvent::onToolActivate(int, const int&) {}
void IEvent::onToolPluginActivate(int, IToolPlugin* const&) {}
