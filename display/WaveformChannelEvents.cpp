// The bus handlers of WaveformChannel: the view's copies of the project state.
#include "display/WaveformChannel.h"

#include "display/WaveformTexture.h"
#include "pluginapi/ILayer.h"

#include <QAction>
#include <QOpenGLTexture>

// Only stores the format and asks for no repaint; frameView and drawControls read the new value at
// the next frame.
void WaveformChannel::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
}

// A new transform affects the texture data itself, so the textures are cleaned as well as the view
// repainted.
void WaveformChannel::onTransformChange(int, const Transform& transform)
{
    cleanTextures();
    m_transform = transform;
    repaintWhenShowing();
}

void WaveformChannel::onTimeUnitChange(int, const int& unit)
{
    m_timeUnit = unit;
    // The converter holds its own copy of the unit and computes the grid ticks from it, so it has
    // to change together with the member.
    m_converter.setTimeUnit(unit);
    repaintWhenShowing();
}

void WaveformChannel::onPowerUnitChange(int, const int& unit)
{
    m_powerUnit = unit;
    m_converter.setPowerUnit(unit);
    repaintWhenShowing();
}

void WaveformChannel::onFilteringChange(int, const int& filtering)
{
    // The threads keep their columns: the filtering reaches them with the
    // next request, through the supersampling only.
    m_filtering = filtering;
    m_converter.setFiltering(filtering);
    repaintWhenShowing();
}

// updateTextures takes no argument, so the new root must be in the member before the call.
void WaveformChannel::onLayerRootChange(int, const LayerRoot& root)
{
    m_layerRoot = root;
    updateTextures();
    repaintWhenShowing();
}

void WaveformChannel::onLayerChange(int id, const LayerPtr& layer)
{
    // Activation changes which layer gets sample dots, not the waveform data, so a repaint is
    // enough.
    if (id == LayerActivate) {
        update();
        return;
    }
    if (id == LayerInternalSettingChange || id == LayerExternalSettingChange)
        requestSettingChange(id, layer);
}

void WaveformChannel::requestSettingChange(int id, const LayerPtr& layer)
{
    // Mute and solo without an active layer announce an empty pointer.
    if (!layer || !isShowing())
        return;
    // A drawn layer's own settings (gain, polarity, colour) apply at draw
    // time; a layer inside a group changes what the group mixes.
    if (!m_layerRoot.topLevelLayers(m_composite).contains(layer)) {
        // Textures are kept per top-level layer, so a change inside a group has to be computed
        // again on the group's entry.
        const LayerPtr top = m_layerRoot.topLevelLayer(layer, m_composite);
        WaveformLayerTexture* entry = entryOf(top);
        if (entry) {
            // An internal change asks only for the span of the changed layer; an external one asks
            // for the whole top-level layer.
            const Range changed = id == LayerInternalSettingChange ? layer->range(false) : top->range(false);
            entry->thread->requestTex(visibleRange(), textureWidth(), Convert::Filtering(m_filtering), changed);
        }
    }
    update();
}

// New content leads to one of three outcomes for the top-level entry: shown and audible, only the
// changed range is requested; off screen or inaudible, the entry is emptied; widget hidden, only
// the thread is cleaned.
void WaveformChannel::onLayerContentChange(int, const LayerRange& range)
{
    if (range.layer && range.layer->isGroup())
        updateTextures();
    const LayerPtr top = m_layerRoot.topLevelLayer(range.layer, m_composite);
    WaveformLayerTexture* entry = entryOf(top);
    if (entry) {
        if (isShowing()) {
            const Range layerRange = top->range(true);
            const Range span = visibleSpan();
            // Ends that merely touch do not overlap: a layer ending at 200 and a view starting at
            // 200 fail the second test.
            const bool overlaps = layerRange.length > 0 && span.length > 0 && layerRange.start < span.end()
                               && layerRange.end() > span.start;
            if (overlaps && m_layerRoot.isAudible(range.layer)) {
                entry->thread->requestTex(visibleRange(), textureWidth(), Convert::Filtering(m_filtering),
                                          Range{range.start, range.length});
            } else {
                entry->thread->clean();
                // This handler runs outside paintGL, so the context must be made current before
                // the entry's storage is dropped.
                makeCurrent();
                dropStorage(*entry);
                doneCurrent();
            }
        } else {
            // A hidden widget leaves the GL side alone and makes no context current.
            entry->thread->clean();
        }
    }
    update();
}

void WaveformChannel::onMarkerListChange(int, const MarkerList& markers)
{
    if (markers == m_markers)
        return;
    m_markers = markers;
    repaintWhenShowing();
}

void WaveformChannel::onDisplayEnable(int id, const bool& enabled)
{
    switch (id) {
    case DisplayGridEnable: {
        // Setting the check state sends nothing; only a click does.
        m_unitGridAction->setChecked(enabled);
        break;
    }
    case DisplayMarkersEnable: m_markersEnabled = enabled; break;
    // Setting the lock does not move the range yet; centreOnZero applies it at the next pan or
    // zoom.
    case DisplayLockCenterTo0Enable: m_lockCentreTo0 = enabled; break;
    case DisplayCompositeEnable:
        // The flag decides which layers count as top level, so it is set before the textures are
        // updated.
        m_composite = enabled;
        updateTextures();
        break;
    default: break;
    }
    repaintWhenShowing();
}

void WaveformChannel::onDisplayColormapChange(int, const int& colormap)
{
    m_colormap = colormap;
    repaintWhenShowing();
}

// The area is stored as received; limiting it to the project is done by the input handlers that
// compute it.
void WaveformChannel::onDisplayAreaChange(int, const Area& area)
{
    m_visibleArea = area;
    repaintWhenShowing();
}

void WaveformChannel::onDisplayPowerChange(int, const FRange& power)
{
    m_amplitudeRange = power;
    repaintWhenShowing();
}

void WaveformChannel::onTransportPositionChange(int id, const qint64& position)
{
    // Other transport notices carry a position too, but must not move the drawn cursor.
    if (id != TransportPositionChange)
        return;
    m_transportPosition = position;
    repaintWhenShowing();
}
