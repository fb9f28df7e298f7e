/*
 * Carries the selection to the editor and back through a temporary WAV file, or plays the editor's
 * live output as a preview. An analysis must run in order: PreAnalyze opens the file, each
 * AnalyzeAudio appends a window, and PostAnalyze completes and closes it before the editor starts.
 * For a render, PreRender picks the mode, and m_isPreview and m_wavFile carry that choice to
 * RenderAudio and PostRender. A null m_wavFile makes the analysis steps do nothing and makes a
 * non-preview render pass its input through.
 */
#include "hostbridge/plugin/HostProcessor.h"

#include "hostbridge/Clock.h"
#include "hostbridge/Warning.h"
#include "hostbridge/plugin/BridgeBuffer.h"
#include "hostbridge/plugin/BridgeWait.h"
#include "hostbridge/plugin/ChannelMasks.h"
#include "hostbridge/plugin/EditorLauncher.h"
#include "hostbridge/plugin/PluginState.h"
#include "hostbridge/plugin/TemporaryWav.h"
#include "hostbridge/plugin/WavHeader.h"

#include <algorithm>
#include <cstring>

namespace {

// A real-time Bridge or a preview counts as active for this long after its
// last call (milliseconds).
constexpr uint64_t kActiveMs = 500;

constexpr const char* kNothingToImport = "Nothing to import back.";
constexpr const char* kNoEditor = "Could not find Korvane Pro 4.0 or higher.";

void warnWithPath(const char* message, const char* path)
{
    char text[1024];
    // snprintf cuts a longer text to 1023 characters and still ends it; the paths from PluginState
    // have at most 511.
    snprintf(text, sizeof text, "%s%s", message, path);
    ShowWarning(text);
}

} // namespace

HostProcessor::HostProcessor(bool isSend) : m_isSend(isSend ? 1 : 0)
{
}

HostProcessor::~HostProcessor()
{
    // The processor may be destroyed between a Pre call and its Post call, with the stream still
    // open.
    closeFile();
}

void HostProcessor::closeFile()
{
    if (m_wavFile)
        fclose(m_wavFile);
    // The null makes a second call harmless, so each Pre call can start by closing whatever an
    // unfinished pass left open.
    m_wavFile = nullptr;
}

float HostProcessor::sessionRate() const
{
    // Stays 0 without a controller.
    float rate = 0.0f;
    if (Controller())
        Controller()->GetSampleRate(&rate);
    return rate;
}

StemFormat HostProcessor::inputStemFormat() const
{
    StemFormat format = 0;
    if (Controller())
        Controller()->GetInputStemFormat(&format);
    return format;
}

// Reports success even when no file could be opened; the later calls recognise that by the null
// m_wavFile.
HostResult HostProcessor::PreAnalyze(int32_t inputChannelCount, int32_t)
{
    closeFile();
    m_framesLeft = GetSrcEnd() - GetSrcStart();
    if (inputChannelCount < 1 || inputChannelCount > kMostChannels)
        return kResultSuccess;

    m_sampleRate = truncatedRate(sessionRate());
    m_channelCount = uint16_t(inputChannelCount);
    m_channelMask = uint32_t(StemFormatToChannelMask(inputStemFormat()));
    // Without a mask for the stem format, the channel count alone decides the speakers.
    if (m_channelMask == 0)
        m_channelMask = uint32_t(ChannelCountToChannelMask(inputChannelCount));
    m_formatTag = kWavFormatFloat;
    m_bitsPerSample = 32;

    // The RIFF size is 32 bits: a longer selection can't be handed over.
    const int64_t frames = std::max<int64_t>(0, m_framesLeft);
    const int64_t bytesPerFrame = 4 * int64_t(inputChannelCount);
    // Dividing the room left after the header gives the largest count of whole frames, at 8 bytes
    // per frame for stereo. The test comes before createTemporaryWav, which removes the old file,
    // so a refused selection leaves that file in place.
    if (frames > (kLargestWavFile - wavHeaderSize(m_channelCount, m_channelMask)) / bytesPerFrame) {
        ShowWarning("The selection is too long to hand to the editor: a WAV file holds at most 4 GiB.");
        return kResultSuccess;
    }
    const char* path = pluginState().wavPath;
    m_wavFile = createTemporaryWav(path);
    if (!m_wavFile) {
        warnWithPath("Could not create the temporary file ", path);
        return kResultSuccess;
    }
    // Also clears a failure left from an earlier analysis. The samples follow directly after this
    // header, so it has to be written first.
    m_wavWriteFailed = !writeWavHeader(m_wavFile, m_sampleRate, m_channelCount, m_channelMask);
    return kResultSuccess;
}

HostResult HostProcessor::AnalyzeAudio(const float* const inputs[], int32_t inputChannelCount, int32_t* windowSize)
{
    if (!windowSize)
        return kResultSuccess;
    const int32_t window = *windowSize;
    const int64_t frames = std::min<int64_t>(window, m_framesLeft);
    // The whole window is subtracted, even past the end. With 1000 frames selected and windows of
    // 512, the first call writes 512 and leaves 488; the second writes 488 and leaves -24, so
    // further windows write nothing.
    m_framesLeft -= window;
    if (!m_wavFile || frames <= 0 || inputChannelCount < 1 || inputChannelCount > kMostChannels)
        return kResultSuccess;

    const int channels = inputChannelCount;
    // Whole frames only: 6 channels give 2730 frames, or 16380 of the 16384 samples. The limit of
    // 256 channels keeps this at 64 or more, so the loop always advances.
    const int64_t framesPerChunk = int64_t(kScratchSamples) / channels;
    for (int64_t first = 0; first < frames; first += framesPerChunk) {
        const int64_t count = std::min(framesPerChunk, frames - first);
        for (int c = 0; c < channels; ++c) {
            const float* source = inputs[c] + first;
            for (int64_t i = 0; i < count; ++i)
                m_scratch[i * channels + c] = source[i];
        }
        // The failure is only remembered here; PostAnalyze reports it once instead of once per
        // window.
        if (fwrite(m_scratch, sizeof(float), size_t(count * channels), m_wavFile) != size_t(count * channels))
            m_wavWriteFailed = true;
    }
    return kResultSuccess;
}

HostResult HostProcessor::PostAnalyze()
{
    if (!m_wavFile)
        return kResultSuccess;
    const bool written = !m_wavWriteFailed && finishWavHeader(m_wavFile);
    // Closed in a statement of its own so that it happens even after a failed write. Its result
    // counts because buffered samples may reach the disk only now. The editor is started after
    // this, when the file is complete.
    const bool closed = fclose(m_wavFile) == 0;
    m_wavFile = nullptr;
    // A file cut short by a full disk would reach the editor as a shorter
    // selection than the one analysed, and come back misplaced.
    if (!written || !closed) {
        warnWithPath("Could not write the temporary file ", pluginState().wavPath);
        return kResultSuccess;
    }
    startEditorAfterAnalysis();
    return kResultSuccess;
}

void HostProcessor::startEditorAfterAnalysis() const
{
    const PluginState& state = pluginState();
    if (!state.editorPath[0]) {
        ShowWarning(kNoEditor);
        return;
    }
    // The null entry marks the end of the list.
    const char* arguments[] = { state.editorPath, m_isSend ? "-merge" : "-edit", state.wavPath, "-parent",
                                kBridgeHostName, nullptr };
    if (!startEditor(arguments))
        warnWithPath("Could not start the editor ", state.editorPath);
}

HostResult HostProcessor::PreRender(int32_t inputChannelCount, int32_t, int32_t windowSize)
{
    closeFile();
    // The window size is the only sign of which render this is: 8192 frames is still a preview,
    // 8193 is Import Back.
    if (windowSize > kLargestPreviewWindow)
        return prepareImportBack(inputChannelCount);
    preparePreview(inputChannelCount);
    return kResultSuccess;
}

HostResult HostProcessor::prepareImportBack(int32_t inputChannelCount)
{
    m_isPreview = false;
    m_wavFile = openTemporaryWav(pluginState().wavPath);
    if (!m_wavFile) {
        ShowWarning(kNothingToImport);
        return kResultSuccess;
    }
    WavFormat format;
    int64_t dataBytes = 0;
    const HostResult result = readWavHeader(m_wavFile, inputChannelCount, format, dataBytes);
    // The format fields are copied before the result is tested, so they are also set when the
    // header is refused.
    m_formatTag = format.formatTag;
    m_channelCount = format.channelCount;
    m_sampleRate = format.sampleRate;
    m_channelMask = format.channelMask;
    m_bitsPerSample = format.bitsPerSample;
    if (result != kResultSuccess) {
        // With m_wavFile null again, a RenderAudio call after this failure would pass the input
        // through and not touch the reader.
        closeFile();
        return result;
    }
    // The header has been read, so the stream stands at the first sample. The reader only borrows
    // the stream; closeFile ends its use, and RenderAudio checks m_wavFile before calling it.
    m_reader.start(m_wavFile, format, dataBytes);
    return kResultSuccess;
}

void HostProcessor::preparePreview(int32_t inputChannelCount)
{
    m_isPreview = true;
    PluginState& state = pluginState();
    BridgeBuffer* block = state.bridgeBlock.load(std::memory_order_acquire);
    if (!block)
        return;
    const uint64_t now = tickMs();
    // A fresh host stamp means someone (a real-time Bridge, another
    // preview) is already being served: the editor runs.
    if (now - bridgeLoad(block->hostTick) > kActiveMs && state.editorPath[0]) {
        const char* arguments[] = { state.editorPath, "-deviceapi", "Korvane Bridge", nullptr };
        startEditor(arguments);
    }
    // A real-time Bridge owns the block's format while active, so it is not overwritten. With a
    // last tick of 1000, it counts as active up to and including 1500.
    if (now - state.lastBridgeTick.load(std::memory_order_relaxed) <= kActiveMs)
        return;
    int32_t mask = StemFormatToChannelMask(inputStemFormat());
    if (mask == 0)
        mask = ChannelCountToChannelMask(inputChannelCount);
    bridgeStore(block->sampleRate, truncatedRate(sessionRate()));
    bridgeStore(block->channelCount, inputChannelCount);
    bridgeStore(block->channelMask, mask);
    // Stamped after the format fields, so the fresh stamp follows the values it announces.
    bridgeStore(block->hostTick, now);
}

HostResult HostProcessor::RenderAudio(const float* const inputs[], int32_t inputChannelCount, float* const outputs[],
                                      int32_t outputChannelCount, int32_t* windowSize)
{
    // The check for a negative output count also keeps the bounds of the clamp below in order.
    if (!windowSize || *windowSize <= 0 || outputChannelCount < 0)
        return kResultSuccess;
    if (m_isPreview) {
        renderPreview(inputChannelCount, outputs, outputChannelCount, windowSize);
        return kResultSuccess;
    }
    const int32_t length = *windowSize;
    // With 2 inputs and 6 outputs, 2 channels are filled and the other 4 silenced.
    const int copyCount = std::clamp(inputChannelCount, 0, outputChannelCount);
    silenceBuffers(outputs + copyCount, outputChannelCount - copyCount, 0, length);
    // The reader passes the input through wherever the file gives nothing,
    // so the window is not copied first only to be overwritten.
    if (m_wavFile) {
        m_reader.read(outputs, copyCount, length, inputs);
        return kResultSuccess;
    }
    for (int c = 0; c < copyCount; ++c) {
        // An output may be its input's own buffer, which already holds the right samples.
        if (outputs[c] != inputs[c])
            memmove(outputs[c], inputs[c], size_t(length) * sizeof(float));
    }
    return kResultSuccess;
}

void HostProcessor::renderPreview(int32_t inputChannelCount, float* const outputs[], int32_t outputChannelCount,
                                  int32_t* windowSize)
{
    PluginState& state = pluginState();
    const int32_t length = *windowSize;
    BridgeBuffer* block = state.bridgeBlock.load(std::memory_order_acquire);
    const uint64_t now = tickMs();
    // Rejecting counts below 1 here also protects the division by inputChannelCount below. The
    // Bridge is checked again for each window because it can become active in the middle of a
    // preview.
    if (!block || inputChannelCount < 1
        || now - state.lastBridgeTick.load(std::memory_order_relaxed) <= kActiveMs) {
        silenceBuffers(outputs, outputChannelCount, 0, length);
        return;
    }
    // The block holds interleaved samples, so its room in frames shrinks as the channels grow. The
    // wait below is still bounded by the full window length, not by this capacity.
    const int32_t capacity = std::min(length, BridgeBuffer::kSampleCapacity / inputChannelCount);
    bridgeStore(block->hostTick, now);
    bridgeStore(block->framesRequested, capacity);
    const int32_t ready = waitForDelivery(*block, waitBoundNs(length, sessionRate()), nullptr);
    if (ready == 0) {
        // The window size is left as it was, so a late editor yields a full window of silence.
        silenceBuffers(outputs, outputChannelCount, 0, length);
        return;
    }
    const int copyCount = std::min(inputChannelCount, outputChannelCount);
    *windowSize = takeDelivery(*block, ready, capacity, inputChannelCount, copyCount, outputs, outputChannelCount,
                               length);
}

HostResult HostProcessor::PostRender()
{
    if (m_isPreview) {
        // Renewing the stamp lets a preview that begins within 500 ms find the editor already
        // served and not start it again.
        if (BridgeBuffer* block = pluginState().bridgeBlock.load(std::memory_order_acquire))
            bridgeStore(block->hostTick, tickMs());
    } else {
        closeFile();
    }
    return kResultSuccess;
}
