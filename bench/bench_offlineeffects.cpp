// The offline Edit and Send passes over 8 channels of 60 s at 48 kHz: the
// analysis writing the temporary WAV file, and Import Back reading it (as
// 32-bit float, as the analysis writes it, and as 24-bit PCM). Each
// iteration also times its reference on the same bytes, one fwrite or one
// fread of the whole sample data through a C stream, and the counter
// "pass/reference" is the ratio of the two sums. Both stay in the page
// cache: what is measured is the passes' own work beside the C runtime's.

#include "hostbridge/Clock.h"
#include "hostbridge/TextCopy.h"
#include "hostbridge/plugin/EditorLauncher.h"
#include "hostbridge/plugin/EffectFactories.h"
#include "hostbridge/plugin/PluginState.h"
#include "hostbridge/sdk/HostProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// 60 s at 48 kHz gives 2,880,000 frames, so the samples take 2,880,000 * 8 * 4 = 92,160,000 bytes
// as 32-bit float. A pass needs 88 windows: 87 full ones and one of 29,184 frames.
constexpr int kChannels = 8;
constexpr int64_t kFrames = 60 * 48000;
constexpr int32_t kWindow = 32768;
constexpr size_t kSampleBytes = size_t(kFrames) * kChannels * 4;

// Stands in for the host with fixed answers. They have to agree with kChannels and with the 48000
// in kFrames and in the PCM header below.
class Controller : public AAX_IController
{
public:
    HostResult GetSampleRate(float* rate) const override
    {
        *rate = 48000.0f;
        return kResultSuccess;
    }
    HostResult GetInputStemFormat(StemFormat* format) const override
    {
        *format = 0xC0008; // 7.1
        return kResultSuccess;
    }
};

bool startNothing(const char* const[])
{
    return true;
}

// The audio both benchmarks feed to the processor, with one window of output space per channel.
// The pointer arrays are members, so a returned array holds until the next call of the same
// method.
struct Selection
{
    std::vector<std::vector<float>> channels;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    std::vector<std::vector<float>> outputBuffers;

    Selection()
    {
        for (int c = 0; c < kChannels; ++c) {
            std::vector<float> channel(static_cast<size_t>(kFrames));
            // Each channel has its own seed, so the channels differ from one another but are the
            // same in every run.
            uint32_t state = 12345u + uint32_t(c); // fixed seed
            for (float& sample : channel) {
                state = state * 1664525u + 1013904223u;
                // The shift leaves 24 bits, 0 to 16777215. Less 2^23 and divided by 2^23, that
                // gives samples from -1.0 up to just below 1.0, each exact in a float.
                sample = float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
            }
            channels.push_back(std::move(channel));
            outputBuffers.emplace_back(static_cast<size_t>(kWindow));
        }
    }
    const float* const* inputsAt(int64_t frame)
    {
        // clear() keeps the capacity, so after the first window the timed passes refill the array
        // without allocating.
        inputs.clear();
        for (const auto& channel : channels)
            inputs.push_back(channel.data() + frame);
        return inputs.data();
    }
    // Every window is rendered into the same buffers, over the one before. They hold kWindow
    // frames per channel, so a larger size must not be passed with them.
    float* const* outputsForWindow()
    {
        outputs.clear();
        for (auto& buffer : outputBuffers)
            outputs.push_back(buffer.data());
        return outputs.data();
    }
};

Selection& selection()
{
    static Selection s_selection;
    return s_selection;
}

// Must run before anything that reads tempFolder or wavPath, which fillTempPaths sets. The
// replaced starter keeps a pass from launching an editor.
void prepareState()
{
    PluginState& state = pluginState();
    fillTempPaths(state);
    copyText(state.editorPath, sizeof state.editorPath, "/nonexistent/Korvane");
    setEditorStarterForTesting(startNothing);
}

std::unique_ptr<AAX_CHostProcessor> newProcessor(Controller& controller)
{
    std::unique_ptr<AAX_CHostProcessor> processor(static_cast<AAX_CHostProcessor*>(CreateEditProcessor()));
    processor->Initialize(&controller);
    processor->InitOutputBounds(0, kFrames);
    return processor;
}

void analysisPass(AAX_CHostProcessor& processor)
{
    Selection& audio = selection();
    processor.PreAnalyze(kChannels, kWindow);
    for (int64_t first = 0; first < kFrames; first += kWindow) {
        int32_t size = kWindow; // the last window reaches past the selection
        // The last window starts at 2,850,816, where 29,184 frames remain. The input pointer is
        // therefore held at kFrames - kWindow = 2,847,232, so that a full window can still be read
        // inside the channel.
        processor.AnalyzeAudio(audio.inputsAt(std::min<int64_t>(first, kFrames - kWindow)), kChannels, &size);
    }
    processor.PostAnalyze();
}

int64_t renderPass(AAX_CHostProcessor& processor)
{
    Selection& audio = selection();
    processor.PreRender(kChannels, kChannels, kWindow);
    int64_t rendered = 0;
    for (int64_t first = 0; first < kFrames; first += kWindow) {
        // Here the last window is cut to the 29,184 frames left, unlike in the analysis, so the
        // input pointers need no holding back.
        int32_t size = int32_t(std::min<int64_t>(kWindow, kFrames - first));
        processor.RenderAudio(audio.inputsAt(first), kChannels, audio.outputsForWindow(), kChannels, &size);
        // Counts the size as RenderAudio leaves it, since it is passed by pointer. The caller
        // checks the sum.
        rendered += size;
    }
    processor.PostRender();
    return rendered;
}

std::string referencePath()
{
    return std::string(pluginState().tempFolder) + "korvane-bench-reference.raw";
}

void BM_analysisWrite(benchmark::State& state)
{
    prepareState();
    Controller controller;
    // Allocated and filled before the loop, so the reference time covers the file work alone.
    const std::vector<char> bytes(kSampleBytes, 1);
    const std::string reference = referencePath();
    double passNs = 0;
    double referenceNs = 0;
    for (auto _ : state) {
        // A fresh processor per iteration, made before the clock starts so that its set-up is not
        // counted.
        auto processor = newProcessor(controller);
        int64_t start = monotonicNs();
        analysisPass(*processor);
        const int64_t pass = monotonicNs() - start;

        start = monotonicNs();
        FILE* file = fopen(reference.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        // Inside the timing because fclose hands over what the stream still buffers.
        fclose(file);
        const int64_t one = monotonicNs() - start;

        state.SetIterationTime(double(pass) / 1e9);
        passNs += double(pass);
        referenceNs += double(one);
    }
    remove(reference.c_str());
    state.counters["pass/reference"] = passNs / referenceNs;
    state.SetBytesProcessed(state.iterations() * int64_t(kSampleBytes));
}
BENCHMARK(BM_analysisWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Writes the selection at the temporary path as 24-bit PCM, the way an
// editor may export it back.
void writePcm24()
{
    Selection& audio = selection();
    const uint32_t dataBytes = uint32_t(kFrames * kChannels * 3);
    std::string header = std::string("RIFF") + std::string(4, '\0') + "WAVEfmt ";
    // Appends the low bytes of a value, lowest first, as WAV stores them: put(48000, 4) gives 80
    // BB 00 00 in hex.
    auto put = [&header](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header += char((value >> (8 * i)) & 0xFF);
    };
    put(16, 4);
    put(1, 2);
    put(kChannels, 2);
    put(48000, 4);
    put(48000 * 3 * kChannels, 4);
    put(3 * kChannels, 2);
    put(24, 2);
    header += "data";
    put(dataBytes, 4);
    std::vector<char> data;
    data.reserve(dataBytes);
    for (int64_t i = 0; i < kFrames; ++i) {
        for (int c = 0; c < kChannels; ++c) {
            // Scaling by 8388607 keeps -1.0 within 24 bits, as -8388607. The three low bytes then
            // hold the value in two's complement.
            const int32_t value = int32_t(audio.channels[size_t(c)][size_t(i)] * 8388607.0f);
            data.insert(data.end(), { char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF) });
        }
    }
    FILE* file = fopen(pluginState().wavPath, "wb");
    fwrite(header.data(), 1, header.size(), file);
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
}

void BM_importBackRead(benchmark::State& state)
{
    const bool pcm24 = state.range(0) == 24;
    prepareState();
    Controller controller;
    // Runs for both formats. For 24 bits writePcm24 then replaces the float file at the same path.
    analysisPass(*newProcessor(controller)); // the folder and a float file
    if (pcm24)
        writePcm24();
    const size_t sampleBytes = pcm24 ? kSampleBytes / 4 * 3 : kSampleBytes;
    std::vector<char> bytes(sampleBytes);
    double passNs = 0;
    double referenceNs = 0;
    int64_t rendered = 0;
    for (auto _ : state) {
        auto processor = newProcessor(controller);
        int64_t start = monotonicNs();
        rendered += renderPass(*processor);
        const int64_t pass = monotonicNs() - start;

        start = monotonicNs();
        // The reference opens the file that the pass has just read, so it has to survive
        // PostRender, and the next iteration needs it too.
        FILE* file = fopen(pluginState().wavPath, "rb");
        // Skips the header: 44 bytes as writePcm24 builds it, 68 in the analysis's float file. A
        // change to either header must be followed here, or the read starts at the wrong byte.
        fseek(file, long(pcm24 ? 44 : 68), SEEK_SET);
        const size_t got = fread(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        const int64_t one = monotonicNs() - start;
        benchmark::DoNotOptimize(got);

        state.SetIterationTime(double(pass) / 1e9);
        passNs += double(pass);
        referenceNs += double(one);
    }
    // A pass that delivers fewer frames would look fast, so the run is reported as an error unless
    // the sum is exact: 28,800,000 frames for 10 iterations.
    if (rendered != state.iterations() * kFrames)
        state.SkipWithError("frames missing");
    state.counters["pass/reference"] = passNs / referenceNs;
    state.SetBytesProcessed(state.iterations() * int64_t(sampleBytes));
}
BENCHMARK(BM_importBackRead)->Arg(32)->Arg(24)->ArgName("bits")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
