// The display-settings calls on Linux. In a Wayland session the X server
// is Xwayland, whose RandR outputs only mirror the compositor's: there the
// compositor's own interface is used (wlr-output-management, KWin's output
// management, then GNOME's DisplayConfig: the Wayland ones first, as they
// answer at once where they are missing). On an X server GNOME's mutter owns the stored layout
// (monitors.xml) and puts it back at its next start, whatever RandR changed
// meanwhile: in a GNOME session whose DisplayConfig answers, a change goes
// through it so that it is stored; elsewhere, RandR. The choice is made at
// each call, so that nothing is connected before it is needed and a
// compositor restarted in between is found again.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/display/kde/display_kde.h"
#include "platform/display/mutter/display_mutter.h"
#include "platform/display/randr/display_randr.h"
#include "platform/display/wlroots/display_wlroots.h"
#include "platform/layer/winapi.h"

namespace winapi {
namespace {

bool InWaylandSession() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (std::getenv("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0))
        return true;
    return randr::ServesXwayland();
}

// Whether the desktop names GNOME among the desktops it follows
// ("ubuntu:GNOME", "GNOME-Classic:GNOME"): a cheap look before any D-Bus
// work, so that other X desktops never wait on a session bus.
bool GnomeDesktop() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) return false;
    for (const char* name = desktops;; ++name) {
        const char* end = std::strchr(name, ':');
        const size_t length = end ? static_cast<size_t>(end - name) : std::strlen(name);
        if (length == 5 && std::strncmp(name, "GNOME", 5) == 0) return true;
        if (!end) return false;
        name = end;
    }
}

// Whether the call asks for what a compositor's backend answers: the mode
// in force (or stored) of the primary output, not one by name or number.
bool AsksPrimaryMode(const char* device, DWORD mode_number, const DEVMODEA* record) {
    return record && !device &&
           (mode_number == ENUM_CURRENT_SETTINGS || mode_number == ENUM_REGISTRY_SETTINGS);
}

}  // namespace

BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode) {
    if (!InWaylandSession()) {
        if (GnomeDesktop() && AsksPrimaryMode(lpszDeviceName, iModeNum, lpDevMode))
            if (std::optional<BOOL> done = mutter::EnumDisplaySettingsA(*lpDevMode)) return *done;
        return randr::EnumDisplaySettingsA(lpszDeviceName, iModeNum, lpDevMode);
    }
    // The stored mode reads as the one in force (what the compositor runs
    // unless changed for the moment); outputs are not asked for by name.
    if (!AsksPrimaryMode(lpszDeviceName, iModeNum, lpDevMode)) return 0;
    if (std::optional<BOOL> done = wlroots::EnumDisplaySettingsA(*lpDevMode)) return *done;
    if (std::optional<BOOL> done = kde::EnumDisplaySettingsA(*lpDevMode)) return *done;
    if (std::optional<BOOL> done = mutter::EnumDisplaySettingsA(*lpDevMode)) return *done;
    return 0;  // an unknown compositor
}

LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags) {
    if (!InWaylandSession()) {
        if (lpDevMode && GnomeDesktop())
            if (std::optional<LONG> done = mutter::ChangeDisplaySettingsA(*lpDevMode, dwFlags))
                return *done;
        return randr::ChangeDisplaySettingsA(lpDevMode, dwFlags);
    }
    // No record means "back to the stored mode": the one in force.
    if (!lpDevMode) return DISP_CHANGE_SUCCESSFUL;
    if (std::optional<LONG> done = wlroots::ChangeDisplaySettingsA(*lpDevMode, dwFlags))
        return *done;
    if (std::optional<LONG> done = kde::ChangeDisplaySettingsA(*lpDevMode, dwFlags)) return *done;
    if (std::optional<LONG> done = mutter::ChangeDisplaySettingsA(*lpDevMode, dwFlags))
        return *done;
    return DISP_CHANGE_FAILED;
}

}  // namespace winapi
