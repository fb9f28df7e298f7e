#pragma once

// A layer seen only through its reading, for comparisons with a plain
// layer's own: a texture thread over it asks the layer for every frame or
// column, as it does over any layer but a plain one, whose storage it reads
// in place under a hold.

#include "bench/support/StubLayer.h"

namespace TestSupport {

class ReadThroughLayer final : public StubLayer
{
public:
    explicit ReadThroughLayer(LayerPtr layer) : m_layer(std::move(layer)) {}

    QString name() const override { return m_layer->name(); }
    SamplingFormat format() const override { return m_layer->format(); }
    Range range(bool withPreview) const override { return m_layer->range(withPreview); }
    QPointF offset() const override { return m_layer->offset(); }
    QVector2D scale() const override { return m_layer->scale(); }
    void readSamples(float* destination, Range range, int channel, bool replace, bool withPreview,
                     float gain) const override
    {
        m_layer->readSamples(destination, range, channel, replace, withPreview, gain);
    }

private:
    LayerPtr m_layer;
};

} // namespace TestSupport
