// The query of the mode in force against the desktop's own tool, on the
// display that the environment names: `xrandr --current` on an X server
// (scripts/with-xserver.sh), `gdbus call ... GetCurrentState` under GNOME
// (scripts/with-mutter.sh, scripts/with-gnome.sh), `swaymsg -t get_outputs`
// under sway (scripts/with-sway.sh), `kscreen-doctor -o` under KDE Plasma's
// KWin (scripts/with-kwin.sh). Per call in this process, and as whole
// processes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/layer/devmode.h"
#include "platform/layer/winapi.h"

extern char** environ;

using namespace winapi;

namespace {

void RunQuietly(const std::vector<const char*>& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const char* arg : command) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

// Whether the desktop names `name` among those it follows.
bool DesktopNamed(const char* name) {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    return desktops && std::strstr(desktops, name);
}

// The tool that reads the same mode on this desktop.
std::vector<const char*> DesktopTool() {
    if (std::getenv("SWAYSOCK")) return {"swaymsg", "-t", "get_outputs"};
    if (DesktopNamed("KDE")) return {"kscreen-doctor", "-o"};
    if (std::getenv("WAYLAND_DISPLAY") || DesktopNamed("GNOME"))
        return {"gdbus",
                "call",
                "--session",
                "-d",
                "org.gnome.Mutter.DisplayConfig",
                "-o",
                "/org/gnome/Mutter/DisplayConfig",
                "-m",
                "org.gnome.Mutter.DisplayConfig.GetCurrentState"};
    return {"xrandr", "--current"};
}

void BM_QueryPerCall(benchmark::State& state) {
    for (auto _ : state) {
        DEVMODEA record = FreshDevMode();
        if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &record))
            state.SkipWithError("the query failed");
    }
}

void BM_QueryProcess(benchmark::State& state) {
    for (auto _ : state) RunQuietly({DISPLAY_QUERY});
}

void BM_ToolProcess(benchmark::State& state, std::vector<const char*> tool) {
    for (auto _ : state) RunQuietly(tool);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::vector<const char*> tool = DesktopTool();
    benchmark::RegisterBenchmark("BM_QueryPerCall", BM_QueryPerCall)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_QueryProcess", BM_QueryProcess)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_ToolProcess/") + tool[0]).c_str(), BM_ToolProcess,
                                 tool)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
