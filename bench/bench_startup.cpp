// Start-up of the staged program, spawn to exit under its quit hook, against
// a bare QApplication + QMainWindow program that shows its window and quits
// the same way; again with 200 files that are no libraries in the plug-in
// tree of a copied installation. A second start with a file while an
// instance runs, against a start that ends at the unknown edition. Every run gets a fresh home, so none reads
// settings or recovers sessions of another. Needs a display: run by hand
// under xvfb-run -a -s "-screen 0 1600x1200x24" from the build folder.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path makeTemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-bench.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return fs::path();
    return fs::path(pattern);
}

// A fresh home below `root` for one run; the display comes from the caller.
std::vector<std::string> isolatedEnvironment(const fs::path& root)
{
    for (const char* folder : {"home", "config", "data", "cache", "runtime", "tmp"})
        fs::create_directories(root / folder);
    ::chmod((root / "runtime").c_str(), 0700);
    std::vector<std::string> environment{
        "HOME=" + (root / "home").string(),          "XDG_CONFIG_HOME=" + (root / "config").string(),
        "XDG_DATA_HOME=" + (root / "data").string(), "XDG_CACHE_HOME=" + (root / "cache").string(),
        "XDG_RUNTIME_DIR=" + (root / "runtime").string(), "TMPDIR=" + (root / "tmp").string(),
        "LANG=C.UTF-8", "KORVANE_TEST_QUIT=1", "KORVANE_TEST_PROMPTS="};
    for (const char* inherited : {"DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "LIBGL_ALWAYS_SOFTWARE", "PATH"}) {
        if (const char* value = std::getenv(inherited))
            environment.push_back(std::string(inherited) + "=" + value);
    }
    return environment;
}

// Spawns the program with its output discarded; 0 when it could not start.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, const fs::path& folder = fs::path())
{
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// Spawns the program and waits for it; false when it could not start or did
// not exit with 0.
bool runToExit(const std::string& program, const std::vector<std::string>& environment,
               const std::vector<std::string>& arguments = {}, const fs::path& folder = fs::path())
{
    const pid_t pid = spawn(program, arguments, environment, folder);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runRepeatedly(benchmark::State& state, const std::string& program)
{
    const fs::path root = makeTemporaryFolder();
    const std::vector<std::string> environment = isolatedEnvironment(root);
    for (auto _ : state) {
        if (!runToExit(program, environment)) {
            state.SkipWithError(("could not run " + program).c_str());
            break;
        }
    }
    fs::remove_all(root);
}

void BM_BareWindowProgram(benchmark::State& state)
{
    runRepeatedly(state, KORVANE_BARE_WINDOW);
}
BENCHMARK(BM_BareWindowProgram)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StagedProgram(benchmark::State& state)
{
    runRepeatedly(state, KORVANE_PROGRAM);
}
BENCHMARK(BM_StagedProgram)->UseRealTime()->Unit(benchmark::kMillisecond);

// A copy of the staged installation with 200 text files spread over its
// plug-in folders, each of which the plug-in host tries and passes over.
void BM_StagedProgramWith200OtherFiles(benchmark::State& state)
{
    const fs::path stage = fs::path(KORVANE_PROGRAM).parent_path().parent_path();
    const fs::path copy = makeTemporaryFolder();
    fs::copy(stage, copy / "stage", fs::copy_options::recursive);
    const char* folders[] = {"Tools", "Process", "Files", "Devices"};
    for (int i = 0; i < 200; ++i) {
        const fs::path folder = copy / "stage" / "Plugins" / folders[i % 4];
        fs::create_directories(folder);
        std::ofstream(folder / ("notes" + std::to_string(i) + ".txt")) << "not a library\n";
    }
    runRepeatedly(state, (copy / "stage" / "bin" / fs::path(KORVANE_PROGRAM).filename()).string());
    fs::remove_all(copy);
}
BENCHMARK(BM_StagedProgramWith200OtherFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference of the second start: a start that ends at the unknown
// edition's box (answered by the test hook), before any window or socket.
void BM_UnknownEditionEnd(benchmark::State& state)
{
    const fs::path root = makeTemporaryFolder();
    const std::vector<std::string> environment = isolatedEnvironment(root);
    for (auto _ : state) {
        if (!runToExit(KORVANE_PROGRAM, environment, {"-edition", "nosuch"})) {
            state.SkipWithError("the unknown-edition start failed");
            break;
        }
    }
    fs::remove_all(root);
}
BENCHMARK(BM_UnknownEditionEnd)->UseRealTime()->Unit(benchmark::kMillisecond);

// A second start with a file while an instance runs, spawn to exit: it
// hands the file over and ends. The instance imports each file meanwhile.
void BM_SecondStartWithAFile(benchmark::State& state)
{
    const fs::path root = makeTemporaryFolder();
    std::vector<std::string> environment = isolatedEnvironment(root);
    const std::vector<std::string> instanceEnvironment = [&] {
        std::vector<std::string> running;
        for (const std::string& entry : environment) {
            if (entry.rfind("KORVANE_TEST_QUIT=", 0) != 0)
                running.push_back(entry);
        }
        return running;
    }();
    const fs::path song = root / "song.wav";
    {
        static const char header[] = "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0"
                                     "\x02\0\x10\0data\x04\0\0\0\0\0\xff\x7f";
        std::ofstream(song, std::ios::binary).write(header, sizeof(header) - 1);
    }
    const pid_t instance = spawn(KORVANE_PROGRAM, {}, instanceEnvironment);
    const fs::path socket = root / "runtime" / "kvp5srv";
    for (int i = 0; i < 6000 && instance > 0 && !fs::exists(socket); ++i)
        ::usleep(10000);
    if (instance <= 0 || !fs::exists(socket)) {
        state.SkipWithError("the running instance did not start listening");
    } else {
        for (auto _ : state) {
            if (!runToExit(KORVANE_PROGRAM, environment, {"song.wav"}, root)) {
                state.SkipWithError("the second start failed");
                break;
            }
        }
    }
    if (instance > 0) {
        ::kill(instance, SIGTERM);
        ::waitpid(instance, nullptr, 0);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_SecondStartWithAFile)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
