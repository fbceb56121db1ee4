// The display-settings calls on Linux. In a Wayland session the X server
// is Xwayland, whose RandR outputs only mirror the compositor's: there the
// compositor's own interface is used (wlr-output-management, then GNOME's
// DisplayConfig; another family, such as KDE's output management, would
// join this list); on a plain X server, RandR. The choice is made at each
// call, so that nothing is connected before it is needed and a compositor
// restarted in between is found again.
#include <cstdlib>
#include <cstring>
#include <optional>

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

}  // namespace

BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode) {
    if (!InWaylandSession())
        return randr::EnumDisplaySettingsA(lpszDeviceName, iModeNum, lpDevMode);
    // The stored mode reads as the one in force (what the compositor runs
    // unless changed for the moment); outputs are not asked for by name.
    if (!lpDevMode || lpszDeviceName ||
        (iModeNum != ENUM_CURRENT_SETTINGS && iModeNum != ENUM_REGISTRY_SETTINGS))
        return 0;
    if (std::optional<BOOL> done = wlroots::EnumDisplaySettingsA(*lpDevMode)) return *done;
    if (std::optional<BOOL> done = mutter::EnumDisplaySettingsA(*lpDevMode)) return *done;
    return 0;  // an unknown compositor
}

LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags) {
    if (!InWaylandSession()) return randr::ChangeDisplaySettingsA(lpDevMode, dwFlags);
    // No record means "back to the stored mode": the one in force.
    if (!lpDevMode) return DISP_CHANGE_SUCCESSFUL;
    if (std::optional<LONG> done = wlroots::ChangeDisplaySettingsA(*lpDevMode, dwFlags))
        return *done;
    if (std::optional<LONG> done = mutter::ChangeDisplaySettingsA(*lpDevMode, dwFlags))
        return *done;
    return DISP_CHANGE_FAILED;
}

}  // namespace winapi
