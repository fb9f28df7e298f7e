#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/LayerPtr.h"

#include <functional>
#include <memory>

class QOpenGLTexture;
class SpectralTexture;

// A spectrogram view's entry for one drawn layer: the layer's texture
// thread, the GL texture its newest tile was uploaded into (target 2D; no
// storage until a tile with values arrives; destroyed again when the layer
// is out of view or a tile of another size comes) and the area that tile
// covers (all zero until the first upload). Owned by the view, which
// deletes the texture with its GL context current.
struct LayerTexture
{
    std::unique_ptr<SpectralTexture> thread;
    std::unique_ptr<QOpenGLTexture> texture;
    Area textureArea;
};

// Layers are keys by their address, as LayerPtr compares them.
struct LayerPtrHash
{
    size_t operator()(const LayerPtr& layer) const { return std::hash<const void*>()(layer.data()); }
};
