#include "engine/TransportState.h"

#include "pluginapi/TransportAccess.h"

qint64 TransportState::position() const
{
    return sharedLoad(&m_position);
}

void TransportState::setPosition(qint64 position)
{
    sharedStore(&m_position, position);
}

void TransportState::setRecordTarget(const LayerPtr& layer)
{
    retarget(&m_recordTarget, m_recordTargetHeld, layer);
}

void TransportState::setPlaybackSource(const LayerPtr& layer)
{
    retarget(&m_playbackSource, m_playbackSourceHeld, layer);
}

Range TransportState::range() const
{
    return {sharedLoad(&m_range.start), sharedLoad(&m_range.length)};
}

void TransportState::setRange(Range range)
{
    sharedStore(&m_range.start, range.start);
    sharedStore(&m_range.length, range.length);
}

void TransportState::releaseRetired()
{
    m_retired.clear();
}

void TransportState::retarget(ILayer** member, LayerPtr& held, const LayerPtr& layer)
{
    if (held == layer)
        return;
    // The device may have loaded the old pointer just before the store and
    // go on using it for a block, so the old layer stays alive until the run
    // has stopped.
    if (held && !m_retired.contains(held))
        m_retired.append(held);
    held = layer;
    sharedStore(member, layer.data());
}
