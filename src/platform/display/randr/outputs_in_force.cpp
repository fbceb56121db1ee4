// Every output of the X server as RandR shows it: what a desktop that keeps
// its own store of the layout needs to write it as its own tool does.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/display/randr/display_randr.h"

namespace winapi::randr {
namespace {

// Opens its own connection to the X server, walks RandR's list of outputs and copies each into a
// plain record, so the result outlives the connection. The deleters release each Xlib object on
// every return path. A CRTC names its mode only by id, so the timings are looked up in the shared
// resources and turned into a rate. A last pass over the finished list marks at most one output as
// used.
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

// Dot clock over the dots in one refresh: 148500000 / (2200 * 1125) gives 60. An interlaced field
// scans half the lines, so 74250000 with the same totals also gives 60.
double RateOf(const XRRModeInfo& mode) {
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan) lines *= 2;
    if (mode.modeFlags & RR_Interlace) lines /= 2;
    if (mode.hTotal == 0 || lines == 0) return 0;
    return static_cast<double>(mode.dotClock) / (mode.hTotal * lines);
}

}  // namespace

std::optional<std::vector<OutputInForce>> ReadOutputsInForce() {
    std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    int event_base, error_base;
    if (!XRRQueryExtension(display.get(), &event_base, &error_base)) return std::nullopt;
    const Window root = DefaultRootWindow(display.get());
    // The "Current" call returns what the server already knows, without the slow probing of the
    // hardware.
    std::unique_ptr<XRRScreenResources, FreeResources> resources(
        XRRGetScreenResourcesCurrent(display.get(), root));
    if (!resources) return std::nullopt;
    const RROutput primary = XRRGetOutputPrimary(display.get(), root);

    std::vector<OutputInForce> outputs;
    for (int i = 0; i < resources->noutput; ++i) {
        std::unique_ptr<XRROutputInfo, FreeOutputInfo> info(
            XRRGetOutputInfo(display.get(), resources.get(), resources->outputs[i]));
        // One unreadable output drops the whole list, so a caller never takes a partial layout for
        // a full one.
        if (!info) return std::nullopt;
        OutputInForce output;
        output.name.assign(info->name, static_cast<size_t>(info->nameLen));
        output.connected = info->connection == RR_Connected;
        if (info->crtc != None) {
            std::unique_ptr<XRRCrtcInfo, FreeCrtcInfo> crtc(
                XRRGetCrtcInfo(display.get(), resources.get(), info->crtc));
            // An output counts as enabled only once its mode is found in the table; otherwise the
            // defaults stay.
            for (int m = 0; crtc && crtc->mode != None && m < resources->nmode; ++m) {
                const XRRModeInfo& mode = resources->modes[m];
                if (mode.id != crtc->mode) continue;
                output.enabled = true;
                output.mode_id = mode.id;
                output.width = mode.width;
                output.height = mode.height;
                output.refresh = RateOf(mode);
                output.x = crtc->x;
                output.y = crtc->y;
                // The mask drops the reflection bits: 0x12 becomes 2.
                output.rotation = crtc->rotation & 0xF;
            }
        }
        // With no primary set this matches nothing, and the fallback below decides.
        output.primary = resources->outputs[i] == primary;
        outputs.push_back(std::move(output));
    }
    // The display calls take the primary output where it drives a CRTC,
    // else the first connected one that does.
    OutputInForce* used = nullptr;
    for (OutputInForce& output : outputs)
        if (output.primary && output.connected && output.enabled) used = &output;
    // Setting `used` ends the matching, so the first in RandR's order wins.
    for (OutputInForce& output : outputs)
        if (!used && output.connected && output.enabled) used = &output;
    if (used) used->used = true;
    return outputs;
}

}  // namespace winapi::randr
