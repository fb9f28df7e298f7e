/*
 * Hands the program's own functions to plug-ins through a table, so that a plug-in calls them
 * without linking to the program. Each entry is assigned by name, and the assignment compiles only
 * if the function's signature suits the entry. The table must not be null, as it is written
 * without a check.
 */
#include "app/PluginUtilities.h"

#include "core/ChannelMapping.h"
#include "core/Resampler.h"
#include "core/VectorKernels.h"
#include "core/WavFile.h"
#include "dialogs/ChannelMappingDialogs.h"

#include "pluginapi/IUtil.h"

void fillPluginUtilities(IUtil* table)
{
    // The entry names are the plug-in's view and often differ from the program's: mulC is
    // scaleFloats, addProductC is addScaled.
    table->copy = copyFloats;
    table->zero = zeroFloats;
    table->mul = multiplyFloats;
    table->mulC = scaleFloats;
    table->add = addFloats;
    table->addC = addConstant;
    table->sub = subtractFloats;
    table->addProduct = addProducts;
    table->addProductC = addScaled;
    table->div = divideFloats;
    table->sqrt = sqrtFloats;
    table->maxAbs = maxAbsolute;
    table->sum = sumFloats;
    table->powerSpectrum = complexPowerSpectrum;
    table->magnitude = complexMagnitude;
    table->phase = complexPhase;
    table->channelPositionCount = ChannelMapping::channelPositionCount;
    table->channelCount = ChannelMapping::channelCount;
    table->defaultMask = ChannelMapping::defaultMask;
    table->channelMaskFromBytes = ChannelMapping::channelMaskFromBytes;
    table->nthChannelBit = ChannelMapping::nthChannelBit;
    table->channelName = ChannelMapping::channelName;
    table->channelShortName = ChannelMapping::channelShortName;
    // The dialog functions come from a different scope than the mapping functions around them.
    table->formatDialog = ChannelMappingDialogs::formatDialog;
    table->remixMatrix = ChannelMapping::remixMatrix;
    table->remixDialog = ChannelMappingDialogs::remixDialog;
    // From here on the functions are free ones, from the resampler and WAV headers.
    table->createResampler = createResampler;
    table->createRatioResampler = createRatioResampler;
    table->writeWavSamples = writeWavSamples;
    table->writeWavMarkers = writeWavMarkers;
    table->writeWavInfo = writeWavInfo;
    table->readWavSamples = readWavSamples;
    table->readWavMarkers = readWavMarkers;
    table->readWavInfo = readWavInfo;
}
