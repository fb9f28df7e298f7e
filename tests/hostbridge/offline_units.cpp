// The offline Edit and Send effects and the effect windows, for the 64-bit
// and the 32-bit build: the temporary WAV file the analysis writes, Import
// Back of every format, the preview over the shared block, what would be
// started, and the windows' pictures and button names.

#include "tests/hostbridge/HostCheck.h"
#include "tests/hostbridge/OfflineHost.h"
#include "tests/hostbridge/TestFiles.h"

#include "hostbridge/Clock.h"
#include "hostbridge/TextCopy.h"
#include "hostbridge/plugin/BridgeBlock.h"
#include "hostbridge/plugin/BridgeBuffer.h"
#include "hostbridge/plugin/EditorLauncher.h"
#include "hostbridge/plugin/EffectFactories.h"
#include "hostbridge/plugin/Gui.h"
#include "hostbridge/plugin/HostProcessor.h"
#include "hostbridge/plugin/PluginState.h"
#include "hostbridge/plugin/View.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first word of each command line that the tests expect to see started, and the value the
// plug-in state holds for the installed editor.
constexpr const char* kEditorPath = "/opt/korvane/bin/Korvane";
constexpr StemFormat kStereoStem = 0x10002;

// --- What would be started, and what was said -------------------------------

std::vector<std::vector<std::string>> s_started;

// Stands in for the real start of the editor: it takes a null-terminated list of arguments, keeps
// copies of the strings in s_started and reports success. Tests clear s_started before the call
// they look at.
bool recordStart(const char* const arguments[])
{
    std::vector<std::string> line;
    for (const char* const* argument = arguments; *argument; ++argument)
        line.emplace_back(*argument);
    s_started.push_back(line);
    return true;
}

// Set in main before the first case runs, and handed to the code under test through an environment
// variable.
std::string s_warningLog;

// The warnings since the last call, one per line.
std::string takeWarnings()
{
    // Reading and then removing the log is what limits the answer to new warnings. The checks for
    // "no warnings" count on a missing log reading as an empty string.
    const std::string said = readFile(s_warningLog);
    unlink(s_warningLog.c_str());
    return said;
}

struct ProcessorDeleter
{
    // Deletes through the base class, which needs that class to have a virtual destructor.
    void operator()(AAX_CHostProcessor* processor) const { delete processor; }
};
using Processor = std::unique_ptr<AAX_CHostProcessor, ProcessorDeleter>;

// A processor from the effect's factory, as the workstation makes it.
Processor makeProcessor(bool send, AAX_IController& controller, int64_t frames)
{
    // The cast must name the same class that the factory made its pointer from, as nothing checks
    // it at run time.
    Processor processor(static_cast<AAX_CHostProcessor*>(send ? CreateSendProcessor() : CreateEditProcessor()));
    // The tests declare the controller before the processor, so it is destroyed after it; keep
    // that order when adding a test.
    processor->Initialize(&controller);
    processor->InitOutputBounds(0, frames);
    return processor;
}

const std::string& wavPath()
{
    // Read from the plug-in state once, on the first call, and fixed from then on. That first call
    // must come after main has filled in the temporary paths.
    static const std::string path = pluginState().wavPath;
    return path;
}

// --- Bytes of a WAV file ------------------------------------------------------

std::string le16(uint32_t value)
{
    // Low byte first: 0x1234 becomes the bytes 34 12. Bits above the lowest 16 are dropped.
    return { char(value & 0xFF), char((value >> 8) & 0xFF) };
}

std::string le32(uint32_t value)
{
    // The low half goes first and each half is itself low byte first, so 0x12345678 becomes 78 56
    // 34 12.
    return le16(value & 0xFFFF) + le16(value >> 16);
}

// A chunk with its pad byte; size overrides the stated size.
std::string chunk(const char* id, const std::string& body, int64_t size = -1)
{
    std::string bytes = std::string(id, 4) + le32(uint32_t(size < 0 ? body.size() : size)) + body;
    // The pad byte keeps the next chunk on an even offset and is not counted in the stated size:
    // "abc" states 3 but takes 4 bytes, 12 with the chunk's header.
    return body.size() % 2 ? bytes + '\0' : bytes;
}

std::string riff(const std::string& chunks)
{
    // The stated size leaves out the first 8 bytes, "RIFF" and the size itself, but counts "WAVE".
    // A format chunk of 24 bytes and a data chunk of 16 give 4 + 40 = 44, in a file of 52 bytes.
    return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

// The first 16 bytes of a format chunk's body; blockAlign -1: computed.
std::string formatFields(uint16_t tag, uint16_t channels, uint16_t bits, int blockAlign = -1, uint32_t rate = 48000)
{
    // Stereo at 24 bits gives 2 * 24 / 8 = 6 bytes per frame, and so 288000 bytes per second at
    // 48000. The default is -1 rather than 0 because one import row needs a real block align of
    // zero.
    const uint32_t align = blockAlign < 0 ? uint32_t(channels * bits / 8) : uint32_t(blockAlign);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

std::string extensibleTail(uint16_t bits, uint32_t mask, uint16_t subFormat)
{
    // The 22 counts what follows it: 2 bytes of valid bits, 4 of mask and 16 of sub-format, whose
    // first two bytes vary. With the 16 common bytes and the size field the chunk body is 40
    // bytes. The length 14 is passed because the literal holds zero bytes, which would otherwise
    // end the string early.
    return le16(22) + le16(bits) + le32(mask) + le16(subFormat)
        + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

// A plain file: "fmt " (16 bytes), what comes between, "data".
std::string plainWav(uint16_t tag, uint16_t channels, uint16_t bits, const std::string& samples,
                     const std::string& between = "", const std::string& after = "")
{
    // With nothing in between, the samples start at byte 44: 12 bytes of RIFF header, 24 of format
    // chunk and 8 of data chunk header.
    return riff(chunk("fmt ", formatFields(tag, channels, bits)) + between + chunk("data", samples) + after);
}

template <typename T>
std::string raw(std::initializer_list<T> values, size_t width = sizeof(T))
{
    // Takes the first width bytes of each value as they lie in memory. On a little-endian machine
    // those are the low bytes, which is the order a WAV file wants.
    std::string bytes;
    for (T value : values)
        bytes.append(reinterpret_cast<const char*>(&value), width);
    return bytes;
}

std::string pcm24(std::initializer_list<int32_t> values)
{
    // Three of the four bytes are kept, so -2 becomes FE FF FF. The sign survives as long as the
    // value fits in 24 bits.
    return raw<int32_t>(values, 3);
}

// --- Analysis: the temporary file --------------------------------------------

struct HeaderRow
{
    const char* name;
    int channels;
    StemFormat stem;
    bool extensible;
    // Reaches the expected header only in the extensible form; the float form has no field for it.
    uint32_t mask;
};

std::string expectedHeader(const HeaderRow& row, uint32_t rate, uint32_t dataBytes)
{
    const uint16_t channels = uint16_t(row.channels);
    if (!row.extensible) {
        // 38 is "WAVE" (4), the format chunk (8 + 18) and the data chunk's header (8). With the 8
        // bytes before it, the header is 46 bytes long. The le16(0) says that no extension
        // follows.
        return "RIFF" + le32(38 + dataBytes) + "WAVE" + "fmt " + le32(18) + formatFields(3, channels, 32, -1, rate)
            + le16(0) + "data" + le32(dataBytes);
    }
    // The same sum with a format body of 40 bytes: 4 + 48 + 8 = 60, and a header of 68 bytes. The
    // tag 0xFFFE marks the extensible form, and the real format, 3 for float, moves into the
    // sub-format.
    return "RIFF" + le32(60 + dataBytes) + "WAVE" + "fmt " + le32(40) + formatFields(0xFFFE, channels, 32, -1, rate)
        + extensibleTail(32, row.mask, 3) + "data" + le32(dataBytes);
}

// Runs a whole analysis for each stem format and compares the file byte for byte with a header
// built here, then sample by sample with the test signal. Two rows with two channels but different
// masks show that the count alone does not choose the form.
void analysisHeaders()
{
    const HeaderRow rows[] = {
        { "mono: mask 4, float form", 1, 0x00001, false, 4 },
        { "stereo stem: float form", 2, kStereoStem, false, 3 },
        { "stereo, stem not in the table: mask 3 from the count, float form", 2, 0x7F0002, false, 3 },
        { "5.1: extensible, mask 63", 6, 0x60006, true, 63 },
        { "two channels with another mask: extensible", 2, 0x30004, true, 263 },
        { "quad: extensible", 4, 0x40004, true, 51 },
    };
    // The last windows reach past the selection: 3 * 384 > 1000, and a
    // fourth lies wholly beyond it.
    constexpr int64_t kFrames = 1000;
    // The third window covers frames 768 to 1151, of which 232 belong to the selection; the fourth
    // starts at 1152 and adds nothing.
    constexpr int32_t kWindow = 384;
    for (const HeaderRow& row : rows) {
        RowScope scope(row.name);
        // The header must say 44100: the fraction of the rate is cut off, since rounding would
        // give 44101.
        FakeController controller(44100.7f, row.stem);
        Processor processor = makeProcessor(false, controller, kFrames);
        runAnalysis(*processor, row.channels, kFrames, kWindow, 4);
        // 1000 - 1536 = -536: the count goes on below zero once the windows pass the end of the
        // selection.
        CHECK(static_cast<HostProcessor*>(processor.get())->framesLeft() == kFrames - 4 * kWindow);

        const std::string file = readFile(wavPath());
        // Counted from the selection and not from the windows: 5.1 gives 1000 * 6 * 4 = 24000
        // bytes, although 1536 frames were passed in.
        const uint32_t dataBytes = uint32_t(kFrames * row.channels * 4);
        const std::string header = expectedHeader(row, 44100, dataBytes);
        CHECK(header.size() == (row.extensible ? 68u : 46u));
        CHECK(file.size() == header.size() + dataBytes);
        CHECK(file.compare(0, header.size(), header) == 0);
        // Starts out false when the size is wrong, so the loop below cannot read past the end of a
        // short file.
        bool samplesExact = file.size() == header.size() + dataBytes;
        for (int64_t i = 0; samplesExact && i < kFrames; ++i) {
            for (int c = 0; c < row.channels; ++c) {
                float value;
                // Copied rather than read through a float pointer, because a header of 46 bytes
                // leaves the samples unaligned.
                memcpy(&value, file.data() + header.size() + size_t((i * row.channels + c) * 4), 4);
                samplesExact = samplesExact && value == testSample(i, c);
            }
        }
        CHECK(samplesExact);
    }
    CHECK(takeWarnings().empty());
}

void temporaryFileSafety()
{
    const std::string folder = wavPath().substr(0, wavPath().rfind('/'));
    FakeController controller(48000, kStereoStem);
    struct stat info {};

    {
        RowScope scope("created 0600 in a 0700 folder, a loose folder tightened");
        makeFolders(folder);
        // Loosened on purpose, so that the check for 0700 passes only if the analysis tightened
        // the folder itself.
        chmod(folder.c_str(), 0755);
        runAnalysis(*makeProcessor(false, controller, 10), 2, 10, 10);
        CHECK(stat(folder.c_str(), &info) == 0 && (info.st_mode & 0777) == 0700);
        // lstat does not follow links, so a link to a regular file would fail here.
        CHECK(lstat(wavPath().c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0777) == 0600);
    }
    {
        RowScope scope("a link in the file's place is replaced, its target untouched");
        const std::string target = makeTempFolder() + "/target";
        CHECK(writeFile(target, "keep", 0644));
        // symlink fails if the name is already taken, and the row before left a file there.
        unlink(wavPath().c_str());
        CHECK(symlink(target.c_str(), wavPath().c_str()) == 0);
        runAnalysis(*makeProcessor(false, controller, 10), 2, 10, 10);
        CHECK(readFile(target) == "keep");
        // A header of 46 bytes and 10 frames of 2 channels at 4 bytes.
        CHECK(lstat(wavPath().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 46 + 80);
    }
    {
        RowScope scope("a linked folder is refused: a warning, nothing written or started");
        const std::string elsewhere = makeTempFolder();
        // The real folder is moved aside so that a link can take its name, and is put back at the
        // end because later tests use the same path.
        const std::string moved = folder + ".moved";
        CHECK(rename(folder.c_str(), moved.c_str()) == 0);
        CHECK(symlink(elsewhere.c_str(), folder.c_str()) == 0);
        // The analyses above may have left warnings and starts behind; both are cleared so that
        // the checks speak of this run alone.
        takeWarnings();
        s_started.clear();
        runAnalysis(*makeProcessor(false, controller, 10), 2, 10, 10);
        CHECK(!fileExists(elsewhere + "/ProTools_Data.wav"));
        CHECK(s_started.empty());
        CHECK(takeWarnings() == "Warning: Could not create the temporary file " + wavPath() + "\n");
        // Removes the link and not the folder it points to, which frees the name for the rename
        // below.
        unlink(folder.c_str());
        CHECK(rename(moved.c_str(), folder.c_str()) == 0);
    }
}

// Each row runs one analysis with a single window and checks three results together: the command
// line recorded, the warnings written, and whether the file from before was replaced.
void analysisStartsEditor()
{
    FakeController controller(48000, kStereoStem);
    struct Row
    {
        const char* name;
        bool send;
        const char* editor;
        int64_t frames;
        int channels;
        std::vector<std::string> started; // empty: nothing
        std::string warnings;
        bool fileWritten;
        int64_t sizeLimit = 0; // bytes a file may reach, as on a full disk; 0: no limit
    };
    // Frames that make a file one byte past what a 32-bit RIFF size holds.
    const int64_t tooLong = (int64_t(UINT32_MAX) + 8 - 68) / 32 + 1;
    // With 8 channels a frame takes 32 bytes, so tooLong comes to 134217727 frames and, under a
    // 68-byte header, a RIFF size of 4294967324, above the limit of 4294967295. One frame fewer
    // gives 4294967292, which still fits.
    const Row rows[] = {
        { "Edit", false, kEditorPath, 100, 2, { kEditorPath, "-edit", wavPath(), "-parent", "Pro Tools" }, "", true },
        { "Send", true, kEditorPath, 100, 2, { kEditorPath, "-merge", wavPath(), "-parent", "Pro Tools" }, "", true },
        { "no editor installed: the file, and a warning", false, "", 100, 2, {},
          "Warning: Could not find Korvane Pro 4.0 or higher.\n", true },
        { "over 4 GiB: refused", false, kEditorPath, tooLong, 8, {},
          "Warning: The selection is too long to hand to the editor: a WAV file holds at most 4 GiB.\n", false },
        // A file cut short would reach the editor as a shorter selection. The
        // limit leaves room for the warning, written under it too, but not
        // for the 558 bytes of the file.
        { "a full disk: a warning, no editor", false, kEditorPath, 100, 2, {},
          "Warning: Could not write the temporary file " + wavPath() + "\n", true, 300 },
    };
    for (const Row& row : rows) {
        RowScope scope(row.name);
        // A known content to look for afterwards: if it is still there, the analysis never touched
        // the file.
        CHECK(writeFile(wavPath(), "earlier", 0600));
        takeWarnings();
        s_started.clear();
        copyText(pluginState().editorPath, sizeof pluginState().editorPath, row.editor);
        Processor processor = makeProcessor(row.send, controller, row.frames);
        rlimit unlimited {};
        CHECK(getrlimit(RLIMIT_FSIZE, &unlimited) == 0);
        if (row.sizeLimit > 0) {
            // The write fails as on a full disk instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit is lowered. An ordinary process could not raise the hard limit
            // again, and the rest of the run would be stuck with it.
            rlimit limit = unlimited;
            limit.rlim_cur = rlim_t(row.sizeLimit);
            CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        }
        // Only the first window: the refusal must come before anything is written.
        processor->PreAnalyze(row.channels, 64);
        // 64 of the 100 frames are delivered, which makes the file of 558 bytes: 46 + 64 * 2 * 4.
        Buffers window = Buffers::testSignal(row.channels, 64);
        int32_t size = 64;
        processor->AnalyzeAudio(window.readAt(0).data(), row.channels, &size);
        processor->PostAnalyze();
        // Limit and signal action apply to the whole process, so both are put back before the next
        // row. For rows without a limit this sets the value already in force.
        CHECK(setrlimit(RLIMIT_FSIZE, &unlimited) == 0);
        signal(SIGXFSZ, SIG_DFL);
        CHECK(s_started.size() == (row.started.empty() ? 0u : 1u));
        CHECK(s_started.empty() || s_started[0] == row.started);
        CHECK(takeWarnings() == row.warnings);
        // True when the two sides agree: the old content must remain exactly in the rows that say
        // nothing is written. On a full disk the old content is gone even though the new file is
        // cut short.
        CHECK((readFile(wavPath()) == "earlier") == !row.fileWritten);
    }
    copyText(pluginState().editorPath, sizeof pluginState().editorPath, kEditorPath);
}

// --- Import Back ----------------------------------------------------------------

enum class Tail { Zero, Input };

struct ImportRow
{
    const char* name;
    std::string file; // "-": no file
    int inputs;
    int outputs;
    HostResult result;
    // Left empty, it means that no frame comes from the file, and the whole output is compared
    // with the tail.
    std::vector<float> expected; // interleaved over the outputs, from frame 0
    Tail tail;                   // what the outputs hold after the expected frames
    int64_t frames = 9000;
    int32_t window = 9000;
};

void checkImport(const ImportRow& row, const Buffers& input, const Buffers& output)
{
    // Samples divided by outputs gives frames: four values are two frames over two outputs, but
    // two values are also two frames over one output.
    const int64_t known = int64_t(row.expected.size()) / row.outputs;
    bool exact = true;
    for (int64_t i = 0; i < row.frames; ++i) {
        for (int c = 0; c < row.outputs; ++c) {
            const float value = output.channels[size_t(c)][size_t(i)];
            float wanted = 0.0f;
            if (i < known)
                wanted = row.expected[size_t(i * row.outputs + c)];
            else if (row.tail == Tail::Input && c < row.inputs)
                wanted = input.channels[size_t(c)][size_t(i)];
            if (value != wanted) {
                // Only the first difference is printed, so one shifted file does not flood the log
                // with thousands of lines.
                if (exact)
                    fprintf(stderr, "  [%s] frame %lld channel %d: %.9g, not %.9g\n", row.name, static_cast<long long>(i),
                            c, double(value), double(wanted));
                exact = false;
            }
        }
    }
    CHECK(exact);
}

// Writes each file in the place of the temporary one, renders the selection from it and compares
// the output. The result comes from PreRender, so a refused file is known before any audio is
// asked for.
void importBack()
{
    // One step of 24-bit PCM, 2 to the power -23. It and its multiples in the table are exact in a
    // float, which lets the samples be compared with == and no tolerance.
    const float e23 = 1.0f / 8388608.0f;
    const std::string pcm16Pair = raw<int16_t>({ -32768, 32767, -16384, 0 });
    const std::vector<float> pcm16Values = { -1.0f, 32767.0f / 32768, -0.5f, 0.0f };
    std::vector<float> longFloat;
    std::string longFloatBytes;
    for (int64_t i = 0; i < 20000; ++i) {
        for (int c = 0; c < 2; ++c) {
            // The pattern repeats after 97 frames, which does not divide the window of 10000:
            // frame 0 holds -0.75 and frame 10000 holds -0.609375. A second window that began at
            // the start of the file again would therefore be noticed.
            const float value = float(i % 97 - 48) / 64.0f + float(c);
            longFloat.push_back(value);
            longFloatBytes.append(reinterpret_cast<const char*>(&value), 4);
        }
    }

    // In this table -20007 goes with files whose chunks cannot be followed to a format and its
    // data, and -20009 with files that can be followed but whose format or channel count is not
    // accepted. The count is held against the inputs: stereo fails with one input, yet passes with
    // two inputs and one output. 8-bit PCM is unsigned around 0x80, so 0x40 is (64 - 128) / 128 =
    // -0.5. 12-bit PCM succeeds without a sample being read.
    const std::vector<ImportRow> rows = {
        // Every format, stereo, two frames; then silence, or the input for float 32.
        { "PCM 8", plainWav(1, 2, 8, std::string("\x00\x80\xFF\x40", 4)), 2, 2, 0, { -1.0f, 0.0f, 127.0f / 128, -0.5f }, Tail::Zero },
        { "PCM 16", plainWav(1, 2, 16, pcm16Pair), 2, 2, 0, pcm16Values, Tail::Zero },
        { "PCM 24, negatives stay negative", plainWav(1, 2, 24, pcm24({ -8388608, 1, -1, 4194304 })), 2, 2, 0, { -1.0f, e23, -e23, 0.5f }, Tail::Zero },
        { "PCM 32, sign kept", plainWav(1, 2, 32, raw<int32_t>({ INT32_MIN, 1073741824, -1073741824, 1 })), 2, 2, 0,
          { -1.0f, 0.5f, -0.5f, 1.0f / 2147483648.0f }, Tail::Zero },
        { "float 32", plainWav(3, 2, 32, raw<float>({ 0.25f, -0.75f, 1.5f, -2.0f })), 2, 2, 0, { 0.25f, -0.75f, 1.5f, -2.0f }, Tail::Input },
        { "float 64", plainWav(3, 2, 64, raw<double>({ 0.1, -0.5, 1e-3, 3.0 })), 2, 2, 0, { float(0.1), -0.5f, float(1e-3), 3.0f }, Tail::Zero },
        { "extensible PCM 24", riff(chunk("fmt ", formatFields(0xFFFE, 2, 24) + extensibleTail(24, 3, 1)) + chunk("data", pcm24({ -2, 3, 8388607, -4194304 }))),
          2, 2, 0, { -2 * e23, 3 * e23, 8388607 * e23, -0.5f }, Tail::Zero },
        { "float 32 with a format chunk of 18 bytes", riff(chunk("fmt ", formatFields(3, 2, 32) + le16(0)) + chunk("data", raw<float>({ 0.5f, 0.25f }))),
          2, 2, 0, { 0.5f, 0.25f }, Tail::Input },
        // Chunks around the data.
        { "a LIST chunk after the data is not audio", plainWav(1, 2, 16, pcm16Pair, "", chunk("LIST", std::string(64, '\x55'))),
          2, 2, 0, pcm16Values, Tail::Zero },
        { "an odd chunk before the data, with its pad byte", plainWav(1, 2, 16, pcm16Pair, chunk("junk", "abc")), 2, 2, 0, pcm16Values, Tail::Zero },
        { "a data size past the file's end", riff(chunk("fmt ", formatFields(1, 2, 16)) + "data" + le32(100000) + pcm16Pair),
          2, 2, 0, pcm16Values, Tail::Zero },
        { "a file longer than a window goes on in the next", riff(chunk("fmt ", formatFields(3, 2, 32)) + chunk("data", longFloatBytes)),
          2, 2, 0, longFloat, Tail::Input, 30000, 10000 },
        { "12-bit PCM is not read: the input stays", plainWav(1, 2, 12, std::string(6, '\x11')), 2, 2, 0, {}, Tail::Input },
        // Channels.
        { "fewer outputs: the second channel is read and dropped", plainWav(1, 2, 16, pcm16Pair), 2, 1, 0, { -1.0f, -0.5f }, Tail::Zero },
        { "more outputs: the extra one is silent", plainWav(1, 1, 16, raw<int16_t>({ 16384 })), 1, 2, 0, { 0.5f, 0.0f }, Tail::Zero },
        // Refused files.
        { "no data chunk", riff(chunk("fmt ", formatFields(1, 2, 16)) + chunk("LIST", "abcd")), 2, 2, -20007, {}, Tail::Input },
        { "not RIFF", "RIFX" + plainWav(1, 2, 16, pcm16Pair).substr(4), 2, 2, -20007, {}, Tail::Input },
        { "first chunk not fmt", riff(chunk("LIST", "abcd") + chunk("fmt ", formatFields(1, 2, 16)) + chunk("data", pcm16Pair)), 2, 2, -20007, {}, Tail::Input },
        { "short format chunk", riff(chunk("fmt ", formatFields(1, 2, 16).substr(0, 14)) + chunk("data", pcm16Pair)), 2, 2, -20007, {}, Tail::Input },
        { "extensible format chunk of 18 bytes", riff(chunk("fmt ", formatFields(0xFFFE, 2, 16) + le16(0)) + chunk("data", pcm16Pair)), 2, 2, -20007, {}, Tail::Input },
        { "a chunk size past the end hides the data", riff(chunk("fmt ", formatFields(1, 2, 16)) + "junk" + le32(0xFFFFFFF0u) + chunk("data", pcm16Pair)),
          2, 2, -20007, {}, Tail::Input },
        { "a truncated header", plainWav(1, 2, 16, pcm16Pair).substr(0, 30), 2, 2, -20007, {}, Tail::Input },
        { "stereo into mono", plainWav(1, 2, 16, pcm16Pair), 1, 1, -20009, {}, Tail::Input },
        { "zero channels", plainWav(1, 0, 16, pcm16Pair), 2, 2, -20009, {}, Tail::Input },
        { "zero block align", riff(chunk("fmt ", formatFields(1, 2, 16, 0)) + chunk("data", pcm16Pair)), 2, 2, -20009, {}, Tail::Input },
        { "a compressed format", plainWav(2, 2, 4, pcm16Pair), 2, 2, -20009, {}, Tail::Input },
        { "an extensible file of another sub-format", riff(chunk("fmt ", formatFields(0xFFFE, 2, 16) + extensibleTail(16, 3, 2)) + chunk("data", pcm16Pair)),
          2, 2, -20009, {}, Tail::Input },
    };
    FakeController controller(48000, kStereoStem);
    for (const ImportRow& row : rows) {
        RowScope scope(row.name);
        CHECK(writeFile(wavPath(), row.file, 0600));
        Processor processor = makeProcessor(false, controller, row.frames);
        const Buffers input = Buffers::testSignal(row.inputs, row.frames);
        // Filled with -7.5 so that a sample the render leaves unwritten cannot pass for silence.
        Buffers output(row.outputs, row.frames, -7.5f);
        const RenderResult rendered = runRender(*processor, input, row.frames, row.window, output);
        CHECK(rendered.preRender == row.result);
        // For a refused file the result code is the whole test; its output is not compared.
        if (row.result == kResultSuccess) {
            CHECK(rendered.framesRendered == row.frames);
            checkImport(row, input, output);
        }
    }

    RowScope scope("no file: a warning, the selection passes through");
    unlink(wavPath().c_str());
    takeWarnings();
    Processor processor = makeProcessor(true, controller, 9000);
    const Buffers input = Buffers::testSignal(2, 9000);
    Buffers output(2, 9000, -7.5f);
    // The window of 8193 does not divide the 9000 frames, so the selection ends 807 frames into
    // the second window.
    const RenderResult rendered = runRender(*processor, input, 9000, 8193, output);
    CHECK(rendered.preRender == kResultSuccess && rendered.framesRendered == 9000);
    CHECK(output.channels == input.channels);
    CHECK(takeWarnings() == "Warning: Nothing to import back.\n");
}

// --- Preview over the shared block --------------------------------------------

struct PreviewRow
{
    const char* name;
    int inputs;
    int outputs;
    int32_t window;
    int32_t delivered;   // framesReady before the call; 0: nothing
    bool editorServing;  // editorTick fresh
    bool bridgeActive;   // a real-time Bridge called within 500 ms (and so stamped hostTick)
    int32_t taken;       // the window after the call
};

// Plays the editor's side by writing a delivery and time stamps into the shared block before the
// call, then checks the output, the request left in the block and what was started. No second
// process is involved.
void preview()
{
    // Removes a block left by an earlier run, so that its content and size cannot matter. It fails
    // harmlessly when there is none.
    shm_unlink(kBridgeBlockName);
    BridgeMapping mapping;
    CHECK(openBridgeBlock(mapping));
    if (!mapping.block)
        return;
    BridgeBuffer& block = *mapping.block;
    PluginState& state = pluginState();
    state.bridgeBlock.store(&block);

    const PreviewRow rows[] = {
        { "a delivery made before the call is taken at once", 2, 2, 256, 256, false, false, 256 },
        { "over-delivery: only the window", 2, 2, 256, 1000, true, false, 256 },
        { "partial delivery: the rest silent", 2, 2, 256, 100, true, false, 100 },
        { "negative count: nothing taken", 2, 2, 256, -5, true, false, 0 },
        { "huge count: clamped to the window", 8, 8, 8192, INT32_MAX, true, false, 8192 },
        { "no editor: silence at once", 2, 2, 256, 0, false, false, 256 },
        { "fewer outputs: the block's stride kept", 2, 1, 64, 64, true, false, 64 },
        { "more outputs: the extra one silent", 1, 2, 64, 64, true, false, 64 },
        { "a real-time Bridge runs: silence, the block untouched, nothing started", 2, 2, 256, 64, true, true, 256 },
    };
    for (const PreviewRow& row : rows) {
        RowScope scope(row.name);
        memset(&block, 0, sizeof block);
        // Each sample holds its own index plus one, so a wrong value shows which sample was read,
        // and none can be mistaken for silence.
        for (int32_t k = 0; k < BridgeBuffer::kSampleCapacity; ++k)
            block.outputSamples[k] = float(k + 1);
        const uint64_t now = tickMs();
        // A value no request would have; finding it afterwards proves that the block was left
        // alone.
        block.framesRequested = -3;
        block.framesReady = row.delivered;
        // 600 ms is past the 500 ms within which a stamp counts as fresh, so every party is either
        // clearly alive or clearly gone.
        block.editorTick = row.editorServing ? now : now - 600;
        block.hostTick = row.bridgeActive ? now : now - 600;
        state.lastBridgeTick.store(row.bridgeActive ? now : now - 600);
        s_started.clear();

        // The high part is a stem the analysis rows describe as not in the table, so the channel
        // mask has to come from the count in the low bits.
        FakeController controller(48000, 0x7F0000 | row.inputs);
        Processor processor = makeProcessor(false, controller, row.window);
        const Buffers input = Buffers::testSignal(row.inputs, row.window);
        Buffers output(row.outputs, row.window, -7.5f);
        CHECK(processor->PreRender(row.inputs, row.outputs, row.window) == kResultSuccess);
        int32_t size = row.window;
        const int64_t start = monotonicNs();
        CHECK(processor->RenderAudio(input.readAt(0).data(), row.inputs, output.writeAt(0).data(), row.outputs, &size)
              == kResultSuccess);
        // 100 ms in nanoseconds, while 256 frames at 48000 last little more than 5 ms.
        CHECK(monotonicNs() - start < 100000000); // nothing to wait for in any row
        CHECK(size == row.taken);

        // The number of channels that carry samples from the block; outputs beyond it, or all of
        // them without a delivery, must be silent.
        const int copied = row.bridgeActive || row.delivered == 0 ? 0 : std::min(row.inputs, row.outputs);
        bool exact = true;
        for (int c = 0; c < row.outputs; ++c) {
            for (int32_t i = 0; i < row.window; ++i) {
                // Samples are interleaved by the inputs, not the outputs. In the row with two
                // inputs and one output, frame 1 must be 1 + 1 * 2 + 0 = 3; stepping by the
                // outputs would give 2.
                const float wanted = c < copied && i < row.taken ? float(1 + i * row.inputs + c) : 0.0f;
                exact = exact && output.channels[size_t(c)][size_t(i)] == wanted;
            }
        }
        CHECK(exact);
        if (row.bridgeActive) {
            // The rate is still the zero from the memset, so not even the format was written.
            CHECK(block.framesReady == row.delivered && block.framesRequested == -3 && block.sampleRate == 0);
            CHECK(s_started.empty());
        } else {
            // The count goes back to zero once the delivery is taken, so that the same samples are
            // not taken twice.
            CHECK(block.framesReady == 0);
            CHECK(block.framesRequested == row.window);
            CHECK(block.sampleRate == 48000 && block.channelCount == row.inputs);
            CHECK(block.channelMask == (row.inputs == 1 ? 4 : row.inputs == 2 ? 3 : 1599)); // from the count
            const std::vector<std::string> bridgeMode = { kEditorPath, "-deviceapi", "Korvane Bridge" };
            // Expected even in rows where the editor's stamp is fresh: in all of them the host's
            // stamp is old.
            CHECK(s_started.size() == 1 && s_started[0] == bridgeMode);
        }
        // Cleared so that the stamp checked below can only come from PostRender.
        block.hostTick = 0;
        processor->PostRender();
        CHECK(block.hostTick >= now);
    }

    {
        RowScope scope("an editor that stamps but never delivers: silence within the window's duration");
        memset(&block, 0, sizeof block);
        // The fresh stamp is what makes the render wait; with an old one it gives silence at once,
        // as in the row without an editor.
        block.editorTick = tickMs();
        state.lastBridgeTick.store(0);
        FakeController controller(48000, kStereoStem);
        Processor processor = makeProcessor(false, controller, 4800);
        const Buffers input = Buffers::testSignal(2, 4800);
        Buffers output(2, 4800, -7.5f);
        const int64_t start = monotonicNs();
        runRender(*processor, input, 4800, 4800, output);
        const int64_t elapsedMs = (monotonicNs() - start) / 1000000;
        // The lower bound is 99 because the division cuts off part of a millisecond; the upper one
        // leaves room for a busy machine.
        CHECK(elapsedMs >= 99 && elapsedMs < 450); // 4800 frames last 100 ms
        CHECK(output.channels == Buffers(2, 4800, 0.0f).channels);
    }
    {
        RowScope scope("a fresh host stamp, or no editor installed: nothing started, nothing said");
        memset(&block, 0, sizeof block);
        FakeController controller(48000, kStereoStem);
        takeWarnings();
        s_started.clear();
        block.hostTick = tickMs();
        makeProcessor(false, controller, 64)->PreRender(2, 2, 64);
        // Without this the fresh stamp would still hold back the start, and the empty editor path
        // would go untested.
        block.hostTick = 0;
        copyText(state.editorPath, sizeof state.editorPath, "");
        makeProcessor(false, controller, 64)->PreRender(2, 2, 64);
        copyText(state.editorPath, sizeof state.editorPath, kEditorPath);
        CHECK(s_started.empty());
        CHECK(takeWarnings().empty());
        // The memset above left zero here, so PreRender fills in the format even when it starts
        // nothing.
        CHECK(block.channelMask == 3); // the stereo stem's
    }

    // The shared pointer is cleared before the block is unmapped, so that nothing reaches it
    // through the state afterwards.
    state.bridgeBlock.store(nullptr);
    munmap(mapping.block, sizeof(BridgeBuffer));
    close(mapping.descriptor);
    shm_unlink(kBridgeBlockName);
}

// --- Windows ----------------------------------------------------------------------

class Label : public AAX_IString
{
public:
    const char* Get() const override { return m_text.c_str(); }
    void Set(const char* text) override { m_text = text; }

private:
    // A text no label uses, which shows when GetCustomLabel leaves the string alone.
    std::string m_text = "unchanged";
};

struct GuiDeleter
{
    void operator()(AAX_CEffectGUI_VST* gui) const { delete gui; }
};

std::string pngHeader(uint32_t width, uint32_t height)
{
    // PNG stores numbers high byte first, unlike WAV: 420 becomes 00 00 01 A4. The result is 29
    // bytes, ending inside the IHDR chunk, with no checksum and no image data.
    auto be32 = [](uint32_t v) { return std::string { char(v >> 24), char(v >> 16), char(v >> 8), char(v) }; };
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5);
}

void windows()
{
    const std::string folder = makeTempFolder() + "/";
    CHECK(writeFile(folder + "edit.png", pngHeader(420, 140), 0644));
    // The width ends at byte 20, so the height is missing altogether.
    CHECK(writeFile(folder + "bridge.png", pngHeader(420, 140).substr(0, 20), 0644)); // cut inside the size
    copyText(pluginState().moduleFolder, sizeof pluginState().moduleFolder, folder.c_str());

    struct Row
    {
        const char* name;
        void* (*factory)();
        int32_t width;
        int32_t height;
        const char* analysisLabel;
        const char* renderLabel;
    };
    const Row rows[] = {
        { "Edit: its picture's size", CreateEditGui, 420, 140, "Edit", "Import Back" },
        { "Send: no picture, an empty frame", CreateSendGui, 0, 0, "Send", " " },
        { "Bridge: an unreadable picture, an empty frame", CreateBridgeGui, 0, 0, "Send", " " },
    };
    // Only its address is used, to see that the view keeps the window it was given.
    int window = 0; // stands for the workstation's native window
    for (const Row& row : rows) {
        RowScope scope(row.name);
        std::unique_ptr<AAX_CEffectGUI_VST, GuiDeleter> gui(static_cast<AAX_CEffectGUI_VST*>(row.factory()));
        gui->CreateViewContainer(&window);
        const View* view = static_cast<Gui*>(gui.get())->view();
        // The null test is repeated in each check, so a missing view is reported as a failure
        // instead of ending the process.
        CHECK(view && view->nativeWindow() == &window && view->editor() == gui.get());
        CHECK(view && view->width() == row.width && view->height() == row.height);
        CHECK(view && (view->background() != nullptr) == (row.width != 0));

        // Selectors 0 and 9 have a text. The others must still report success while leaving the
        // string as it was.
        const struct { int32_t selector; const char* text; } labels[] = {
            { 0, row.analysisLabel }, { 9, row.renderLabel }, { 1, "unchanged" }, { 8, "unchanged" }, { -1, "unchanged" },
        };
        for (const auto& label : labels) {
            Label text;
            CHECK(gui->GetCustomLabel(label.selector, &text) == kResultSuccess);
            CHECK(std::string(text.Get()) == label.text);
        }
        gui->DeleteViewContainer();
        CHECK(static_cast<Gui*>(gui.get())->view() == nullptr);
    }
    pluginState().moduleFolder[0] = '\0';
}

} // namespace

int main()
{
    fillTempPaths(pluginState());
    copyText(pluginState().editorPath, sizeof pluginState().editorPath, kEditorPath);
    // Installed before any case runs, so that a start is recorded instead of carried out.
    setEditorStarterForTesting(recordStart);
    s_warningLog = makeTempFolder() + "/warnings.log";
    setenv("KORVANE_HOSTBRIDGE_WARNINGS", s_warningLog.c_str(), 1);

    static const HostCase cases[] = {
        { "analysisHeaders", analysisHeaders },
        { "temporaryFileSafety", temporaryFileSafety },
        { "analysisStartsEditor", analysisStartsEditor },
        { "importBack", importBack },
        { "preview", preview },
        { "windows", windows },
    };
    return runHostCases(cases);
}
