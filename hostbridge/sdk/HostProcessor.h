#pragma once

#include "hostbridge/sdk/Collection.h"

#include <cstdint>

// The workstation's offline processing, as far as the host
// plug-in uses it. The workstation creates a processor through the effect's
// HostProcessor factory (which returns an AAX_CHostProcessor* as void*),
// owns it, and calls it only on its offline thread.

// What the workstation tells a processor about the selection it works on.
class AAX_IController
{
public:
    virtual ~AAX_IController() = default;
    // The session's sample rate in Hz.
    virtual HostResult GetSampleRate(float* rate) const = 0;
    // The stem format of the selection's channels.
    virtual HostResult GetInputStemFormat(StemFormat* format) const = 0;
};

// The base of an offline processor. A pass is a start call, one call per
// window of frames (each channel a separate buffer of that many frames) and
// an end call: PreAnalyze, AnalyzeAudio..., PostAnalyze for the analysis
// button, PreRender, RenderAudio..., PostRender for the render button and for
// the preview. The workstation sets the controller and the selection's bounds
// (in frames, end excluded) before the first pass. Each call returns a
// result code, kResultSuccess unless the processor fails the pass.
class AAX_CHostProcessor
{
public:
    virtual ~AAX_CHostProcessor() = default;

    virtual HostResult PreAnalyze(int32_t inputChannelCount, int32_t windowSize) = 0;
    // windowSize is in and out: the processor may shorten it.
    virtual HostResult AnalyzeAudio(const float* const inputs[], int32_t inputChannelCount, int32_t* windowSize) = 0;
    virtual HostResult PostAnalyze() = 0;
    virtual HostResult PreRender(int32_t inputChannelCount, int32_t outputChannelCount, int32_t windowSize) = 0;
    // windowSize is in and out: on return, the frames the outputs hold.
    virtual HostResult RenderAudio(const float* const inputs[], int32_t inputChannelCount, float* const outputs[],
                                   int32_t outputChannelCount, int32_t* windowSize) = 0;
    virtual HostResult PostRender() = 0;

    // The workstation's side.
    void Initialize(AAX_IController* controller) { m_controller = controller; }
    void InitOutputBounds(int64_t sourceStart, int64_t sourceEnd)
    {
        m_sourceStart = sourceStart;
        m_sourceEnd = sourceEnd;
    }

protected:
    AAX_IController* Controller() const { return m_controller; }
    int64_t GetSrcStart() const { return m_sourceStart; }
    int64_t GetSrcEnd() const { return m_sourceEnd; }

private:
    AAX_IController* m_controller = nullptr;
    int64_t m_sourceStart = 0;
    int64_t m_sourceEnd = 0;
};
