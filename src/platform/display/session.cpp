/*
 * Splits the desktop list into owned strings, so a Session does not depend on the environment's
 * buffers afterwards.
 */
#include "platform/display/session.h"

#include <algorithm>
#include <cstring>

namespace winapi::display {

bool Session::Follows(std::string_view desktop) const {
    return std::find(desktops.begin(), desktops.end(), desktop) != desktops.end();
}

Session SessionOf(const Environment& environment) {
    Session session;
    session.wayland =
        environment.wayland_display ||
        (environment.session_type && std::strcmp(environment.session_type, "wayland") == 0);
    if (environment.current_desktop) {
        const std::string_view names = environment.current_desktop;
        for (size_t start = 0; start <= names.size();) {
            // The last name has no colon, so npos is cut to the length: "ubuntu:GNOME" gives ends
            // 6 and 12, then start 13 stops the loop.
            const size_t end = std::min(names.find(':', start), names.size());
            if (end > start) session.desktops.emplace_back(names.substr(start, end - start));
            start = end + 1;
        }
    }
    return session;
}

}  // namespace winapi::display
