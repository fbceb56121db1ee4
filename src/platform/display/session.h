// The session that the display calls run in, as its environment tells it:
// what the backends' choice depends on, and nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace winapi::display {

// The variables that name the session; null where one is not set.
struct Environment {
    const char* session_type = nullptr;     // XDG_SESSION_TYPE
    const char* wayland_display = nullptr;  // WAYLAND_DISPLAY
    const char* current_desktop = nullptr;  // XDG_CURRENT_DESKTOP
};

struct Session {
    // A Wayland compositor owns the outputs (X clients then run on
    // Xwayland, whose outputs only mirror the compositor's).
    bool wayland = false;
    // The desktops that the session follows, most specific first
    // ("ubuntu", "GNOME").
    std::vector<std::string> desktops;

    // Whether `desktop` is one of them, by its whole name.
    bool Follows(std::string_view desktop) const;
};

// The session that the variables name. A Wayland display, or a session
// type of "wayland", makes it a Wayland session; the desktops are the
// colon-separated names of XDG_CURRENT_DESKTOP ("ubuntu:GNOME").
Session SessionOf(const Environment& environment);

}  // namespace winapi::display
