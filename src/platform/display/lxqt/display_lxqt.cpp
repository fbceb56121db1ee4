// The mode saved where lxqt-config-monitor saves it: its file in the
// user's configuration folder (Qt's settings, under lxqt/) and the
// autostart entry that applies it at log-in, each written whole or not at
// all through the program's storage.
#include "platform/display/lxqt/display_lxqt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/lxqt/lxqt_monitor_file.h"
#include "platform/display/randr/display_randr.h"
#include "platform/layer/files.h"

namespace winapi::lxqt {
namespace {

constexpr const char* kTool = "lxqt-config-monitor";

// Whether the session can run the tool: an executable of its name in one
// of the PATH's folders.
bool ToolRuns() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    const std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + kTool;
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The user's configuration folder: XDG_CONFIG_HOME, else ~/.config.
std::optional<std::string> ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::nullopt;
    return std::string(home) + "/.config";
}

// Makes the folder and those above it that are missing, as the tool's
// settings do.
bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Save(const std::vector<randr::OutputInForce>& outputs) {
    const randr::OutputInForce* changed = nullptr;
    for (const randr::OutputInForce& output : outputs)
        if (output.used) changed = &output;
    if (!changed) return false;

    const std::optional<std::string> config = ConfigFolder();
    if (!config || !MakeFolders(*config + "/lxqt") || !MakeFolders(*config + "/autostart"))
        return false;
    const bool saved = RewriteFile(*config + "/lxqt/lxqt-config-monitor.conf",
                                   [&](const std::optional<std::string>& file) {
                                       return ::lxqt::WithCurrentMode(file, outputs, *changed);
                                   });
    // The entry is left as it is where it already applies the file.
    return saved && RewriteFile(*config + "/autostart/lxqt-config-monitor-autostart.desktop",
                                [](const std::optional<std::string>& entry) {
                                    return entry && ::lxqt::AppliesAtLogIn(*entry)
                                               ? *entry
                                               : std::string(::lxqt::kAutostartEntry);
                                });
}

}  // namespace

std::optional<bool> ReadPrimaryMode(DEVMODEA&) {
    return std::nullopt;
}

std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags) {
    if (!ToolRuns()) return std::nullopt;
    const std::optional<LONG> changed = randr::ChangePrimaryMode(record, flags);
    if (changed != DISP_CHANGE_SUCCESSFUL || (flags & CDS_TEST) || !(flags & CDS_UPDATEREGISTRY))
        return changed;
    const std::optional<std::vector<randr::OutputInForce>> outputs = randr::ReadOutputsInForce();
    return outputs && Save(*outputs) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

}  // namespace winapi::lxqt
