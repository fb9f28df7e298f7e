// The host bridge's own services, for the 64-bit and the 32-bit build:
// the editor lookup in the stand-in registry, the channel masks, the module
// folder, warnings and the shared block's creation.

#include "tests/hostbridge/HostCheck.h"
#include "tests/hostbridge/TestFiles.h"

#include "hostbridge/EditorLookup.h"
#include "hostbridge/ModuleFolder.h"
#include "hostbridge/Warning.h"
#include "hostbridge/plugin/BridgeBlock.h"
#include "hostbridge/plugin/BridgeBuffer.h"
#include "hostbridge/plugin/ChannelMasks.h"
#include "hostbridge/plugin/PluginState.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set by main from argv[0]. moduleFolder takes the file name after its last '/', so the program
// must be started by a path that has one.
const char* s_programPath = "";

// --- Editor lookup -----------------------------------------------------------

struct Installation
{
    const char* version;
    const char* location;  // "@" stands for the installation's own folder; null: no Location
    bool withSeparator;    // Location ends with '/'
    int executable;        // bin/Korvane: 0 missing, 1 a file without execute bits, 2 executable
};

// One registry layout and the answer it must give. folderOnly goes straight to FindInstalledEditor
// and also decides whether the stored Location or the path of the executable is expected.
struct LookupRow
{
    const char* name;
    std::vector<Installation> installations;
    bool folderOnly;
    const char* expectedVersion; // whose installation is found; null: nothing
};

void editorLookup()
{
    const std::string overlong(600, 'x');
    // 505 characters plus the 12 of "/bin/Korvane" make 517, more than a 512-byte output can hold.
    const std::string justFits(505, 'y'); // fits 512 alone, not with "/bin/Korvane"
    // The row "newest without Location" expects nothing although 5.0 is complete: the highest
    // version is chosen first, and a lookup that then fails does not fall back to an older one.
    const std::vector<LookupRow> rows = {
        { "4.0, 5.1, 5.0: the highest version", { { "4.0", "@", true, 2 }, { "5.1", "@", true, 2 }, { "5.0", "@", true, 2 } }, false, "5.1" },
        // The file system's order decides nothing: with ten minors at least
        // one comes after the highest in any listing.
        { "the highest of ten minors", { { "5.3", "@", true, 2 }, { "5.0", "@", true, 2 }, { "5.9", "@", true, 2 }, { "5.5", "@", true, 2 },
                                         { "5.1", "@", true, 2 }, { "5.7", "@", true, 2 }, { "5.2", "@", true, 2 }, { "5.8", "@", true, 2 },
                                         { "5.4", "@", true, 2 }, { "5.6", "@", true, 2 } }, false, "5.9" },
        { "10.0 above 9.9", { { "9.9", "@", true, 2 }, { "10.0", "@", true, 2 } }, false, "10.0" },
        { "equal versions: the later name", { { "5.1-beta", "@", true, 2 }, { "5.1", "@", true, 2 } }, false, "5.1-beta" },
        { "names without a number take no part", { { "Current", "@", true, 2 }, { "4.2", "@", true, 2 }, { "v9", "@", true, 2 } }, false, "4.2" },
        { "3.5 alone", { { "3.5", "@", true, 2 } }, false, nullptr },
        { "Location without separator", { { "6.0", "@", false, 2 } }, false, "6.0" },
        { "missing executable", { { "6.0", "@", true, 0 } }, false, nullptr },
        { "executable without execute bits", { { "6.0", "@", true, 1 } }, false, nullptr },
        { "newest without Location", { { "5.0", "@", true, 2 }, { "6.0", nullptr, true, 2 } }, false, nullptr },
        { "folder only: Location as stored", { { "5.0", "@", false, 0 } }, true, "5.0" },
        { "overlong Location", { { "6.0", overlong.c_str(), false, 0 } }, true, nullptr },
        { "Location fits, executable path does not", { { "6.0", justFits.c_str(), false, 0 } }, false, nullptr },
    };
    // A fresh root for each row keeps the installations of earlier rows out of the lookup.
    for (const LookupRow& row : rows) {
        RowScope scope(row.name);
        const std::string root = makeTempFolder();
        // Keys are plain folders below the root, and a value is a file in its key's folder, here
        // one named Location.
        const std::string key = root + "/HKEY_LOCAL_MACHINE/SOFTWARE/Wow6432Node/TRELMO/Korvane Pro/";
        std::string expected;
        for (const Installation& installation : row.installations) {
            const std::string folder = root + "/install-" + installation.version;
            makeFolders(folder + "/bin");
            if (installation.executable)
                CHECK(writeFile(folder + "/bin/Korvane", "#!/bin/sh\n", installation.executable == 2 ? 0755 : 0644));
            // Created before the Location test below, so that a version without a Location still
            // exists as a key and takes part in the choice.
            makeFolders(key + installation.version);
            if (!installation.location)
                continue;
            // strcmp gives nonzero for any text but "@", so literal locations are stored as they
            // stand and "@" becomes this row's own folder.
            std::string location = strcmp(installation.location, "@") ? installation.location : folder;
            if (installation.withSeparator)
                location += '/';
            CHECK(writeFile(key + installation.version + "/Location", location, 0644));
            // Stays empty when the row expects nothing. The executable's path is built from the
            // bare folder, so a Location stored with a trailing '/' must not lead to a double one.
            if (row.expectedVersion && !strcmp(row.expectedVersion, installation.version))
                expected = row.folderOnly ? location : folder + "/bin/Korvane";
        }
        setenv("KORVANE_REGISTRY_ROOT", root.c_str(), 1);
        char output[512];
        // Filled with non-zero bytes so that an untouched buffer cannot pass for the empty string
        // that a failed lookup must leave.
        memset(output, '#', sizeof output);
        const bool found = FindInstalledEditor(output, sizeof output, row.folderOnly);
        CHECK(found == (row.expectedVersion != nullptr));
        CHECK(std::string(output) == expected);
    }

    RowScope scope("no registry root");
    // The loop leaves the last row's root in the environment, so it has to be removed before this
    // case.
    unsetenv("KORVANE_REGISTRY_ROOT");
    char output[512] = "stale";
    CHECK(!FindInstalledEditor(output, sizeof output, true));
    CHECK(output[0] == '\0');
}

// --- Channel masks -----------------------------------------------------------

void channelMasks()
{
    struct Row { int32_t value; int32_t mask; };
    // In the rows with a mask, the low 16 bits equal the number of bits set in it: 0x30004 gives
    // 263 = 256 + 4 + 2 + 1, four bits. 0x40005 differs from 0x40004 only in that low half and
    // gives 0, so the value has to match as a whole.
    const Row stems[] = { { 0x1, 4 }, { 0x30004, 263 }, { 0x40004, 51 }, { 0x50005, 55 }, { 0x90007, 247 },
                          { 0xC0008, 1599 }, { 0, 0 }, { 0x40005, 0 } };
    for (const Row& row : stems) {
        RowScope scope(std::to_string(row.value).c_str());
        CHECK(StemFormatToChannelMask(row.value) == row.mask);
    }
    // Counts outside 1 to 8, the negative one included, give an empty mask. Seven channels give
    // 319 here but 247 for the stem value 0x90007: both have seven bits set, but not the same
    // ones.
    const Row counts[] = { { 1, 4 }, { 4, 51 }, { 7, 319 }, { 8, 1599 }, { 0, 0 }, { 9, 0 }, { -1, 0 } };
    for (const Row& row : counts)
        CHECK(ChannelCountToChannelMask(row.value) == row.mask);
}

// --- Plug-in paths, module folder and warnings --------------------------------

void temporaryPaths()
{
    // The file lies in a folder of this user's own.
    const std::string own = "korvane-bridge-" + std::to_string(geteuid()) + "/ProTools_Data.wav";
    // With n = own.size(), this is 1 + (510 - n) characters. The added '/' and own bring the path
    // to 512, one too many for 512 bytes with the terminator. The row expects both strings empty,
    // the folder that would fit included.
    const std::string deep = "/" + std::string(510 - own.size(), 'd'); // the folder fits, with the file it does not
    struct Row { const char* name; const char* tmpdir; std::string folder; std::string wav; };
    const Row rows[] = {
        { "unset", nullptr, "/tmp/", "/tmp/" + own },
        { "empty", "", "/tmp/", "/tmp/" + own },
        { "no separator", "/run/t", "/run/t/", "/run/t/" + own },
        { "separator", "/run/t/", "/run/t/", "/run/t/" + own },
        { "wav path does not fit", deep.c_str(), "", "" },
    };
    const char* saved = getenv("TMPDIR");
    // Copied because the setenv calls below may invalidate the text getenv returned. Afterwards
    // the old pointer is only tested for null.
    const std::string restore = saved ? saved : "";
    for (const Row& row : rows) {
        RowScope scope(row.name);
        // Unset and empty are separate cases, so a null entry removes the variable instead of
        // setting it to "".
        row.tmpdir ? setenv("TMPDIR", row.tmpdir, 1) : unsetenv("TMPDIR");
        PluginState state;
        fillTempPaths(state);
        CHECK(std::string(state.tempFolder) == row.folder);
        CHECK(std::string(state.wavPath) == row.wav);
    }
    // A variable that was not set at the start is removed again, not left behind as an empty one.
    saved ? setenv("TMPDIR", restore.c_str(), 1) : unsetenv("TMPDIR");
}


void moduleFolder()
{
    char folder[1024];
    CHECK(GetModuleFolder(folder, sizeof folder));
    const size_t length = strlen(folder);
    CHECK(length > 0 && folder[length - 1] == '/');
    // The folder holds this very program.
    const char* name = strrchr(s_programPath, '/');
    struct stat viaFolder {};
    struct stat self {};
    CHECK(name && stat((std::string(folder) + (name + 1)).c_str(), &viaFolder) == 0);
    // Compares inodes, not path text, because argv[0] may be relative or spell the same folder
    // differently.
    CHECK(stat(s_programPath, &self) == 0 && viaFolder.st_ino == self.st_ino);

    // Starts with text in it, so the check below shows that a refused call empties the buffer
    // instead of leaving old content.
    char small[4] = "abc";
    CHECK(!GetModuleFolder(small, sizeof small));
    CHECK(small[0] == '\0');
}

void warnings()
{
    const std::string folder = makeTempFolder();
    const std::string log = folder + "/warnings.log";
    const std::string captured = folder + "/stderr.txt";
    setenv("KORVANE_HOSTBRIDGE_WARNINGS", log.c_str(), 1);

    // Keeps the real standard error open under another number, so that it can be put back after
    // the capture.
    const int savedStderr = dup(STDERR_FILENO);
    const int capture = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(capture, STDERR_FILENO);
    ShowWarning("Could not find plugin name.");
    // The line break must come out as a space, so that each warning stays on one line of the log.
    ShowWarning("two\nlines");
    // From here on warnings go to standard error alone: the log ends with two lines, the captured
    // output with three.
    unsetenv("KORVANE_HOSTBRIDGE_WARNINGS");
    ShowWarning("stderr only");
    // Put back before the checks, so that nothing they might write to standard error lands in the
    // captured file.
    dup2(savedStderr, STDERR_FILENO);
    close(capture);
    close(savedStderr);

    const std::string logged = "Warning: Could not find plugin name.\nWarning: two lines\n";
    CHECK(readFile(log) == logged);
    CHECK(readFile(captured) == logged + "Warning: stderr only\n");
    struct stat info {};
    CHECK(stat(log.c_str(), &info) == 0 && (info.st_mode & 0777) == 0600);
}

// --- Shared block --------------------------------------------------------------

void release(BridgeMapping& mapping)
{
    // A mapping whose open failed has no block and descriptor -1, so both steps are guarded and
    // release can follow a failed open.
    if (mapping.block)
        munmap(mapping.block, sizeof(BridgeBuffer));
    // Closing the last descriptor of an open object also gives up a flock held through it, so the
    // next open can find the block unused.
    if (mapping.descriptor >= 0)
        close(mapping.descriptor);
    // openBridgeBlock keeps a mapping that is already there. Only a reset one makes the next call
    // open the object anew.
    mapping = BridgeMapping();
}

// An object left behind by another user, holding marks in the fields the
// host side reads.
int makeObject(off_t size, bool marked)
{
    // Without O_EXCL the call below would open an existing object with its old contents, so the
    // name is cleared first.
    shm_unlink(kBridgeBlockName);
    const int object = shm_open(kBridgeBlockName, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Growing the new, empty object fills it with zeros; an unmarked one therefore starts out all
    // zero.
    CHECK(object >= 0 && ftruncate(object, size) == 0);
    // Marks are written only into an object of full size, since touching mapped pages beyond the
    // end of a shorter one raises SIGBUS.
    if (marked && size == off_t(sizeof(BridgeBuffer))) {
        void* view = mmap(nullptr, sizeof(BridgeBuffer), PROT_READ | PROT_WRITE, MAP_SHARED, object, 0);
        auto* block = static_cast<BridgeBuffer*>(view);
        block->outputSamples[0] = 0.5f;
        block->editorTick = 77;
        block->framesReady = 3;
        munmap(view, sizeof(BridgeBuffer));
    }
    // The caller owns the descriptor. The object outlives its closing and stays until the name is
    // unlinked, which is how a leftover block is made.
    return object;
}

// Whether every byte of the block from `offset` on is zero.
bool isZeroFrom(const BridgeBuffer* block, size_t offset)
{
    // Read as raw bytes, so padding between the fields counts as well.
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    for (size_t i = offset; i < sizeof(BridgeBuffer); ++i) {
        if (bytes[i])
            return false;
    }
    return true;
}

bool isAllZero(const BridgeBuffer* block)
{
    return isZeroFrom(block, 0);
}

void blockCreated()
{
    shm_unlink(kBridgeBlockName);
    // With the mask cleared, the 0600 checked below must come from openBridgeBlock itself. The
    // mask belongs to the whole process and is restored right after the open.
    const mode_t savedMask = umask(0);
    BridgeMapping mapping;
    CHECK(openBridgeBlock(mapping));
    umask(savedMask);
    struct stat info {};
    CHECK(fstat(mapping.descriptor, &info) == 0);
    CHECK((info.st_mode & 0777) == 0600);
    CHECK(info.st_size == off_t(sizeof(BridgeBuffer)));
    CHECK(mapping.block && isAllZero(mapping.block));
    CHECK((fcntl(mapping.descriptor, F_GETFD) & FD_CLOEXEC) != 0);

    // Opening again keeps the one mapping instead of adding another.
    BridgeBuffer* first = mapping.block;
    CHECK(openBridgeBlock(mapping) && mapping.block == first);
    release(mapping);
    shm_unlink(kBridgeBlockName);
}

void leftoverBlockStartsZeroed()
{
    // Closed at once, so nobody holds a lock on the object and its marks must be gone after the
    // open.
    close(makeObject(sizeof(BridgeBuffer), true));
    BridgeMapping mapping;
    CHECK(openBridgeBlock(mapping));
    CHECK(mapping.block && isAllZero(mapping.block));
    release(mapping);
    shm_unlink(kBridgeBlockName);
}

void blockInUseKeepsContents()
{
    const int other = makeObject(sizeof(BridgeBuffer), true);
    // A flock belongs to the open file description, not the process, so this lock counts as
    // another user's although the same process opens the block next. It lasts until other is
    // closed, which is why that comes after the checks.
    CHECK(flock(other, LOCK_SH) == 0); // another user that still has it
    BridgeMapping mapping;
    CHECK(openBridgeBlock(mapping));
    CHECK(mapping.block && mapping.block->framesReady == 3 && mapping.block->editorTick == 77
          && mapping.block->outputSamples[0] == 0.5f);
    release(mapping);
    close(other);
    shm_unlink(kBridgeBlockName);
}

// A peer (a bridge device) that maps the block without taking its lock and
// writes into the input area the host side never reads, until it is ended.
// The pipe tells the parent once the mapping is in use.
pid_t startWritingPeer()
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t peer = fork();
    if (peer == 0) {
        close(ready[0]);
        // Opened by name and without O_CREAT, so the object must exist before the peer is started.
        const int object = shm_open(kBridgeBlockName, O_RDWR | O_CLOEXEC, 0);
        void* view = object < 0 ? MAP_FAILED
                                : mmap(nullptr, sizeof(BridgeBuffer), PROT_READ | PROT_WRITE, MAP_SHARED, object, 0);
        // Ends the child without running the parent's exit handlers or flushing its copied output
        // buffers a second time.
        if (view == MAP_FAILED)
            _exit(2);
        auto* block = static_cast<BridgeBuffer*>(view);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(2);
        // One write per page, so that every page of the area is in use.
        volatile float* area = block->inputSamples;
        // 4096 bytes / 4 bytes per float = a step of 1024 samples.
        const int32_t stride = 4096 / int32_t(sizeof(float));
        for (uint32_t round = 0;; ++round) {
            for (int32_t i = 0; i < BridgeBuffer::kSampleCapacity; i += stride)
                area[i] = float(round & 0xFFFF);
        }
    }
    // The parent's copy of the write end must go first. Otherwise the read below would wait
    // forever if the child ended without sending its byte; now it returns 0 and the start counts
    // as failed.
    close(ready[1]);
    char byte = 0;
    const bool started = peer > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? peer : -1;
}

// The block opened again and again while a peer keeps writing into it: the
// peer's mapping stays valid throughout, and each open finds no holder of
// the lock and so zeroes what the host side reads.
void blockOpenedWhilePeerWrites()
{
    // The peer starts first: it must not inherit this process's lock.
    close(makeObject(sizeof(BridgeBuffer), false));
    // A forked child shares its parent's open descriptions, so a peer started after
    // openBridgeBlock would keep the lock alive through each release below.
    const pid_t peer = startWritingPeer();
    BridgeMapping mapping;
    if (!CHECK(peer > 0) || !CHECK(openBridgeBlock(mapping))) {
        // The guard matters: kill with -1, the value of a failed start, would signal all processes
        // this user may signal.
        if (peer > 0) {
            kill(peer, SIGKILL);
            waitpid(peer, nullptr, 0);
        }
        shm_unlink(kBridgeBlockName);
        return;
    }
    for (int open = 0; open < 40; ++open) {
        // Marks are set anew in each round, so that each reopening has something to clear.
        mapping.block->outputSamples[0] = 0.5f;
        mapping.block->editorTick = 77;
        mapping.block->framesReady = 3;
        release(mapping);
        // Leaves the loop instead of the function, so the peer is still ended and the object
        // unlinked below.
        if (!CHECK(openBridgeBlock(mapping)))
            break;
        // Checked from outputSamples on, because the peer keeps changing inputSamples. Comparing
        // the whole block would fail at random.
        CHECK(isZeroFrom(mapping.block, offsetof(BridgeBuffer, outputSamples)));
    }
    int status = 0;
    // WNOHANG gives 0 while the child runs. Had the object been cut short during a reopening, the
    // peer's next write would have raised SIGBUS and its pid would come back here.
    CHECK(waitpid(peer, &status, WNOHANG) == 0); // still writing
    kill(peer, SIGKILL);
    CHECK(waitpid(peer, &status, 0) == peer && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    release(mapping);
    shm_unlink(kBridgeBlockName);
}

void unusableBlockRefused()
{
    // An owner of 0 means that the object stays with the user running the test.
    struct Row { const char* name; off_t size; uid_t owner; };
    // The size has to match exactly: one that is too long is refused just like one that is too
    // short.
    const Row rows[] = {
        { "short", 4096, 0 },
        { "long", off_t(sizeof(BridgeBuffer)) + 4096, 0 },
        { "another owner", off_t(sizeof(BridgeBuffer)), 12345 },
    };
    for (const Row& row : rows) {
        RowScope scope(row.name);
        if (row.owner && geteuid() != 0) {
            printf("  skipped [%s]: needs root to give the object away\n", row.name);
            continue;
        }
        // The descriptor stays open so that fstat can look at the same object after the refusal.
        const int object = makeObject(row.size, false);
        // A group of -1 leaves the group alone. Root may open the object in spite of its 0600
        // mode, so the refusal has to come from comparing the owner.
        if (row.owner)
            CHECK(fchown(object, row.owner, gid_t(-1)) == 0);
        BridgeMapping mapping;
        CHECK(!openBridgeBlock(mapping));
        // A refused open must leave no half-filled mapping, neither a block nor an open
        // descriptor.
        CHECK(!mapping.block && mapping.descriptor == -1);
        struct stat info {};
        CHECK(fstat(object, &info) == 0 && info.st_size == row.size); // left as it was
        close(object);
        shm_unlink(kBridgeBlockName);
    }
}

} // namespace

int main(int, char** argv)
{
    // Must come before the cases run, since moduleFolder reads it.
    s_programPath = argv[0];
    // The block cases share one object name, so each starts by unlinking it, directly or through
    // makeObject, and unlinks it again at its end.
    static const HostCase cases[] = {
        { "editorLookup", editorLookup },
        { "channelMasks", channelMasks },
        { "temporaryPaths", temporaryPaths },
        { "moduleFolder", moduleFolder },
        { "warnings", warnings },
        { "blockCreated", blockCreated },
        { "leftoverBlockStartsZeroed", leftoverBlockStartsZeroed },
        { "blockInUseKeepsContents", blockInUseKeepsContents },
        { "blockOpenedWhilePeerWrites", blockOpenedWhilePeerWrites },
        { "unusableBlockRefused", unusableBlockRefused },
    };
    return runHostCases(cases);
}
