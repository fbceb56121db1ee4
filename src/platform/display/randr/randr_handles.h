// What the backends that read the X server's outputs through RandR share:
// owners of Xlib's and RandR's replies, and a mode's true refresh rate.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace winapi::randr {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct FreeResources {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct FreeOutputInfo {
    void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
struct FreeCrtcInfo {
    void operator()(XRRCrtcInfo* info) const { XRRFreeCrtcInfo(info); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;
using ResourcesPtr = std::unique_ptr<XRRScreenResources, FreeResources>;
using OutputInfoPtr = std::unique_ptr<XRROutputInfo, FreeOutputInfo>;
using CrtcInfoPtr = std::unique_ptr<XRRCrtcInfo, FreeCrtcInfo>;

// Frames a second: the pixel clock over the pixels of a frame, with the
// lines that a doubled or interlaced mode draws.
inline double RefreshRate(const XRRModeInfo& mode) {
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan) lines *= 2;
    if (mode.modeFlags & RR_Interlace) lines /= 2;
    if (mode.hTotal == 0 || lines == 0) return 0;
    return static_cast<double>(mode.dotClock) / (mode.hTotal * lines);
}

}  // namespace winapi::randr
