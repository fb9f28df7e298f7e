#pragma once

#include "pluginapi/ILayer.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/Range.h"

#include <QList>
#include <QtGlobal>

// One set of the state a transport run shares with the device: the position,
// the record target, the playback source and the play range. The transport
// keeps two (one for play and record runs, one for preview and scrub runs)
// and hands the device the addresses of their members in start(); the
// addresses stay valid for the set's lifetime, so a set is never copied or
// moved.
//
// Threads: the owner (GUI thread) reads and writes the members only through
// these accessors, the device only through the functions of TransportAccess.h,
// so every member is read and written whole without a lock.
//
// Layers: the device holds raw pointers, so the set keeps every layer it has
// handed out alive: the current record target and playback source, and
// every earlier one of the run, until releaseRetired() is called after the
// device's stop() has returned.
class TransportState
{
public:
    TransportState() = default;
    TransportState(const TransportState&) = delete;
    TransportState& operator=(const TransportState&) = delete;

    // Samples; written by the device while a run is active.
    qint64 position() const;
    void setPosition(qint64 position);

    LayerPtr recordTarget() const { return m_recordTargetHeld; }
    void setRecordTarget(const LayerPtr& layer);
    LayerPtr playbackSource() const { return m_playbackSourceHeld; }
    void setPlaybackSource(const LayerPtr& layer);

    // {start, length} in samples; length 0 means no loop range.
    Range range() const;
    void setRange(Range range);

    // Lets go of the layers kept only because the device might still read
    // them. Call only when no device run reads this set.
    void releaseRetired();

    qint64* positionMember() { return &m_position; }
    ILayer** recordTargetMember() { return &m_recordTarget; }
    ILayer** playbackSourceMember() { return &m_playbackSource; }
    Range* rangeMember() { return &m_range; }

private:
    void retarget(ILayer** member, LayerPtr& held, const LayerPtr& layer);

    qint64 m_position = 0;
    ILayer* m_recordTarget = nullptr;
    ILayer* m_playbackSource = nullptr;
    Range m_range;

    LayerPtr m_recordTargetHeld;
    LayerPtr m_playbackSourceHeld;
    QList<LayerPtr> m_retired;
};
