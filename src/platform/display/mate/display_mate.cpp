// A load in a MATE session, as MATE's display settings make one: the
// layout of the monitors now connected, with the primary output in the
// loaded mode, goes into ~/.config/monitors.xml (the old file kept as
// monitors.xml.backup), and mate-settings-daemon is asked to apply it. The
// daemon asks the user whether to keep it: kept, it drops the backup and
// applies the file at each log-in; not kept (or unanswered), it puts the
// backup back and applies that. The question is the daemon's, not ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/sd_bus_library.h"
#include "platform/display/compositor_outputs.h"
#include "platform/display/mate/display_mate.h"
#include "platform/display/mate/monitors_xml.h"
#include "platform/display/randr/randr_handles.h"
#include "platform/layer/files.h"

namespace winapi::mate {
namespace {

// The settings daemon's display part: its bus name and object, and the
// interface whose ApplyConfiguration takes a parent window and a time.
constexpr const char* kService = "org.mate.SettingsDaemon";
constexpr const char* kPath = "/org/mate/SettingsDaemon/XRANDR";
constexpr const char* kInterface = "org.mate.SettingsDaemon.XRANDR_2";

using sdbus::Bus;
using sdbus::Sd;

using randr::CrtcInfoPtr;
using randr::DisplayPtr;
using randr::OutputInfoPtr;
using randr::RefreshRate;
using randr::ResourcesPtr;

// A mode's rate as MATE stores and compares it: whole hertz, rounded from
// the clock and totals alone.
int MateRate(const XRRModeInfo& mode) {
    if (mode.hTotal == 0 || mode.vTotal == 0) return 0;
    const double hertz = static_cast<double>(mode.dotClock) / mode.hTotal / mode.vTotal;
    return static_cast<int>((hertz + 0.5) * 1000) / 1000;
}

bool IsSideways(Rotation rotation) {
    return rotation & (RR_Rotate_90 | RR_Rotate_270);
}

const char* RotationName(Rotation rotation) {
    if (rotation & RR_Rotate_90) return "left";
    if (rotation & RR_Rotate_180) return "upside_down";
    if (rotation & RR_Rotate_270) return "right";
    return "normal";
}

DWORD OrientationOf(Rotation rotation) {
    if (rotation & RR_Rotate_90) return DMDO_90;
    if (rotation & RR_Rotate_180) return DMDO_180;
    if (rotation & RR_Rotate_270) return DMDO_270;
    return DMDO_DEFAULT;
}

// The monitor on an output, from its EDID as MATE reads it: the
// manufacturer's three letters, the product and serial numbers; "???"
// and zeros when the output has no EDID.
void ReadMonitor(Display* display, RROutput output, OutputConfig& config) {
    config.vendor = "???";
    const Atom edid = XInternAtom(display, "EDID", True);
    if (edid == None) return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XRRGetOutputProperty(display, output, edid, 0, 64, False, False, AnyPropertyType, &type,
                             &format, &count, &after, &data) != Success)
        return;
    static constexpr unsigned char kHeader[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    if (data && type == XA_INTEGER && format == 8 && count >= 128 &&
        std::memcmp(data, kHeader, sizeof kHeader) == 0) {
        const unsigned code = (data[8] << 8) | data[9];
        config.vendor = {static_cast<char>('A' + ((code >> 10) & 0x1f) - 1),
                         static_cast<char>('A' + ((code >> 5) & 0x1f) - 1),
                         static_cast<char>('A' + (code & 0x1f) - 1)};
        config.product = data[10] | (data[11] << 8);
        config.serial = static_cast<uint32_t>(data[12]) | (static_cast<uint32_t>(data[13]) << 8) |
                        (static_cast<uint32_t>(data[14]) << 16) |
                        (static_cast<uint32_t>(data[15]) << 24);
    }
    if (data) XFree(data);
}

// The layout in force as MATE describes it, and the primary output's
// modes to choose from.
struct Layout {
    Configuration current;
    size_t primary = 0;  // index into current.outputs
    Rotation rotation = RR_Rotate_0;
    std::vector<XRRModeInfo> modes;  // the primary output's
    int preferred = 0;               // how many of them are preferred
    RRMode mode_in_force = None;
};

std::optional<Layout> ReadLayout(Display* display) {
    int event_base, error_base, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base) ||
        !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 3))
        return std::nullopt;
    const Window root = DefaultRootWindow(display);
    ResourcesPtr resources(XRRGetScreenResourcesCurrent(display, root));
    if (!resources) return std::nullopt;
    auto mode_info = [&](RRMode id) -> const XRRModeInfo* {
        for (int i = 0; i < resources->nmode; ++i)
            if (resources->modes[i].id == id) return &resources->modes[i];
        return nullptr;
    };
    const RROutput randr_primary = XRRGetOutputPrimary(display, root);

    Layout layout;
    std::optional<size_t> primary, first_on;
    std::vector<OutputInfoPtr> infos;
    std::vector<Rotation> rotations;
    std::vector<RRMode> modes_in_force;
    int clone_width = -1, clone_height = -1;
    for (int i = 0; i < resources->noutput; ++i) {
        OutputInfoPtr info(XRRGetOutputInfo(display, resources.get(), resources->outputs[i]));
        if (!info) return std::nullopt;
        OutputConfig config;
        config.name.assign(info->name, static_cast<size_t>(info->nameLen));
        config.connected = info->connection == RR_Connected;
        Rotation rotation = RR_Rotate_0;
        RRMode in_force = None;
        if (config.connected) {
            ReadMonitor(display, resources->outputs[i], config);
            CrtcInfoPtr crtc(info->crtc ? XRRGetCrtcInfo(display, resources.get(), info->crtc)
                                        : nullptr);
            const XRRModeInfo* mode = crtc ? mode_info(crtc->mode) : nullptr;
            if (mode) {
                config.on = true;
                config.x = crtc->x;
                config.y = crtc->y;
                config.width = static_cast<int>(mode->width);
                config.height = static_cast<int>(mode->height);
                config.rate = MateRate(*mode);
                rotation = crtc->rotation;
                in_force = crtc->mode;
                config.rotation = RotationName(rotation);
                config.reflect_x = rotation & RR_Reflect_X;
                config.reflect_y = rotation & RR_Reflect_Y;
                // Two monitors at the origin in one size mirror each other.
                if (config.x == 0 && config.y == 0) {
                    if (clone_width == -1) {
                        clone_width = config.width;
                        clone_height = config.height;
                    } else if (clone_width == config.width && clone_height == config.height) {
                        layout.current.clone = true;
                    }
                }
                if (!first_on) first_on = layout.current.outputs.size();
                if (resources->outputs[i] == randr_primary) primary = layout.current.outputs.size();
            } else {
                layout.current.clone = false;
            }
        }
        config.primary = resources->outputs[i] == randr_primary;
        layout.current.outputs.push_back(std::move(config));
        infos.push_back(std::move(info));
        rotations.push_back(rotation);
        modes_in_force.push_back(in_force);
    }
    // RandR's primary output, else the first that shows something.
    if (!primary) primary = first_on;
    if (!primary) return std::nullopt;
    layout.primary = *primary;
    layout.rotation = rotations[*primary];
    layout.mode_in_force = modes_in_force[*primary];
    const XRROutputInfo& info = *infos[*primary];
    for (int k = 0; k < info.nmode; ++k)
        if (const XRRModeInfo* mode = mode_info(info.modes[k])) {
            layout.modes.push_back(*mode);
            if (k < info.npreferred) layout.preferred = static_cast<int>(layout.modes.size());
        }
    return layout;
}

// The layout with the primary output in `mode`; the outputs right of or
// below it moved with its far edge so that the layout stays joined, and
// the output marked primary when none is (as MATE's settings do before
// they store a layout). Nothing when a place would go beyond what a
// place can be.
std::optional<Configuration> Chosen(const Layout& layout, const XRRModeInfo& mode) {
    Configuration chosen = layout.current;
    OutputConfig& primary = chosen.outputs[layout.primary];
    const bool sideways = IsSideways(layout.rotation);
    auto shown = [&](int width, int height) {
        return sideways ? std::pair{height, width} : std::pair{width, height};
    };
    const auto [old_width, old_height] = shown(primary.width, primary.height);
    primary.width = static_cast<int>(mode.width);
    primary.height = static_cast<int>(mode.height);
    primary.rate = MateRate(mode);
    const auto [new_width, new_height] = shown(primary.width, primary.height);
    bool any_primary = false;
    for (size_t i = 0; i < chosen.outputs.size(); ++i) {
        OutputConfig& output = chosen.outputs[i];
        any_primary |= output.primary;
        if (i == layout.primary || !output.on) continue;
        const std::optional<int32_t> x =
            outputs::MovedWithEdge(output.x, primary.x, old_width, new_width);
        const std::optional<int32_t> y =
            outputs::MovedWithEdge(output.y, primary.y, old_height, new_height);
        if (!x || !y) return std::nullopt;
        output.x = *x;
        output.y = *y;
    }
    if (!any_primary) primary.primary = true;
    return chosen;
}

// Where MATE keeps its layouts: $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::string> ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config);
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) return std::nullopt;
    return std::string(home) + "/.config";
}

enum class Presence { kAbsent, kRead, kUnreadable };

Presence ReadWhole(const std::string& path, std::string& content) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return errno == ENOENT ? Presence::kAbsent : Presence::kUnreadable;
    content.clear();
    const bool read = ReadFileInPieces(
        path,
        [&](std::string_view piece) {
            content.append(piece);
            return content.size() <= kMaxRewriteSize;
        },
        [&](uint64_t zeros) {
            content.append(zeros, '\0');
            return content.size() <= kMaxRewriteSize;
        });
    return read && content.size() <= kMaxRewriteSize ? Presence::kRead : Presence::kUnreadable;
}

// Whether the settings daemon's display part is on the session bus: the
// daemon there (it is not started for us: a session without it has its
// mode changed by RandR) with its display plugin's object.
bool DaemonThere(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw = nullptr;
    int result = Sd().sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "NameHasOwner", &error, &raw, "s",
                                         kService);
    sdbus::Message owner_reply(raw);
    Sd().sd_bus_error_free(&error);
    int owned = 0;
    if (result < 0 || Sd().sd_bus_message_read(owner_reply.get(), "b", &owned) < 0 || !owned)
        return false;
    raw = nullptr;
    result = Sd().sd_bus_call_method(bus, kService, kPath, "org.freedesktop.DBus.Introspectable",
                                     "Introspect", &error, &raw, "");
    sdbus::Message reply(raw);
    Sd().sd_bus_error_free(&error);
    const char* description = nullptr;
    if (result < 0 || Sd().sd_bus_message_read(reply.get(), "s", &description) < 0) return false;
    return std::strstr(description, (std::string("\"") + kInterface + "\"").c_str()) != nullptr;
}

// ApplyConfiguration(parent window, time): no parent window (the question
// stands on its own), the server's current time.
bool ApplyStored(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw = nullptr;
    const int result =
        Sd().sd_bus_call_method(bus, kService, kPath, kInterface, "ApplyConfiguration", &error,
                                &raw, "xx", int64_t{0}, int64_t{0});
    sdbus::Message reply(raw);
    Sd().sd_bus_error_free(&error);
    return result >= 0;
}

}  // namespace

std::optional<bool> ReadPrimaryMode(DEVMODEA&) {
    return std::nullopt;
}

std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags) {
    // A trial, or a change for the moment only, stores nothing: RandR's.
    if ((flags & CDS_TEST) || !(flags & CDS_UPDATEREGISTRY)) return std::nullopt;
    if (!sdbus::Load()) return std::nullopt;
    sd_bus* raw_bus = nullptr;
    if (Sd().sd_bus_open_user(&raw_bus) < 0) return std::nullopt;
    Bus bus(raw_bus);
    if (!DaemonThere(bus.get())) return std::nullopt;

    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    const std::optional<Layout> layout = ReadLayout(display.get());
    if (!layout) return DISP_CHANGE_FAILED;
    const OutputConfig& output = layout->current.outputs[layout->primary];
    const XRRModeInfo* in_force = nullptr;
    for (const XRRModeInfo& mode : layout->modes)
        if (mode.id == layout->mode_in_force) in_force = &mode;
    if (!in_force) return DISP_CHANGE_FAILED;
    const bool sideways = IsSideways(layout->rotation);
    outputs::OutputState state;
    state.name = output.name;
    state.width = static_cast<DWORD>(sideways ? output.height : output.width);
    state.height = static_cast<DWORD>(sideways ? output.width : output.height);
    state.refresh = RefreshRate(*in_force);
    state.x = output.x;
    state.y = output.y;
    state.orientation = OrientationOf(layout->rotation);
    const std::optional<outputs::Request> request = outputs::RequestOf(record, state);
    if (!request) return DISP_CHANGE_BADMODE;

    std::vector<outputs::ModeOffer> offers;
    for (size_t k = 0; k < layout->modes.size(); ++k) {
        const XRRModeInfo& mode = layout->modes[k];
        offers.push_back({sideways ? mode.height : mode.width, sideways ? mode.width : mode.height,
                          RefreshRate(mode), static_cast<int>(k) < layout->preferred,
                          mode.id == layout->mode_in_force});
    }
    const std::optional<size_t> picked = outputs::ChooseMode(offers, *request);
    if (!picked) return DISP_CHANGE_BADMODE;
    const std::optional<Configuration> chosen = Chosen(*layout, layout->modes[*picked]);
    if (!chosen) return DISP_CHANGE_BADMODE;
    display.reset();

    // The backup first, as MATE's settings keep it: the daemon puts it
    // back when the change is not kept, and the store must never stand
    // without it until then.
    const std::optional<std::string> folder = ConfigFolder();
    if (!folder) return DISP_CHANGE_FAILED;
    if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return DISP_CHANGE_FAILED;
    const std::string store = *folder + "/monitors.xml";
    const std::string backup = store + ".backup";
    std::string old;
    const Presence presence = ReadWhole(store, old);
    if (presence == Presence::kUnreadable) return DISP_CHANGE_FAILED;
    std::optional<std::string> old_store;
    if (presence == Presence::kRead) old_store = old;
    const Edit edit = EditStore(old_store, layout->current, *chosen);
    if (!RewriteFile(backup, [&](const std::optional<std::string>&) { return edit.backup; }))
        return DISP_CHANGE_FAILED;
    if (!RewriteFile(store, [&](const std::optional<std::string>& now) {
            return now == old_store ? edit.store : EditStore(now, layout->current, *chosen).store;
        })) {
        std::remove(backup.c_str());
        return DISP_CHANGE_FAILED;
    }
    // The daemon applies the store, or puts the backup back when it cannot.
    return ApplyStored(bus.get()) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

}  // namespace winapi::mate
