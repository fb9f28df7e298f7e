#pragma once

#include "display/WaveformTexture.h"
#include "display/WaveformTextureData.h"
#include "tests/display/TextureWaiter.h"

namespace TestSupport {

using RowWaiter = TextureWaiter<WaveformTexture, WaveformTextureData, &WaveformTexture::takeNewestRow>;

} // namespace TestSupport
