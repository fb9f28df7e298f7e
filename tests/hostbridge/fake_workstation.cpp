// Plays the workstation for the host plug-in library named on the command
// line (the 64-bit or, under qemu-i386, the 32-bit build). Commands come on
// stdin, one per line; every answer is one line unless said otherwise.
//
//   describe [nodescriptor]  calls GetEffectDescriptions with a recording
//                            collection and prints every call it received,
//                            then "result <code>" and "end"; with
//                            nodescriptor the collection hands out no
//                            descriptor
//   call <code> <rate> <length> [contexts]
//                            runs the process procedure registered for the
//                            stem with that native plug-in code ("Ster",
//                            "Quad", "LCR", ...) once on the real-time
//                            thread, with fresh outputs filled with a
//                            sentinel; prints "length=<after> out=<ch0>,...
//                            [ctx1=...] [guard=bad] ms=<elapsed>", each channel
//                            as runs of P (the device's pattern: frame i of
//                            channel c holds 1 + i * channels + c), Z (zero)
//                            and X (anything else), e.g. P6Z2
//   stats <code> <rate> <length> <calls>
//                            runs calls back to back against a serving
//                            device and prints the wait-plus-copy times as
//                            fractions of the buffer period and the reaction
//                            from the device's store to the end of the copy
//                            against one nanosleep(1 ms)
//   analyze <edit|send> <channels> <rate> <frames> <window>
//                            runs the effect's analysis pass over the
//                            known test signal (OfflineHost.h) with a
//                            processor from its factory; prints "analyzed"
//   render <edit|send> <channels> <rate> <frames> <window>
//                            runs a render pass of the effect over the test
//                            signal (a preview for windows up to 8192 frames,
//                            else Import Back); prints "rendered result=<PreRender's>
//                            frames=<rendered> halved=<frames holding exactly
//                            half the input> stalled=<0|1>"
//   maps <prefix>            prints "maps " and the files mapped into this
//                            process whose paths begin with prefix, without
//                            it, sorted and joined by ","
//   quit
//
// The library is a host plug-in (GetEffectDescriptions) or a bundle loader
// (ForwardEffectDescriptions), which describe alike.

#include "tests/hostbridge/OfflineHost.h"

#include "hostbridge/sdk/Collection.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace {

// The monotonic clock is common to all processes on the machine, so stats can compare these times
// with the one the device stored. The seconds are widened before the multiplication, because 3 s
// in nanoseconds already exceeds a 32-bit long.
int64_t nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string quoted(const char* text)
{
    return std::string("\"") + (text ? text : "(null)") + "\"";
}

// Shows a value as four characters, highest byte first, when all four are printable ASCII, else in
// hex: 0x53746572 gives 'Ster', and 1 gives 0x1.
std::string valueText(int32_t value)
{
    const uint32_t bits = uint32_t(value);
    char code[5] = { char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits), 0 };
    bool printable = true;
    for (int i = 0; i < 4; ++i)
        printable = printable && code[i] >= 0x20 && code[i] < 0x7f;
    char text[32];
    if (printable)
        snprintf(text, sizeof text, "'%s'", code);
    else
        snprintf(text, sizeof text, "0x%X", bits);
    return text;
}

// Names pointers by first appearance, so the output does not depend on
// where the library was loaded.
class Labels
{
public:
    // Numbers start at 1 for each prefix: the first pointer under "p" is p1, the next new one p2,
    // and the first one seen again is p1. Null takes no number.
    std::string operator()(const char* prefix, const void* pointer)
    {
        if (!pointer)
            return "none";
        auto& table = m_tables[prefix];
        auto found = table.find(pointer);
        // The size is read before the new entry goes in, hence the + 1.
        if (found == table.end())
            found = table.emplace(pointer, int(table.size()) + 1).first;
        return prefix + std::to_string(found->second);
    }

private:
    // One table per prefix, so the same address may carry different numbers in different roles.
    std::map<std::string, std::map<const void*, int>> m_tables;
};

// What call and stats need to run a described component. A later registration under the same code
// replaces the earlier one.
struct Stem
{
    NativeProcessProc process = nullptr;
    int32_t channels = 0;
};

// Everything the recording objects report goes through here.
struct Recorder
{
    Labels labels;
    // The library only gets plain pointers to these objects; they live here until the next
    // describe. Freeing one earlier could let a new object take its address, and Labels would then
    // give both the same name.
    std::vector<std::unique_ptr<AAX_IPropertyMap>> maps;
    std::vector<std::unique_ptr<AAX_IComponentDescriptor>> components;
    std::vector<std::unique_ptr<AAX_IEffectDescriptor>> descriptors;
    std::map<std::string, Stem> stems; // by native plug-in code
    std::map<std::string, ObjectFactory> processors; // by effect id
    // Shared by all components, so the last declaration for a role wins. Instance uses the values
    // as indexes into its four slots, so each role must have been declared with a field from 0 to
    // 3 before an Instance is built.
    int32_t fieldOf[4] = { -1, -1, -1, -1 }; // slot of inputs, outputs, length, rate

    void line(const std::string& text) { printf("%s\n", text.c_str()); }
};

// Prints each property as it is added and also keeps it, so that AddProcessProc_Native can read
// the plug-in code and the stem format back.
class PropertyMap : public AAX_IPropertyMap
{
public:
    explicit PropertyMap(Recorder& recorder) : m_recorder(recorder) {}
    HostResult AddProperty(PropertyId id, PropertyValue value) override
    {
        m_values.emplace_back(id, value);
        m_recorder.line(m_recorder.labels("m", this) + " AddProperty " + std::to_string(id) + " " + valueText(value));
        return kResultSuccess;
    }
    // The first entry for an id wins, and a property that was never added reads as 0, just like
    // one added with the value 0.
    int32_t value(PropertyId id) const
    {
        for (const auto& entry : m_values) {
            if (entry.first == id)
                return entry.second;
        }
        return 0;
    }

private:
    Recorder& m_recorder;
    std::vector<std::pair<PropertyId, PropertyValue>> m_values;
};

// Shared by components and effect descriptors, which differ only in the prefix their label gets.
// The recorder owns the map; the caller must not delete it.
AAX_IPropertyMap* newMap(Recorder& recorder, const void* owner, const char* ownerPrefix)
{
    recorder.maps.emplace_back(new PropertyMap(recorder));
    AAX_IPropertyMap* map = recorder.maps.back().get();
    recorder.line(recorder.labels(ownerPrefix, owner) + " NewPropertyMap -> " + recorder.labels("m", map));
    return map;
}

// Logs a component's declarations. The role numbers passed to declare (0 inputs, 1 outputs, 2
// length, 3 rate) must keep the order of the fields array in Instance's constructor, which looks
// the slots up by them.
class Component : public AAX_IComponentDescriptor
{
public:
    explicit Component(Recorder& recorder) : m_recorder(recorder) {}
    HostResult AddAudioIn(int32_t field) override { return declare(0, "AddAudioIn", field); }
    HostResult AddAudioOut(int32_t field) override { return declare(1, "AddAudioOut", field); }
    HostResult AddAudioBufferLength(int32_t field) override { return declare(2, "AddAudioBufferLength", field); }
    HostResult AddSampleRate(int32_t field) override { return declare(3, "AddSampleRate", field); }
    AAX_IPropertyMap* NewPropertyMap() override { return newMap(m_recorder, this, "c"); }
    HostResult AddProcessProc_Native(NativeProcessProc process, AAX_IPropertyMap* properties,
                                     InstanceInitProc init, BackgroundProc background, int32_t* id) override
    {
        Labels& labels = m_recorder.labels;
        // Each label in this line has a prefix of its own, so the numbers don't depend on the
        // order in which the operands are evaluated.
        m_recorder.line(labels("c", this) + " AddProcessProc_Native " + labels("p", reinterpret_cast<void*>(process))
                        + " " + labels("m", properties) + " init=" + labels("i", reinterpret_cast<void*>(init))
                        + " background=" + labels("b", reinterpret_cast<void*>(background))
                        + " id=" + labels("id", id));
        // The cast is unchecked: properties must be a map that came from NewPropertyMap here.
        const auto* map = static_cast<const PropertyMap*>(properties);
        const uint32_t code = uint32_t(map->value(kPropertyNativePluginCode));
        // The code is unpacked highest byte first and loses its trailing spaces, since a command's
        // word can't contain any: "LCR " is stored as "LCR".
        std::string name = { char(code >> 24), char(code >> 16), char(code >> 8), char(code) };
        name.erase(name.find_last_not_of(' ') + 1);
        m_recorder.stems[name] = { process, stemChannelCount(map->value(kPropertyOutputStemFormat)) };
        return kResultSuccess;
    }

private:
    HostResult declare(int role, const char* call, int32_t field)
    {
        m_recorder.fieldOf[role] = field;
        m_recorder.line(m_recorder.labels("c", this) + " " + call + " " + std::to_string(field));
        return kResultSuccess;
    }
    Recorder& m_recorder;
};

// Logs an effect's description and keeps the one thing used later, its processor factory.
// Components are only logged here, as their procedures were already recorded by
// AddProcessProc_Native.
class Descriptor : public AAX_IEffectDescriptor
{
public:
    explicit Descriptor(Recorder& recorder) : m_recorder(recorder) {}
    AAX_IComponentDescriptor* NewComponentDescriptor() override
    {
        m_recorder.components.emplace_back(new Component(m_recorder));
        AAX_IComponentDescriptor* component = m_recorder.components.back().get();
        m_recorder.line(label() + " NewComponentDescriptor -> " + m_recorder.labels("c", component));
        return component;
    }
    HostResult AddComponent(AAX_IComponentDescriptor* component) override
    {
        return say("AddComponent " + m_recorder.labels("c", component));
    }
    HostResult AddName(const char* name) override { return say("AddName " + quoted(name)); }
    HostResult AddCategory(uint32_t category) override { return say("AddCategory " + valueText(int32_t(category))); }
    HostResult AddProcPtr(ObjectFactory factory, FactoryRole role) override
    {
        if (role == FactoryRole::HostProcessor)
            processor = factory;
        const char* roleName = role == FactoryRole::HostProcessor ? "HostProcessor" : role == FactoryRole::Gui ? "Gui" : "?";
        return say(std::string("AddProcPtr ") + roleName + " " + m_recorder.labels("f", reinterpret_cast<void*>(factory)));
    }
    AAX_IPropertyMap* NewPropertyMap() override { return newMap(m_recorder, this, "d"); }
    HostResult SetProperties(AAX_IPropertyMap* properties) override
    {
        return say("SetProperties " + m_recorder.labels("m", properties));
    }

    // AddEffect copies this into the recorder, so a factory added after that call would not be
    // found by newProcessor.
    ObjectFactory processor = nullptr;

private:
    std::string label() { return m_recorder.labels("d", this); }
    HostResult say(const std::string& text)
    {
        m_recorder.line(label() + " " + text);
        return kResultSuccess;
    }
    Recorder& m_recorder;
};

// The entry point handed to the library. It lives only for the length of one describe call, while
// everything it creates belongs to the recorder and outlasts it.
class Collection : public AAX_ICollection
{
public:
    Collection(Recorder& recorder, bool withDescriptors) : m_recorder(recorder), m_withDescriptors(withDescriptors) {}
    AAX_IEffectDescriptor* NewDescriptor() override
    {
        Descriptor* descriptor = nullptr;
        if (m_withDescriptors) {
            m_recorder.descriptors.emplace_back(new Descriptor(m_recorder));
            descriptor = static_cast<Descriptor*>(m_recorder.descriptors.back().get());
        }
        // Without descriptors this prints "NewDescriptor -> none" and the library gets null.
        m_recorder.line("NewDescriptor -> " + m_recorder.labels("d", descriptor));
        return descriptor;
    }
    HostResult AddEffect(const char* id, AAX_IEffectDescriptor* descriptor) override
    {
        m_recorder.line("AddEffect " + quoted(id) + " " + m_recorder.labels("d", descriptor));
        // Null ids and descriptors are logged but not stored. The cast relies on the descriptor
        // having come from NewDescriptor.
        if (descriptor && id)
            m_recorder.processors[id] = static_cast<Descriptor*>(descriptor)->processor;
        return kResultSuccess;
    }
    HostResult SetManufacturerName(const char* name) override
    {
        m_recorder.line("SetManufacturerName " + quoted(name));
        return kResultSuccess;
    }
    HostResult AddPackageName(const char* name) override
    {
        m_recorder.line("AddPackageName " + quoted(name));
        return kResultSuccess;
    }
    HostResult SetPackageVersion(uint32_t version) override
    {
        m_recorder.line("SetPackageVersion " + std::to_string(version));
        return kResultSuccess;
    }

private:
    Recorder& m_recorder;
    bool m_withDescriptors;
};

// The workstation's real-time thread: runs one job at a time for the
// command loop, which waits for it.
class RealTimeThread
{
public:
    RealTimeThread() : m_thread([this] { loop(); }) {}
    ~RealTimeThread()
    {
        // The null job sets m_quit on the thread itself, so the loop ends after that round and
        // join can return.
        run(nullptr);
        m_thread.join();
    }
    // Runs job on the thread and returns when it is done; null ends the thread.
    void run(std::function<void()> job)
    {
        // Because run returns only when the job is done, a job may capture the caller's locals by
        // reference. A job must not call run itself: it would wait for its own end.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_job = job ? std::move(job) : std::function<void()>([this] { m_quit = true; });
        m_pending = true;
        m_changed.notify_all();
        // One condition variable serves both directions, so each side waits with a predicate on
        // m_pending. The wait gives up the mutex, which lets the loop take the job.
        m_changed.wait(lock, [this] { return !m_pending; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            m_changed.wait(lock, [this] { return m_pending; });
            // The job runs without the mutex. m_job can't change meanwhile, since the caller in
            // run is still waiting for m_pending to clear.
            lock.unlock();
            m_job();
            lock.lock();
            m_pending = false;
            m_changed.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    bool m_pending = false;
    bool m_quit = false;
    // Declared last, so the mutex, the condition variable and the flags exist before the thread
    // starts using them.
    std::thread m_thread;
};

// Neither zero nor a pattern value, as those are whole numbers from 1 up, so a sample left
// untouched shows as X in a summary.
constexpr float kSentinel = -7.5f;
// Extra frames behind each output that must still hold the sentinel after a call; they reveal a
// write of up to four frames past the end.
constexpr int32_t kGuardFrames = 4;

// One effect instance's context record and its buffers.
struct Instance
{
    std::vector<std::vector<float>> outputs;
    std::vector<float*> outputPointers;
    std::vector<std::vector<float>> inputs;
    std::vector<float*> inputPointers;
    int32_t length = 0;
    float rate = 0;
    // Points at this object's own length, rate and pointer arrays, so a copied or moved Instance
    // would still refer to the old one. In call, unique_ptr keeps each instance at a fixed address
    // while the vector grows.
    void* slots[4] = {};

    Instance(const Recorder& recorder, int32_t channels, int32_t frames, float sampleRate)
        : length(frames), rate(sampleRate)
    {
        for (int c = 0; c < channels; ++c) {
            outputs.emplace_back(size_t(frames + kGuardFrames), kSentinel);
            inputs.emplace_back(size_t(frames), 0.0f);
        }
        for (int c = 0; c < channels; ++c) {
            outputPointers.push_back(outputs[size_t(c)].data());
            inputPointers.push_back(inputs[size_t(c)].data());
        }
        // Taken only once both pointer vectors are full, since a push_back may move their storage.
        // If the library declared its outputs as field 0, slots[0] gets outputPointers.data().
        void* fields[4] = { inputPointers.data(), outputPointers.data(), &length, &rate };
        for (int role = 0; role < 4; ++role)
            slots[recorder.fieldOf[role]] = fields[role];
    }

    // frames is the length asked for, not the one the call left behind: with 512 frames, samples
    // 512 to 515 of each channel are checked.
    bool guardsIntact(int32_t frames) const
    {
        for (const auto& output : outputs) {
            for (size_t i = size_t(frames); i < output.size(); ++i) {
                if (output[i] != kSentinel)
                    return false;
            }
        }
        return true;
    }

    std::string summary(int32_t frames) const
    {
        const int channels = int(outputs.size());
        std::string text;
        for (int c = 0; c < channels; ++c) {
            char kind = 0;
            long run = 0;
            std::string runs;
            // Goes one step past the end, where next stays 0 and so differs from any kind, which
            // writes out the last run. For P6Z2 the runs are written at i = 6 and i = 8. With no
            // frames the text stays empty.
            for (int32_t i = 0; i <= frames; ++i) {
                char next = 0;
                if (i < frames) {
                    const float value = outputs[size_t(c)][size_t(i)];
                    // In a two-channel block, frame 3 of channel 1 must hold 1 + 3 * 2 + 1 = 8 to
                    // count as P.
                    next = value == 0.0f ? 'Z' : value == float(1 + int64_t(i) * channels + c) ? 'P' : 'X';
                }
                if (next != kind && run) {
                    runs += kind + std::to_string(run);
                    run = 0;
                }
                kind = next;
                ++run;
            }
            text += (c ? "," : "") + runs;
        }
        return text;
    }
};

// Holds the loaded library and what its last description registered. describeEffects has to run
// before call, stats, analyze or render, which otherwise find no stem or processor and print an
// error. realTime comes after recorder, so at the end its thread is joined before the recorded
// objects go.
struct Workstation
{
    void* library = nullptr;
    HostResult (*describe)(AAX_ICollection*) = nullptr;
    std::unique_ptr<Recorder> recorder;
    RealTimeThread realTime;

    // Null when nothing was described yet or the code is unknown. The pointer leads into the
    // recorder and ends with the next describe.
    const Stem* stem(const std::string& code) const
    {
        if (!recorder)
            return nullptr;
        const auto found = recorder->stems.find(code);
        return found == recorder->stems.end() ? nullptr : &found->second;
    }

    void describeEffects(const char* variant)
    {
        // A fresh recorder starts the labels at 1 again and drops the stems and processors of the
        // previous description.
        recorder.reset(new Recorder);
        Collection collection(*recorder, strcmp(variant, "nodescriptor") != 0);
        const HostResult result = describe(&collection);
        printf("result %d\nend\n", result);
    }

    void call(const std::string& code, float rate, int32_t length, int contexts)
    {
        const Stem* target = stem(code);
        if (!target || contexts < 1) {
            printf("error: no stem %s\n", code.c_str());
            return;
        }
        std::vector<std::unique_ptr<Instance>> instances;
        std::vector<void*> array;
        for (int k = 0; k < contexts; ++k) {
            instances.emplace_back(new Instance(*recorder, target->channels, length, rate));
            // Each element is the address of one context's slots array, which is the record the
            // process procedure works on.
            array.push_back(instances.back()->slots);
        }
        int64_t elapsed = 0;
        // The clock is read inside the job, so handing it to the thread and waking up again don't
        // count. The procedure gets its contexts as a range, the second pointer being one past the
        // last.
        realTime.run([&] {
            const int64_t start = nowNs();
            target->process(array.data(), array.data() + array.size());
            elapsed = nowNs() - start;
        });
        const Instance& first = *instances[0];
        // Only the first context's length is printed. The summaries cover the length asked for, so
        // if the procedure shortened it, the frames it left alone show up as X.
        std::string line = "length=" + std::to_string(first.length) + " out=" + first.summary(length);
        bool guards = true;
        for (int k = 0; k < contexts; ++k)
            guards = guards && instances[size_t(k)]->guardsIntact(length);
        for (int k = 1; k < contexts; ++k)
            line += " ctx" + std::to_string(k) + "=" + instances[size_t(k)]->summary(length);
        if (!guards)
            line += " guard=bad";
        printf("%s ms=%.3f\n", line.c_str(), double(elapsed) / 1e6);
    }

    // The processor of the effect whose id ends in "." + effect, from its factory.
    AAX_CHostProcessor* newProcessor(const std::string& effect) const
    {
        if (!recorder)
            return nullptr;
        for (const auto& entry : recorder->processors) {
            const std::string& id = entry.first;
            // The size test leaves room for the dot: for "edit", an id "a.edit" matches, while
            // "a.preedit" and a bare "edit" don't. Ids are tried in sorted order, and an effect
            // without a processor factory is passed over.
            if (entry.second && id.size() > effect.size() && id.compare(id.size() - effect.size(), std::string::npos, effect) == 0
                && id[id.size() - effect.size() - 1] == '.')
                return static_cast<AAX_CHostProcessor*>(entry.second());
        }
        return nullptr;
    }

    // The low 16 bits hold the channel count in each form: 1 gives 0x00001, 2 gives 0x10002 and 6
    // gives 0x7F0006.
    static StemFormat stemOf(int channels)
    {
        return channels == 1 ? 0x00001 : channels == 2 ? 0x10002 : 0x7F0000 | channels;
    }

    void analyze(const std::string& effect, int channels, float rate, int64_t frames, int32_t window)
    {
        std::unique_ptr<AAX_CHostProcessor> processor(newProcessor(effect));
        if (!processor || channels < 1 || window < 1) {
            printf("error: no processor %s\n", effect.c_str());
            return;
        }
        FakeController controller(rate, stemOf(channels));
        processor->Initialize(&controller);
        // The only call that tells the processor the exact frame count, so it comes before the
        // pass: runAnalysis hands over whole windows, and 10 frames in windows of 4 reach it as
        // 12.
        processor->InitOutputBounds(0, frames);
        runAnalysis(*processor, channels, frames, window);
        // Says only that the pass came to its end; no result of the processor's calls is looked
        // at.
        printf("analyzed\n");
    }

    void render(const std::string& effect, int channels, float rate, int64_t frames, int32_t window)
    {
        std::unique_ptr<AAX_CHostProcessor> processor(newProcessor(effect));
        if (!processor || channels < 1 || window < 1) {
            printf("error: no processor %s\n", effect.c_str());
            return;
        }
        FakeController controller(rate, stemOf(channels));
        processor->Initialize(&controller);
        processor->InitOutputBounds(0, frames);
        const Buffers input = Buffers::testSignal(channels, frames);
        // Lies outside half the signal's range, so a frame that was never rendered can't count as
        // halved.
        Buffers output(channels, frames, -7.5f);
        const RenderResult result = runRender(*processor, input, frames, window, output);
        // Counts over the whole selection, not just the frames rendered, and a frame counts only
        // when all its channels match. The comparison can be exact, because half of a multiple of
        // 1/1024 has an exact float value.
        int64_t halved = 0;
        for (int64_t i = 0; i < frames; ++i) {
            bool half = true;
            for (int c = 0; c < channels; ++c)
                half = half && output.channels[size_t(c)][size_t(i)] == 0.5f * input.channels[size_t(c)][size_t(i)];
            halved += half ? 1 : 0;
        }
        // int64_t is a different type in the 32-bit and 64-bit builds, so the casts make the
        // arguments fit %lld in both.
        printf("rendered result=%d frames=%lld halved=%lld stalled=%d\n", result.preRender,
               static_cast<long long>(result.framesRendered), static_cast<long long>(halved), result.stalled ? 1 : 0);
    }

    static void printMaps(const std::string& prefix)
    {
        std::ifstream maps("/proc/self/maps");
        // A library is mapped in several pieces, each with its own line; the set keeps one entry
        // per path and sorts them.
        std::set<std::string> files;
        for (std::string line; std::getline(maps, line);) {
            // The columns before the path hold no slash, so the first one starts it. The prefix is
            // compared as plain text: "/lib" would also match "/lib64/x" and leave "64/x", so a
            // folder should be given with its closing slash.
            const size_t path = line.find('/');
            if (path != std::string::npos && line.compare(path, prefix.size(), prefix) == 0)
                files.insert(line.substr(path + prefix.size()));
        }
        std::string text = "maps ";
        // "maps " is 5 characters long, so a longer text means that an entry came before and a
        // comma is due.
        for (const std::string& file : files)
            text += (text.size() > 5 ? "," : "") + file;
        printf("%s\n", text.c_str());
    }

    void stats(const std::string& code, float rate, int32_t length, int calls)
    {
        const Stem* target = stem(code);
        // The serving device notes its store time in the block's text area
        // that the host side leaves alone.
        const int object = shm_open("/buffer.audio.kvp", O_RDONLY | O_CLOEXEC, 0);
        void* view = object >= 0 ? mmap(nullptr, 8389160, PROT_READ, MAP_SHARED, object, 0) : MAP_FAILED;
        if (!target || calls < 1 || view == MAP_FAILED) {
            printf("error: no stem or block\n");
            return;
        }
        // Must point at the reservedText the device stamps. The offset is written out here, so a
        // change to the block's layout has to be repeated in this line.
        const auto* storeTime = reinterpret_cast<const int64_t*>(static_cast<const char*>(view) + 0x800114);

        // Measures what a 1 ms sleep really takes on this machine. The reactions are divided by
        // the median, so they can be compared between machines with coarser and finer timers.
        std::vector<double> sleeps;
        for (int i = 0; i < 200; ++i) {
            const int64_t start = nowNs();
            timespec span { 0, 1000000 };
            nanosleep(&span, nullptr);
            sleeps.push_back(double(nowNs() - start));
        }
        std::sort(sleeps.begin(), sleeps.end());
        const double sleepNs = sleeps[sleeps.size() / 2];

        // 512 frames at 48000 Hz make a period of about 10.67 ms.
        const double periodNs = double(length) * 1e9 / double(rate);
        std::vector<double> fractions;
        std::vector<double> reactions;
        int silent = 0;
        Instance instance(*recorder, target->channels, length, rate);
        void* array[1] = { instance.slots };
        realTime.run([&] {
            for (int i = 0; i < calls; ++i) {
                // The procedure has the address of length and may have changed it, so each call
                // starts from the full size. The outputs are not refilled, so a call that writes
                // nothing leaves the samples of the one before.
                instance.length = length;
                const int64_t start = nowNs();
                target->process(array, array + 1);
                const int64_t end = nowNs();
                // Stored after end was taken, so the vector's growth is not part of the measured
                // time.
                fractions.push_back(double(end - start) / periodNs);
                const int64_t stored = __atomic_load_n(storeTime, __ATOMIC_ACQUIRE);
                // The pattern starts with 1, so a zero first sample means the call delivered
                // silence. Otherwise the device's stamp counts only when it falls within this
                // call; an older one belongs to an earlier request.
                if (instance.outputs[0][0] == 0.0f)
                    ++silent;
                else if (stored >= start && stored <= end)
                    reactions.push_back(double(end - stored) / sleepNs);
            }
        });
        // The jobs read storeTime through this view, so it goes only after run has returned.
        munmap(view, 8389160);
        close(object);

        // Sorts a copy, as values comes in by value. Of 100 values, a share of 0.5 picks index 50,
        // and 1.0 would pick 100 and is held to 99, the maximum. The empty case must return first,
        // since size() - 1 would wrap around.
        auto percentile = [](std::vector<double> values, double share) {
            if (values.empty())
                return 0.0;
            std::sort(values.begin(), values.end());
            return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
        };
        printf("stats frames=%d period_us=%.1f sleep1ms_us=%.1f wait+copy/period p50=%.3f p99=%.3f max=%.3f"
               " reaction/sleep1ms p50=%.3f p99=%.3f max=%.3f reacted=%zu silent=%d\n",
               length, periodNs / 1e3, sleepNs / 1e3, percentile(fractions, 0.5), percentile(fractions, 0.99),
               percentile(fractions, 1.0), percentile(reactions, 0.5), percentile(reactions, 0.99),
               percentile(reactions, 1.0), reactions.size(), silent);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // On a pipe, stdout would otherwise be fully buffered, and a driver waiting for an answer
    // would not see it in time.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 2) {
        fprintf(stderr, "usage: fake_workstation <host plug-in library>\n");
        return 2;
    }
    Workstation workstation;
    // RTLD_NOW makes an unresolved symbol fail here, with a message, rather than in the middle of
    // a later call.
    workstation.library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (workstation.library) {
        void* describe = dlsym(workstation.library, "GetEffectDescriptions");
        if (!describe)
            describe = dlsym(workstation.library, "ForwardEffectDescriptions");
        workstation.describe = reinterpret_cast<HostResult (*)(AAX_ICollection*)>(describe);
    }
    // Covers both a library that didn't load and one with neither entry point; dlerror describes
    // the last failure.
    if (!workstation.describe) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }

    char text[1024];
    while (fgets(text, sizeof text, stdin)) {
        char command[32] = {};
        char word[32] = {};
        float rate = 0;
        int length = 0;
        int count = 1;
        // The line is read in both argument layouts before the command is looked at. This one
        // serves call and stats: "call Ster 48000 512" gives 4 fields, so the context count stays
        // 1.
        const int fields = sscanf(text, "%31s %31s %f %d %d", command, word, &rate, &length, &count);
        int channels = 0;
        float passRate = 0;
        long long frames = 0;
        int window = 0;
        // Skipped words don't count, so 4 means that the channels, rate, frames and window of
        // analyze or render were all there. With fewer, such a command falls through to the error
        // answer.
        const bool pass = sscanf(text, "%*s %*s %d %f %lld %d", &channels, &passRate, &frames, &window) == 4;
        if (!strcmp(command, "analyze") && pass)
            workstation.analyze(word, channels, passRate, frames, window);
        else if (!strcmp(command, "render") && pass)
            workstation.render(word, channels, passRate, frames, window);
        else if (!strcmp(command, "maps"))
            Workstation::printMaps(std::string(text + 5, strcspn(text + 5, "\n")));
        else if (!strcmp(command, "describe"))
            workstation.describeEffects(fields >= 2 ? word : "");
        else if (!strcmp(command, "call") && fields >= 4)
            workstation.call(word, rate, length, fields == 5 ? count : 1);
        else if (!strcmp(command, "stats") && fields == 5)
            workstation.stats(word, rate, length, count);
        else if (!strcmp(command, "quit"))
            break;
        else
            printf("error: %s", text);
    }
    return 0;
}
