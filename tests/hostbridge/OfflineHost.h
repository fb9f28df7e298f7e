#pragma once

// The workstation's side of the offline passes, for the host bridge's
// Qt-free test programs (both builds): a controller with a fixed format, the
// known test signal, and passes over a selection in windows.

#include "hostbridge/sdk/HostProcessor.h"

#include <cstdint>
#include <vector>

class FakeController : public AAX_IController
{
public:
    FakeController(float rate, StemFormat stem) : m_rate(rate), m_stem(stem) {}
    HostResult GetSampleRate(float* rate) const override;
    HostResult GetInputStemFormat(StemFormat* format) const override;

private:
    float m_rate;
    StemFormat m_stem;
};

// Frame i of channel c of the known signal: a multiple of 1/1024 in
// [-1000/1024, 1000/1024], so half of it is exact in every format used.
float testSample(int64_t frame, int channel);

// One buffer per channel.
struct Buffers
{
    std::vector<std::vector<float>> channels;

    Buffers(int channelCount, int64_t frameCount, float fill);
    static Buffers testSignal(int channelCount, int64_t frameCount);
    std::vector<const float*> readAt(int64_t frame) const;
    std::vector<float*> writeAt(int64_t frame);
};

// An analysis pass over the selection [0, frameCount) of the test signal in
// windowCount windows of window frames (-1: as many as cover the
// selection). The workstation hands whole windows: past the selection they
// hold a mark that must never reach the file.
void runAnalysis(AAX_CHostProcessor& processor, int channelCount, int64_t frameCount, int32_t window,
                 int windowCount = -1);

struct RenderResult
{
    HostResult preRender = 0;
    int64_t framesRendered = 0; // the sum of the window sizes RenderAudio returned
    bool stalled = false;       // a window came back empty
};

// A render pass over the selection [0, frameCount) of input in windows of at
// most window frames, outputs filled with fill before; each window goes on
// where the one before said it ended. A pass whose PreRender fails renders
// nothing.
RenderResult runRender(AAX_CHostProcessor& processor, const Buffers& input, int64_t frameCount, int32_t window,
                       Buffers& output);
