#pragma once

#include "display/SpectralTexture.h"
#include "display/SpectralTextureData.h"
#include "tests/display/TextureWaiter.h"

namespace TestSupport {

using TileWaiter = TextureWaiter<SpectralTexture, SpectralTextureData, &SpectralTexture::takeNewestTile>;

} // namespace TestSupport
