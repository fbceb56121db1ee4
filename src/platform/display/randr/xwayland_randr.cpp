// Whether the X server is Xwayland, told by the names of its RandR
// outputs ("XWAYLAND0", ...). The answer is kept for the run: the server
// behind a display name does not change while the program runs.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/display/randr/display_randr.h"

namespace winapi::randr {
namespace {

bool AskServer() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool xwayland = false;
    int event_base, error_base;
    if (XRRQueryExtension(display, &event_base, &error_base)) {
        if (XRRScreenResources* resources =
                XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))) {
            for (int i = 0; i < resources->noutput && !xwayland; ++i) {
                if (XRROutputInfo* info =
                        XRRGetOutputInfo(display, resources, resources->outputs[i])) {
                    xwayland = std::strncmp(info->name, "XWAYLAND", 8) == 0;
                    XRRFreeOutputInfo(info);
                }
            }
            XRRFreeScreenResources(resources);
        }
    }
    XCloseDisplay(display);
    return xwayland;
}

}  // namespace

bool ServesXwayland() {
    static std::map<std::string, bool> known;
    const char* name = std::getenv("DISPLAY");
    if (!name) return false;
    auto [at, added] = known.try_emplace(name, false);
    if (added) at->second = AskServer();
    return at->second;
}

}  // namespace winapi::randr
