// The display-settings calls on Linux: the session read from the
// environment at each call, and the call handed to the backends that
// serve it (backends.cpp).
#include <cstdlib>

#include "platform/display/backends.h"
#include "platform/display/randr/display_randr.h"
#include "platform/layer/winapi.h"

namespace winapi {
namespace {

display::Session ReadSession() {
    display::Session session =
        display::SessionOf({.session_type = std::getenv("XDG_SESSION_TYPE"),
                            .wayland_display = std::getenv("WAYLAND_DISPLAY"),
                            .current_desktop = std::getenv("XDG_CURRENT_DESKTOP")});
    // A program started with only DISPLAY may still run in a Wayland
    // session: its X server then is Xwayland.
    if (!session.wayland) session.wayland = randr::ServesXwayland();
    return session;
}

}  // namespace

BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode) {
    const auto route = display::Route(display::LinuxBackends(), ReadSession());
    return display::ReadMode(route, lpszDeviceName, iModeNum, lpDevMode);
}

LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags) {
    const auto route = display::Route(display::LinuxBackends(), ReadSession());
    return display::ChangeMode(route, lpDevMode, dwFlags);
}

}  // namespace winapi
