/*
 * Carries typed events from a sender to the registered listeners over one shared bus. Constructing
 * an IEvent registers it and destroying it takes it off the list. post() checks the id and payload
 * kind against a table with one row per id, then delivers at once, or queues a copy when a
 * delivery is already running. The outermost post() drains that queue in order, so one event has
 * gone round the listeners before the next begins. The bus state has no lock, so listeners and
 * posts belong on one thread.
 */
#include "core/IEvent.h"

#include <QLoggingCategory>

#include <algorithm>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

// The info threshold keeps the trace line in dispatch() silent, and its text unbuilt, until a
// logging rule enables debug output for this category; the warning in post() shows by default.
Q_LOGGING_CATEGORY(lcEventBus, "korvane.eventbus", QtInfoMsg)

namespace {

using Kind = IEvent::PayloadKind;

// A const void pointer has lost its type, so the function that knows how to destroy the payload
// travels with it. unique_ptr calls the deleter for a non-null pointer only, so the null default
// is not reached by an empty OwnedPayload.
struct PayloadDeleter
{
    void (*destroy)(const void*) = nullptr;
    void operator()(const void* payload) const { destroy(payload); }
};
using OwnedPayload = std::unique_ptr<const void, PayloadDeleter>;

// An event posted while another was being delivered. It owns its copy of the payload but not the
// two listeners it points to; ~IEvent clears those pointers when either goes away first.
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
    // Draining advances this position instead of erasing from the front, which would shift the
    // remaining entries each time.
    size_t head = 0;
    QHash<const IEvent*, QString> listenerNames;
    // Signed because it can drop to -1: when the listener at position 0 removes itself while being
    // called, the loop's increment then brings it back to 0.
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

// The list's length is read on every pass, so listeners registered during the
// delivery are reached; unregistering moves `index` back over removed ones.
template <typename Call>
void deliverToAll(BusState& state, Call call)
{
    // Handlers may grow or shrink the vector, so the loop goes by position, not by iterator. With
    // index at 2, removing the listener at position 1 sets index to 1; the increment makes it 2,
    // where the former position 3 now stands, so nobody is skipped or called twice.
    for (state.index = 0; state.index < int(state.listeners.size()); ++state.index) {
        IEvent* listener = state.listeners[size_t(state.index)];
        // The exclusion is read from the state on each pass because ~IEvent may clear it halfway
        // through the delivery.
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
        // After a normal drain the entries here are already delivered; after an exception this
        // discards those still waiting. The head must return to 0 together with the clearing, or
        // the next events queued would lie before it and be passed over.
        state.pending.clear();
        state.head = 0;
        state.delivering = false;
        state.index = savedIndex;
        state.except = savedExcept;
    }
};

// Reads the payload as the id's type and hands it to every listener through
// the id's handler. Scalars are read once into a local, so a sender changing
// its variable during the delivery does not change what later listeners see.
template <typename T, void (IEvent::*Handler)(int, const T&)>
void deliverAs(BusState& state, int id, const void* payload)
{
    // Other types are held by reference, which spares copying whole lists but means the object has
    // to stay alive until the last listener has returned.
    constexpr bool scalar = std::is_arithmetic<T>::value || std::is_pointer<T>::value;
    using Held = std::conditional_t<scalar, const T, const T&>;
    // The cast is valid only because post() has already matched the payload's kind with this
    // row's.
    Held value = *static_cast<const T*>(payload);
    deliverToAll(state, [&](IEvent* listener) { (listener->*Handler)(id, value); });
}

// One row per id: its name for debugging output (null for the four ids that
// have none), the payload kind that post() checks, and the delivery. The
// kind and the delivery both come from the handler's payload type, so they
// cannot disagree.
struct EventRow
{
    int id;
    const char* name;
    Kind kind;
    void (*deliver)(BusState& state, int id, const void* payload);
};

// Builds a table row from the payload type and handler alone. A handler whose parameter is not a
// const reference to T does not compile, so a wrong pairing cannot enter the table.
template <typename T, void (IEvent::*Handler)(int, const T&)>
constexpr EventRow row(int id, const char* name)
{
    return {id, name, IEvent::PayloadOf<T>::kind, &deliverAs<T, Handler>};
}

// Rows stand in the order of the event ids, because post() and dispatch() use the id directly as
// the index. A new id needs its row at the same position. Several ids may share a handler, which
// tells them apart by its first argument.
constexpr EventRow eventRows[] = {
    row<SamplingFormat, &IEvent::onSamplingFormatChange>(SamplingFormatChange, "SamplingFormatChange"),
    row<ChannelsMode, &IEvent::onChannelsModeChange>(ChannelsModeChange, "ChannelsModeChange"),
    row<Transform, &IEvent::onTransformChange>(TransformChange, "TransformChange"),
    row<int, &IEvent::onTimeUnitChange>(TimeUnitChange, "TimeUnitChange"),
    row<int, &IEvent::onPowerUnitChange>(PowerUnitChange, "PowerUnitChange"),
    row<int, &IEvent::onFreqUnitChange>(FreqUnitChange, "FreqUnitChange"),
    row<int, &IEvent::onFreqScaleChange>(FreqScaleChange, "FreqScaleChange"),
    row<int, &IEvent::onFilteringChange>(FilteringChange, "FilteringChange"),
    row<LayerRoot, &IEvent::onLayerRootChange>(LayerRootChange, "LayerRootChange"),
    row<LayerPtr, &IEvent::onLayerChange>(LayerActivate, "LayerActivate"),
    row<LayerPtr, &IEvent::onLayerChange>(LayerInternalSettingChange, "LayerInternalSettingChange"),
    row<LayerPtr, &IEvent::onLayerChange>(LayerExternalSettingChange, "LayerExternalSettingChange"),
    row<LayerRange, &IEvent::onLayerContentChange>(LayerContentChange, "LayerContentChange"),
    row<MetaData, &IEvent::onMetaDataListChange>(MetaDataListChange, "MetaDataListChange"),
    row<MarkerList, &IEvent::onMarkerListChange>(MarkerListChange, "MarkerListChange"),
    row<SpectralMarkerList, &IEvent::onSpectralMarkerListChange>(SpectralMarkerListChange,
                                                                 "SpectralMarkerListChange"),
    row<HistoryEntry, &IEvent::onHistoryRecord>(HistoryRecord, "HistoryRecord"),
    row<HistoryList, &IEvent::onHistoryListChange>(HistoryListChange, "HistoryListChange"),
    row<int, &IEvent::onHistoryActivate>(HistoryActivate, "HistoryActivate"),
    row<bool, &IEvent::onDisplayEnable>(DisplayGridEnable, "DisplayGridEnable"),
    row<bool, &IEvent::onDisplayEnable>(DisplayMarkersEnable, "DisplayMarkersEnable"),
    row<bool, &IEvent::onDisplayEnable>(DisplaySpectralMarkersEnable, "DisplaySpectralMarkersEnable"),
    row<bool, &IEvent::onDisplayEnable>(DisplayLockBottomTo0Enable, "DisplayLockBottomTo0Enable"),
    row<bool, &IEvent::onDisplayEnable>(DisplayLockCenterTo0Enable, "DisplayLockCenterTo0Enable"),
    row<bool, &IEvent::onDisplayEnable>(DisplaySnapEnable, "DisplaySnapEnable"),
    row<bool, &IEvent::onDisplayEnable>(DisplayCompositeEnable, "DisplayCompositeEnable"),
    row<float, &IEvent::onDisplayValueChange>(DisplayLowdBChange, "DisplayLowdBChange"),
    row<float, &IEvent::onDisplayValueChange>(DisplayHighdBChange, "DisplayHighdBChange"),
    row<float, &IEvent::onDisplayValueChange>(DisplayGammaChange, "DisplayGammaChange"),
    row<float, &IEvent::onDisplayValueChange>(DisplayTimeSharpenChange, "displayTimeSharpenChange"),
    row<float, &IEvent::onDisplayValueChange>(DisplayFreqSharpenChange, "DisplayFreqSharpenChange"),
    row<int, &IEvent::onDisplayColormapChange>(DisplayColormapChange, nullptr),
    row<float, &IEvent::onDisplayValueChange>(DisplaySplitterRatioChange, "DisplaySplitterRatioChange"),
    row<Area, &IEvent::onDisplayAreaChange>(DisplayAreaChange, "DisplayAreaChange"),
    row<FRange, &IEvent::onDisplayPowerChange>(DisplayPowerChange, "DisplayPowerChange"),
    row<QVector2D, &IEvent::onDisplayDisplacementChange>(DisplayDisplacementChange, "DisplayDisplacementChange"),
    row<MouseEvent, &IEvent::onMousePositionChange>(MousePositionChange, "MousePositionChange"),
    row<QCursor, &IEvent::onMouseCursorChange>(MouseCursorChange, "MouseCursorChange"),
    row<QPainterPath, &IEvent::onMouseDrawingChange>(MouseDrawingChange, "MouseDrawingChange"),
    row<ControlPointList, &IEvent::onControlPointListChange>(ControlPointListChange, nullptr),
    row<int, &IEvent::onControlPointHoverChange>(ControlPointHoverChange, nullptr),
    row<qint64, &IEvent::onTransportPositionChange>(TransportPositionChange, "TransportPositionChange"),
    row<qint64, &IEvent::onTransportPositionChange>(TransportScrubPositionChange, nullptr),
    row<float, &IEvent::onTransportVolumedBChange>(TransportVolumedBChange, "TransportVolumedBChange"),
    row<bool, &IEvent::onTransportEnable>(TransportLoopEnable, "TransportLoopEnable"),
    row<bool, &IEvent::onTransportEnable>(TransportReturnOnStop, "TransportReturnOnStop"),
    row<bool, &IEvent::onTransportEnable>(TransportScrubbingEnable, "TransportScrubbingEnable"),
    row<int, &IEvent::onTransportScrollActivate>(TransportNoScrollActivate, "TransportNoScrollActivate"),
    row<int, &IEvent::onTransportScrollActivate>(TransportPageScrollActivate, "TransportPageScrollActivate"),
    row<int, &IEvent::onTransportScrollActivate>(TransportContinuousScrollActivate,
                                                 "TransportContinuousScrollActivate"),
    row<IToolPlugin*, &IEvent::onToolPluginActivate>(ToolPluginActivate, "ToolPluginActivate"),
    row<int, &IEvent::onToolActivate>(ToolNoneActivate, "ToolNoneActivate"),
    row<int, &IEvent::onToolActivate>(ToolTimeCursorActivate, "ToolTimeCursorActivate"),
    row<int, &IEvent::onToolActivate>(ToolPanActivate, "ToolPanActivate"),
    row<int, &IEvent::onToolActivate>(ToolZoomActivate, "ToolZoomActivate"),
    row<int, &IEvent::onToolActivate>(ToolDisplaceActivate, "ToolDisplaceActivate"),
    row<int, &IEvent::onToolActivate>(ToolMoveActivate, "ToolMoveActivate"),
    row<int, &IEvent::onToolActivate>(ToolScaleActivate, "ToolScaleActivate"),
    row<ToolTransform, &IEvent::onToolTransformChange>(ToolTransformChange, "ToolTransformChange"),
    row<ToolTransform, &IEvent::onToolTransformChange>(ToolTransformDone, "ToolTransformDone"),
};

// Checked at compile time, so a row out of place stops the build instead of sending events to
// another id's handler.
constexpr bool rowsFollowIds()
{
    for (int id = 0; id < EventCount; ++id)
        if (eventRows[id].id != id)
            return false;
    return true;
}
// Also catches surplus rows, which the check of the order would not look at.
static_assert(std::size(eventRows) == size_t(EventCount), "one row per event id");
static_assert(rowsFollowIds(), "row i describes id i");

} // namespace

IEvent::IEvent(const QString& name)
{
    BusState& state = bus();
    // Appending keeps the positions of the others, so a delivery under way is undisturbed and also
    // reaches the new listener at its end.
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
    // The comparison includes equality for a listener destroyed inside its own handler: at
    // position 2 with index 2, index becomes 1 and the next pass calls whoever moved into position
    // 2. Listeners behind the current one need no correction.
    if (state.delivering && state.index >= position)
        --state.index;
    state.listeners.erase(found);

    // A later listener may be built at this address; it must not inherit
    // this one's exclusion from events already on their way.
    if (state.except == this)
        state.except = nullptr;
    // Entries before the head have been handed out already, so the scan starts there.
    for (size_t i = state.head; i < state.pending.size(); ++i) {
        PendingEvent& event = state.pending[i];
        if (event.except == this)
            event.except = nullptr;
        // The sender serves only the trace line, which then prints "(none)" for the queued event.
        if (event.sender == this)
            event.sender = nullptr;
    }
}

const QHash<int, QString>& IEvent::eventNames()
{
    // Built once, on the first call. Ids without a name get no entry, which lets dispatch() fall
    // back to printing the number.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> table;
        for (const EventRow& event : eventRows)
            if (event.name)
                table.insert(event.id, QString::fromLatin1(event.name));
        return table;
    }();
    return names;
}

QString IEvent::listenerName(const IEvent* listener)
{
    // Gives an empty string for a pointer that was not registered, null included.
    return bus().listenerNames.value(listener);
}

// The caller's payload has to live only until this returns: it is either delivered by then or
// copied. A post made from inside a handler returns before its event has reached anyone, so the
// handler cannot count on its effects yet. If a handler of event A posts B and then C, the
// listeners get A, then B, then C.
void IEvent::post(IEvent* sender, int id, PayloadKind kind, const void* payload, IEvent* except, Copier copy,
                  Deleter destroy)
{
    // Must come before the kind check, which indexes the table with the id.
    if (id < 0 || id >= EventCount)
        return;
    if (kind != eventRows[id].kind) {
        // Its handlers would read the payload as another type, or past its end.
        qCWarning(lcEventBus) << "dropped event" << id << "posted with a payload of another type";
        return;
    }

    BusState& state = bus();
    if (state.delivering) {
        // The copy is needed because the payload may be a local variable of the handler that is
        // posting, gone before the queue is drained.
        state.pending.push_back({sender, id, OwnedPayload(copy(payload), PayloadDeleter{destroy}), except});
        return;
    }

    state.delivering = true;
    // Declared before the first dispatch so that its destructor runs on every way out. Without it
    // an exception would leave the bus marked as delivering, and later events would be queued and
    // not sent.
    DrainScope scope{state, state.index, state.except};
    // The first event goes out straight from the caller's payload, without a copy.
    dispatch(sender, id, payload, except);
    // The size is read again on each pass, so events queued by the handlers called here are
    // delivered by this same loop.
    while (state.head < state.pending.size()) {
        // Handlers may append to `pending` (and move it), so take the entry out first.
        PendingEvent& next = state.pending[state.head];
        IEvent* const nextSender = next.sender;
        const int nextId = next.id;
        IEvent* const nextExcept = next.except;
        // This local keeps the payload alive through the dispatch below and destroys it at the end
        // of the pass.
        const OwnedPayload nextPayload = std::move(next.payload);
        // Advanced before dispatching, so the entry counts as handed out while its handlers run;
        // from then on its exclusion lives in the bus state.
        ++state.head;
        dispatch(nextSender, nextId, nextPayload.get(), nextExcept);
    }
}

// Sends one event round the listeners. Expects an id already checked by post() and the delivering
// mark set, since ~IEvent corrects the position only under that mark.
void IEvent::dispatch(IEvent* sender, int id, const void* payload, IEvent* except)
{
    BusState& state = bus();
    // Stored in the bus state rather than passed down, so that ~IEvent can clear it during the
    // delivery.
    state.except = except;
    qCDebug(lcEventBus).noquote() << eventNames().value(id, QString::number(id)) << "from"
                                  << (sender ? listenerName(sender) : QStringLiteral("(none)"));

    eventRows[id].deliver(state, id, payload);
}

// The default handlers do nothing, so a listener overrides just those for the events it wants.
void IEvent::onSamplingFormatChange(int, const SamplingFormat&) {}
void IEvent::onChannelsModeChange(int, const ChannelsMode&) {}
void IEvent::onTransformChange(int, const Transform&) {}
void IEvent::onTimeUnitChange(int, const int&) {}
void IEvent::onPowerUnitChange(int, const int&) {}
void IEvent::onFreqUnitChange(int, const int&) {}
void IEvent::onFreqScaleChange(int, const int&) {}
void IEvent::onFilteringChange(int, const int&) {}
void IEvent::onLayerContentChange(int, const LayerRange&) {}
// Shared by three ids: activation, internal setting and external setting. An override has to look
// at the id.
void IEvent::onLayerChange(int, const LayerPtr&) {}
void IEvent::onLayerRootChange(int, const LayerRoot&) {}
void IEvent::onMetaDataListChange(int, const MetaData&) {}
void IEvent::onMarkerListChange(int, const MarkerList&) {}
void IEvent::onSpectralMarkerListChange(int, const SpectralMarkerList&) {}
void IEvent::onHistoryActivate(int, const int&) {}
void IEvent::onHistoryListChange(int, const HistoryList&) {}
void IEvent::onHistoryRecord(int, const HistoryEntry&) {}
// Serves seven display switches; the bool alone does not say which one changed.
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
// Receives the scrub position as well as the transport position, so an override that wants one of
// them must test the id.
void IEvent::onTransportPositionChange(int, const qint64&) {}
void IEvent::onTransportVolumedBChange(int, const float&) {}
void IEvent::onTransportEnable(int, const bool&) {}
void IEvent::onTransportScrollActivate(int, const int&) {}
// Called both for changes of the transform and for its completion, told apart by the id.
void IEvent::onToolTransformChange(int, const ToolTransform&) {}
void IEvent::onToolActivate(int, const int&) {}
// The const belongs to the pointer, not to the plugin: this is what a const reference to T becomes
// when T is a pointer, and the table row needs exactly this signature.
void IEvent::onToolPluginActivate(int, IToolPlugin* const&) {}
