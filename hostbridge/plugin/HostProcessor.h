#pragma once

#include "hostbridge/plugin/SampleReader.h"
#include "hostbridge/sdk/HostProcessor.h"

#include <cstdint>
#include <cstdio>

// The offline processor of the Edit and Send effects; they differ only in
// how the editor is started after the analysis. All calls come on the
// workstation's offline thread. Nothing throws.
//
// Analysis (the "Edit" or "Send" button): writes the selection as 32-bit
// float samples to the temporary WAV file (TemporaryWav.h, WavHeader.h),
// then starts the editor on it: [editorPath, "-edit" or "-merge", wavPath,
// "-parent", "Pro Tools"]. Nothing is written and nothing started, with a
// warning, when the selection would make a file larger than a WAV file can
// be or the file can't be created; with no installed editor the file is
// written and a warning says the editor was not found.
//
// Render with a window of more than kLargestPreviewWindow frames (Import
// Back): puts the samples of the temporary file in place of the selection
// (SampleReader.h). Without a file: a warning, and the selection passes
// through unchanged. A bad header fails PreRender with kResultBadWavHeader
// or kResultWrongWavFormat (a channel count other than the selection's).
//
// Render with a smaller window (preview): plays the editor's bridge-device
// output through the shared block, with the real-time Bridge's bounds
// (BridgeProcess.h): each window waits at most its own duration and takes
// at most the window, the rest silent, and the window is set to the frames
// delivered. When nobody has asked the block for audio for over 500 ms the
// editor is started in bridge mode: [editorPath, "-deviceapi", "Korvane
// Bridge"]. While a real-time Bridge has been active within 500 ms the
// preview leaves the block alone and is silent.
//
// In every render, output channels beyond the input channels are silent.
class HostProcessor : public AAX_CHostProcessor
{
public:
    static constexpr int32_t kLargestPreviewWindow = 8192;
    // More than the workstation ever hands an offline effect (8).
    static constexpr int32_t kMostChannels = 256;

    explicit HostProcessor(bool isSend);
    ~HostProcessor() override;

    HostResult PreAnalyze(int32_t inputChannelCount, int32_t windowSize) override;
    HostResult AnalyzeAudio(const float* const inputs[], int32_t inputChannelCount, int32_t* windowSize) override;
    HostResult PostAnalyze() override;
    HostResult PreRender(int32_t inputChannelCount, int32_t outputChannelCount, int32_t windowSize) override;
    HostResult RenderAudio(const float* const inputs[], int32_t inputChannelCount, float* const outputs[],
                           int32_t outputChannelCount, int32_t* windowSize) override;
    HostResult PostRender() override;

    // The analysis' frames still to come; below 0 once windows run past the
    // selection.
    int64_t framesLeft() const { return m_framesLeft; }

private:
    void closeFile();
    float sessionRate() const;
    StemFormat inputStemFormat() const;
    void startEditorAfterAnalysis() const;
    HostResult prepareImportBack(int32_t inputChannelCount);
    void preparePreview(int32_t inputChannelCount);
    void renderPreview(int32_t inputChannelCount, float* const outputs[], int32_t outputChannelCount,
                       int32_t* windowSize);

    static constexpr size_t kScratchSamples = 16384;

    const int32_t m_isSend;
    bool m_isPreview = false;
    FILE* m_wavFile = nullptr;
    bool m_wavWriteFailed = false; // a write to m_wavFile fell short (a full disk)
    int64_t m_framesLeft = 0;
    int32_t m_sampleRate = 0;
    uint16_t m_channelCount = 0;
    uint32_t m_channelMask = 0;
    uint16_t m_formatTag = 0;
    uint16_t m_bitsPerSample = 0;
    SampleReader m_reader;
    float m_scratch[kScratchSamples]; // interleaved frames on their way to the file
};
