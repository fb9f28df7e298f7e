/*
 * Plays offline passes against a host processor: it makes a repeatable signal, cuts it into
 * windows and wraps them in the processor's calls before and after the pass. The analysis fills
 * its own window buffer from testSample, while the render points straight into the caller's
 * buffers at the frame reached. The fake controller answers format queries from two fixed values.
 */
#include "tests/hostbridge/OfflineHost.h"

#include <algorithm>

namespace {

// Outside testSample's range, so a value from past the selection can't pass for signal.
constexpr float kPastSelection = 9.0f;

} // namespace

HostResult FakeController::GetSampleRate(float* rate) const
{
    *rate = m_rate;
    return kResultSuccess;
}

HostResult FakeController::GetInputStemFormat(StemFormat* format) const
{
    *format = m_stem;
    return kResultSuccess;
}

float testSample(int64_t frame, int channel)
{
    // Frame 1 of channel 1 gives 20 % 2001 - 1000 = -980, so -980/1024.
    return float((frame * 7 + channel * 13) % 2001 - 1000) / 1024.0f;
}

Buffers::Buffers(int channelCount, int64_t frameCount, float fill)
    : channels(size_t(channelCount), std::vector<float>(size_t(frameCount), fill))
{
}

Buffers Buffers::testSignal(int channelCount, int64_t frameCount)
{
    Buffers signal(channelCount, frameCount, 0.0f);
    for (int c = 0; c < channelCount; ++c) {
        for (int64_t i = 0; i < frameCount; ++i)
            signal.channels[size_t(c)][size_t(i)] = testSample(i, c);
    }
    return signal;
}

// The pointers borrow the channels' storage and hold only while channels keeps its size.
std::vector<const float*> Buffers::readAt(int64_t frame) const
{
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back(channel.data() + frame);
    return pointers;
}

std::vector<float*> Buffers::writeAt(int64_t frame)
{
    std::vector<float*> pointers;
    for (auto& channel : channels)
        pointers.push_back(channel.data() + frame);
    return pointers;
}

void runAnalysis(AAX_CHostProcessor& processor, int channelCount, int64_t frameCount, int32_t window, int windowCount)
{
    // Rounds up: 10 frames in windows of 4 give (10 + 3) / 4 = 3.
    if (windowCount < 0)
        windowCount = int((frameCount + window - 1) / window);
    processor.PreAnalyze(channelCount, window);
    Buffers windowBuffers(channelCount, window, 0.0f);
    for (int64_t first = 0; first < int64_t(windowCount) * window; first += window) {
        for (int c = 0; c < channelCount; ++c) {
            for (int32_t i = 0; i < window; ++i)
                windowBuffers.channels[size_t(c)][size_t(i)] = first + i < frameCount ? testSample(first + i, c) : kPastSelection;
        }
        // Set anew for each window, as the processor gets its address; the step stays a whole
        // window whatever comes back.
        int32_t size = window;
        processor.AnalyzeAudio(windowBuffers.readAt(0).data(), channelCount, &size);
    }
    processor.PostAnalyze();
}

RenderResult runRender(AAX_CHostProcessor& processor, const Buffers& input, int64_t frameCount, int32_t window,
                       Buffers& output)
{
    RenderResult result;
    const int inputCount = int(input.channels.size());
    const int outputCount = int(output.channels.size());
    result.preRender = processor.PreRender(inputCount, outputCount, window);
    if (result.preRender != kResultSuccess)
        return result;
    for (int64_t first = 0; first < frameCount;) {
        int32_t size = int32_t(std::min<int64_t>(window, frameCount - first));
        processor.RenderAudio(input.readAt(first).data(), inputCount, output.writeAt(first).data(), outputCount, &size);
        // A window of no frames would repeat forever; PostRender still follows the break.
        if (size <= 0) {
            result.stalled = true;
            break;
        }
        first += size;
        result.framesRendered += size;
    }
    processor.PostRender();
    return result;
}
