// The query of the mode in force against `xrandr --current` on the same X
// server (run under scripts/with-xserver.sh): per call in this process, and
// as whole processes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "platform/layer/devmode.h"
#include "platform/layer/winapi.h"

extern char** environ;

using namespace winapi;

namespace {

void RunQuietly(const char* path, const char* arg) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(path), const_cast<char*>(arg), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, path, &actions, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

void BM_QueryPerCall(benchmark::State& state) {
    for (auto _ : state) {
        DEVMODEA record = FreshDevMode();
        benchmark::DoNotOptimize(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &record));
    }
}

void BM_QueryProcess(benchmark::State& state) {
    for (auto _ : state) RunQuietly(DISPLAY_QUERY, nullptr);
}

void BM_XrandrCurrentProcess(benchmark::State& state) {
    for (auto _ : state) RunQuietly("xrandr", "--current");
}

BENCHMARK(BM_QueryPerCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XrandrCurrentProcess)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
