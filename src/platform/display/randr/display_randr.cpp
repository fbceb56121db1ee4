// The display mode of the primary output of the X server named by DISPLAY,
// queried and switched through RandR. The colour depth of an X screen is
// fixed when the server starts, and X keeps no stored mode for all users:
// a change applies to the running server only.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/mode_choice.h"
#include "platform/display/randr/display_randr.h"
#include "platform/display/randr/randr_handles.h"
#include "platform/layer/winapi.h"

namespace winapi::randr {
namespace {

DWORD RoundedRate(const XRRModeInfo& mode) {
    return static_cast<DWORD>(std::lround(RefreshRate(mode)));
}

DWORD OrientationOf(Rotation rotation) {
    switch (rotation & 0xF) {
        case RR_Rotate_90:
            return DMDO_90;
        case RR_Rotate_180:
            return DMDO_180;
        case RR_Rotate_270:
            return DMDO_270;
        default:
            return DMDO_DEFAULT;
    }
}

std::optional<Rotation> RotationOf(DWORD orientation) {
    const Rotation rotations[] = {RR_Rotate_0, RR_Rotate_90, RR_Rotate_180, RR_Rotate_270};
    if (orientation > DMDO_270) return std::nullopt;
    return rotations[orientation];
}

bool IsSideways(Rotation rotation) {
    return rotation & (RR_Rotate_90 | RR_Rotate_270);
}

// Counts the X errors that arrive while it lives, instead of ending the
// program as Xlib's default handler does.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        errors_ = 0;
        previous_ = XSetErrorHandler(&Count);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    bool Failed() {
        XSync(display_, False);
        return errors_ != 0;
    }

private:
    static int Count(Display*, XErrorEvent*) {
        ++errors_;
        return 0;
    }
    static inline int errors_ = 0;
    Display* display_;
    XErrorHandler previous_;
};

// What the server says of the primary output: its CRTC, mode and screen.
class PrimaryOutput {
public:
    static std::optional<PrimaryOutput> Open(const char* device_name) {
        DisplayPtr display(XOpenDisplay(nullptr));
        if (!display) return std::nullopt;
        int event_base, error_base, major = 0, minor = 0;
        if (!XRRQueryExtension(display.get(), &event_base, &error_base) ||
            !XRRQueryVersion(display.get(), &major, &minor) || (major == 1 && minor < 3))
            return std::nullopt;
        PrimaryOutput output(std::move(display));
        if (!output.Find(device_name)) return std::nullopt;
        return output;
    }

    Display* display() const { return display_.get(); }
    const XRROutputInfo& info() const { return *output_info_; }
    const XRRCrtcInfo& crtc() const { return *crtc_info_; }

    const XRRModeInfo* Mode(RRMode id) const {
        for (int i = 0; i < resources_->nmode; ++i)
            if (resources_->modes[i].id == id) return &resources_->modes[i];
        return nullptr;
    }
    const XRRModeInfo* CurrentMode() const { return Mode(crtc_info_->mode); }

    DWORD BitsPerPixel() const {
        Display* display = display_.get();
        int depth = DefaultDepth(display, DefaultScreen(display)), count = 0;
        DWORD bits = static_cast<DWORD>(depth);
        if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
            for (int i = 0; i < count; ++i)
                if (formats[i].depth == depth) bits = static_cast<DWORD>(formats[i].bits_per_pixel);
            XFree(formats);
        }
        return bits;
    }

    // Whether a mode of `bits` per pixel is the screen's own depth: a
    // depth-24 screen stores 32-bit pixels, and either number names it.
    bool TakesBitsPerPixel(DWORD bits) const {
        const DWORD own = BitsPerPixel();
        const int depth = DefaultDepth(display_.get(), DefaultScreen(display_.get()));
        return bits == own || bits == static_cast<DWORD>(depth);
    }

    // The output's mode of this size (as shown, after `rotation`) and
    // rounded refresh rate, by the rule that every display backend follows.
    const XRRModeInfo* FindMode(DWORD width, DWORD height, DWORD rate, Rotation rotation) const {
        std::vector<const XRRModeInfo*> infos;
        std::vector<outputs::ModeOffer> offers;
        for (int k = 0; k < output_info_->nmode; ++k) {
            const XRRModeInfo* mode = Mode(output_info_->modes[k]);
            if (!mode) continue;
            const bool sideways = IsSideways(rotation);
            infos.push_back(mode);
            offers.push_back({sideways ? mode->height : mode->width,
                              sideways ? mode->width : mode->height, RefreshRate(*mode),
                              k < output_info_->npreferred, mode->id == crtc_info_->mode});
        }
        const std::optional<size_t> chosen =
            outputs::ChooseMode(offers, outputs::Request{width, height, rate});
        return chosen ? infos[*chosen] : nullptr;
    }

    // Sets the CRTC to `mode` at (x, y) with `rotation`, resizing the screen
    // to hold every CRTC; on failure puts back what was there.
    bool Apply(const XRRModeInfo& mode, int x, int y, Rotation rotation) {
        Display* display = display_.get();
        const int screen = DefaultScreen(display);
        const int old_width = DisplayWidth(display, screen);
        const int old_height = DisplayHeight(display, screen);
        const int old_mm_width = DisplayWidthMM(display, screen);
        const int old_mm_height = DisplayHeightMM(display, screen);

        int width = x + static_cast<int>(IsSideways(rotation) ? mode.height : mode.width);
        int height = y + static_cast<int>(IsSideways(rotation) ? mode.width : mode.height);
        for (int i = 0; i < resources_->ncrtc; ++i) {
            if (resources_->crtcs[i] == output_info_->crtc) continue;
            CrtcInfoPtr other(XRRGetCrtcInfo(display, resources_.get(), resources_->crtcs[i]));
            if (!other || other->mode == None) continue;
            width = std::max(width, other->x + static_cast<int>(other->width));
            height = std::max(height, other->y + static_cast<int>(other->height));
        }
        int min_width, min_height, max_width, max_height;
        XRRGetScreenSizeRange(display, root_, &min_width, &min_height, &max_width, &max_height);
        if (x < 0 || y < 0 || width > max_width || height > max_height) return false;
        width = std::max(width, min_width);
        height = std::max(height, min_height);

        // Keep the screen's dots per inch when its size changes, in
        // proportion to a reference size rather than to the last whole
        // millimetres, which would creep with every change.
        const ScreenSize reference =
            Reference({old_width, old_height, old_mm_width, old_mm_height});
        auto resize = [&](int w, int h) {
            XRRSetScreenSize(display, root_, w, h, reference.MillimetresAcross(w),
                             reference.MillimetresDown(h));
        };
        auto set_crtc = [&](int cx, int cy, RRMode id, Rotation r) {
            return XRRSetCrtcConfig(display, resources_.get(), output_info_->crtc, CurrentTime, cx,
                                    cy, id, r, crtc_info_->outputs,
                                    crtc_info_->noutput) == RRSetConfigSuccess;
        };

        XGrabServer(display);
        ErrorTrap trap(display);
        // Grow first, so that the new mode fits; shrink once it is in place.
        const int grown_width = std::max(width, old_width);
        const int grown_height = std::max(height, old_height);
        if (grown_width != old_width || grown_height != old_height)
            resize(grown_width, grown_height);
        bool ok = !trap.Failed() && set_crtc(x, y, mode.id, rotation) && !trap.Failed();
        if (ok && (width != grown_width || height != grown_height)) {
            resize(width, height);
            ok = !trap.Failed();
        }
        if (!ok) {
            set_crtc(crtc_info_->x, crtc_info_->y, crtc_info_->mode, crtc_info_->rotation);
            resize(old_width, old_height);
            trap.Failed();
        }
        XUngrabServer(display);
        XSync(display, False);
        return ok;
    }

private:
    // The screen's size in pixels and millimetres.
    struct ScreenSize {
        long width, height, mm_width, mm_height;
        int MillimetresAcross(int w) const {
            return std::max(1, static_cast<int>(std::lround(static_cast<double>(mm_width) * w /
                                                            static_cast<double>(width))));
        }
        int MillimetresDown(int h) const {
            return std::max(1, static_cast<int>(std::lround(static_cast<double>(mm_height) * h /
                                                            static_cast<double>(height))));
        }
    };

    // The size that the screen's physical size stays in proportion to: the
    // one kept on the root window by an earlier change, while the screen is
    // still as that change left it; else the screen's own, kept there for
    // the next change (of this program or of a later run).
    ScreenSize Reference(const ScreenSize& now) {
        Display* display = display_.get();
        const Atom name = XInternAtom(display, "_DISPLAYMODE_SCREEN_SIZE", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<ScreenSize> kept;
        if (XGetWindowProperty(display, root_, name, 0, 4, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 4) {
            const long* values = reinterpret_cast<const long*>(data);
            if (values[0] > 0 && values[1] > 0 && values[2] > 0 && values[3] > 0)
                kept = ScreenSize{values[0], values[1], values[2], values[3]};
        }
        if (data) XFree(data);
        if (kept && kept->MillimetresAcross(static_cast<int>(now.width)) == now.mm_width &&
            kept->MillimetresDown(static_cast<int>(now.height)) == now.mm_height)
            return *kept;
        const long values[4] = {now.width, now.height, now.mm_width, now.mm_height};
        XChangeProperty(display, root_, name, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values), 4);
        return now;
    }

    explicit PrimaryOutput(DisplayPtr display)
        : display_(std::move(display)), root_(DefaultRootWindow(display_.get())) {}

    // RandR's primary output (or the named one), else the first connected
    // output that drives a CRTC.
    bool Find(const char* device_name) {
        Display* display = display_.get();
        resources_.reset(XRRGetScreenResourcesCurrent(display, root_));
        if (!resources_) return false;
        RROutput primary = device_name ? None : XRRGetOutputPrimary(display, root_);
        if (primary != None && Use(primary, nullptr)) return true;
        for (int i = 0; i < resources_->noutput; ++i)
            if (Use(resources_->outputs[i], device_name)) return true;
        return false;
    }

    bool Use(RROutput output, const char* device_name) {
        OutputInfoPtr info(XRRGetOutputInfo(display_.get(), resources_.get(), output));
        if (!info || info->connection != RR_Connected || info->crtc == None) return false;
        if (device_name && std::strcmp(info->name, device_name) != 0) return false;
        CrtcInfoPtr crtc(XRRGetCrtcInfo(display_.get(), resources_.get(), info->crtc));
        if (!crtc || crtc->mode == None) return false;
        output_info_ = std::move(info);
        crtc_info_ = std::move(crtc);
        return true;
    }

    DisplayPtr display_;
    Window root_;
    ResourcesPtr resources_;
    OutputInfoPtr output_info_;
    CrtcInfoPtr crtc_info_;
};

}  // namespace

std::optional<bool> ReadOutputMode(const char* name, DEVMODEA& dm) {
    std::optional<PrimaryOutput> output = PrimaryOutput::Open(name);
    const XRRModeInfo* mode = output ? output->CurrentMode() : nullptr;
    if (!mode) return false;

    const XRRCrtcInfo& crtc = output->crtc();
    std::memset(dm.dmDeviceName, 0, sizeof dm.dmDeviceName);
    std::strncpy(reinterpret_cast<char*>(dm.dmDeviceName), output->info().name,
                 sizeof dm.dmDeviceName - 1);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_POSITION |
                  DM_DISPLAYORIENTATION | DM_DISPLAYFLAGS;
    dm.dmPosition = {crtc.x, crtc.y};
    dm.dmDisplayOrientation = OrientationOf(crtc.rotation);
    dm.dmBitsPerPel = output->BitsPerPixel();
    dm.dmPelsWidth = crtc.width;
    dm.dmPelsHeight = crtc.height;
    dm.dmDisplayFlags = (mode->modeFlags & RR_Interlace) ? DM_INTERLACED : 0;
    dm.dmDisplayFrequency = RoundedRate(*mode);
    return true;
}

std::optional<bool> ReadPrimaryMode(DEVMODEA& record) {
    return ReadOutputMode(nullptr, record);
}

std::optional<LONG> ChangePrimaryMode(const DEVMODEA& dm, DWORD flags) {
    std::optional<PrimaryOutput> output = PrimaryOutput::Open(nullptr);
    const XRRModeInfo* current = output ? output->CurrentMode() : nullptr;
    if (!current) return DISP_CHANGE_FAILED;

    const XRRCrtcInfo& crtc = output->crtc();
    auto field = [&](DWORD bit, DWORD value, DWORD in_force) {
        return (dm.dmFields & bit) ? value : in_force;
    };
    if (!output->TakesBitsPerPixel(field(DM_BITSPERPEL, dm.dmBitsPerPel, output->BitsPerPixel())))
        return DISP_CHANGE_BADMODE;  // an X screen's depth is fixed at start
    std::optional<Rotation> turn = RotationOf(
        field(DM_DISPLAYORIENTATION, dm.dmDisplayOrientation, OrientationOf(crtc.rotation)));
    if (!turn) return DISP_CHANGE_BADMODE;
    const Rotation rotation = *turn | (crtc.rotation & (RR_Reflect_X | RR_Reflect_Y));
    const XRRModeInfo* mode = output->FindMode(
        field(DM_PELSWIDTH, dm.dmPelsWidth, crtc.width),
        field(DM_PELSHEIGHT, dm.dmPelsHeight, crtc.height),
        field(DM_DISPLAYFREQUENCY, dm.dmDisplayFrequency, RoundedRate(*current)), rotation);
    if (!mode) return DISP_CHANGE_BADMODE;
    const int x = (dm.dmFields & DM_POSITION) ? dm.dmPosition.x : crtc.x;
    const int y = (dm.dmFields & DM_POSITION) ? dm.dmPosition.y : crtc.y;
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    if (mode->id == crtc.mode && x == crtc.x && y == crtc.y && rotation == crtc.rotation)
        return DISP_CHANGE_SUCCESSFUL;
    return output->Apply(*mode, x, y, rotation) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

namespace {

// An output's property of 8-bit items (an EDID), empty when it has none.
std::string PropertyBytes(Display* display, RROutput output, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XRRGetOutputProperty(display, output, atom, 0, 1024, False, False, AnyPropertyType, &type,
                             &format, &count, &after, &data) == Success &&
        format == 8 && data)
        bytes.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return bytes;
}

}  // namespace

// The outputs as they are, for the desktops that keep their own store of
// the layout.
std::optional<std::vector<OutputInForce>> ReadOutputsInForce() {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    int event_base, error_base;
    if (!XRRQueryExtension(display.get(), &event_base, &error_base)) return std::nullopt;
    const Window root = DefaultRootWindow(display.get());
    ResourcesPtr resources(XRRGetScreenResourcesCurrent(display.get(), root));
    if (!resources) return std::nullopt;
    const RROutput primary = XRRGetOutputPrimary(display.get(), root);

    std::vector<OutputInForce> outputs;
    for (int i = 0; i < resources->noutput; ++i) {
        OutputInfoPtr info(XRRGetOutputInfo(display.get(), resources.get(), resources->outputs[i]));
        if (!info) return std::nullopt;
        OutputInForce output;
        output.name.assign(info->name, static_cast<size_t>(info->nameLen));
        output.connected = info->connection == RR_Connected;
        if (info->crtc != None) {
            CrtcInfoPtr crtc(XRRGetCrtcInfo(display.get(), resources.get(), info->crtc));
            for (int m = 0; crtc && crtc->mode != None && m < resources->nmode; ++m) {
                const XRRModeInfo& mode = resources->modes[m];
                if (mode.id != crtc->mode) continue;
                output.enabled = true;
                output.mode_id = mode.id;
                output.width = mode.width;
                output.height = mode.height;
                output.refresh = RefreshRate(mode);
                output.x = crtc->x;
                output.y = crtc->y;
                output.rotation = crtc->rotation & 0xF;
            }
        }
        output.primary = resources->outputs[i] == primary;
        output.edid = PropertyBytes(display.get(), resources->outputs[i], "EDID");
        outputs.push_back(std::move(output));
    }
    // The display calls take the primary output where it drives a CRTC,
    // else the first connected one that does.
    OutputInForce* used = nullptr;
    for (OutputInForce& output : outputs)
        if (output.primary && output.connected && output.enabled) used = &output;
    for (OutputInForce& output : outputs)
        if (!used && output.connected && output.enabled) used = &output;
    if (used) used->used = true;
    return outputs;
}

}  // namespace winapi::randr
