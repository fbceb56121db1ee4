// The display mode of GNOME's primary monitor, read and changed through
// mutter's org.gnome.Mutter.DisplayConfig on the session bus. A change
// hands mutter the whole current layout with only that monitor's mode
// changed; stored changes go to GNOME's monitors.xml. Cinnamon's muffin, a
// fork of mutter, offers the same interface under names of its own, and
// stores in cinnamon-monitors.xml: the calls take the names to use.
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/sd_bus_library.h"
#include "platform/display/compositor_outputs.h"
#include "platform/display/mutter/display_mutter.h"

namespace winapi::mutter {
namespace {

// ApplyMonitorsConfig's methods.
constexpr uint32_t kVerify = 0, kTemporary = 1, kPersistent = 2;
// The layout mode in which a logical monitor takes the room of its mode's
// pixels, whatever its scale ("physical"). In the others (mutter's
// "logical", muffin's "global UI logical") its room is its mode's size
// divided by its scale.
constexpr uint32_t kPhysicalLayout = 2;

// sd-bus's functions; the entry points have checked that they loaded.
using sdbus::Bus;
using sdbus::Message;
using sdbus::Sd;

// A failed step of reading or building a message; the calls end at it.
struct BusFailure {};

int Check(int result) {
    if (result < 0) throw BusFailure{};
    return result;
}

struct Mode {
    std::string id;
    int32_t width = 0, height = 0;
    double refresh = 0, preferred_scale = 1;
    std::vector<double> scales;
    bool current = false, preferred = false, interlaced = false;
};

struct Monitor {
    std::string connector;
    std::vector<Mode> modes;
    const Mode* Current() const {
        for (const Mode& mode : modes)
            if (mode.current) return &mode;
        return nullptr;
    }
};

struct LogicalMonitor {
    int32_t x = 0, y = 0;
    double scale = 1;
    uint32_t transform = 0;
    bool primary = false;
    std::vector<std::string> connectors;
};

struct State {
    uint32_t serial = 0;
    std::vector<Monitor> monitors;
    std::vector<LogicalMonitor> logical;
    uint32_t layout_mode = kPhysicalLayout;  // where the state does not say
    bool layout_mode_changeable = false;

    const Monitor* Find(const std::string& connector) const {
        for (const Monitor& monitor : monitors)
            if (monitor.connector == connector) return &monitor;
        return nullptr;
    }
    // The primary logical monitor, else the first.
    const LogicalMonitor* Primary() const {
        for (const LogicalMonitor& logical_monitor : logical)
            if (logical_monitor.primary) return &logical_monitor;
        return logical.empty() ? nullptr : &logical.front();
    }
};

// Transforms 1, 3, 5 and 7 turn the monitor by a quarter.
bool IsSideways(uint32_t transform) {
    return transform & 1;
}

// Reads a dictionary a{sv}, handing each key to `take`, which reads its
// variant and returns true, or returns false to have it skipped.
template <typename Take>
void ReadProperties(sd_bus_message* message, Take take) {
    Check(Sd().sd_bus_message_enter_container(message, 'a', "{sv}"));
    while (Check(Sd().sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        Check(Sd().sd_bus_message_read(message, "s", &key));
        if (!take(std::string(key))) Check(Sd().sd_bus_message_skip(message, "v"));
        Check(Sd().sd_bus_message_exit_container(message));
    }
    Check(Sd().sd_bus_message_exit_container(message));
}

bool ReadFlag(sd_bus_message* message) {
    int flag = 0;
    Check(Sd().sd_bus_message_read(message, "v", "b", &flag));
    return flag != 0;
}

// (siiddada{sv}): id, size, refresh rate, scales, and what it is.
Mode ReadMode(sd_bus_message* message) {
    Mode mode;
    const char* id = nullptr;
    Check(Sd().sd_bus_message_read(message, "siidd", &id, &mode.width, &mode.height, &mode.refresh,
                                   &mode.preferred_scale));
    mode.id = id;
    const void* scales = nullptr;
    size_t size = 0;
    Check(Sd().sd_bus_message_read_array(message, 'd', &scales, &size));
    const double* first = static_cast<const double*>(scales);
    mode.scales.assign(first, first + size / sizeof(double));
    ReadProperties(message, [&](const std::string& key) {
        bool* flag = key == "is-current"      ? &mode.current
                     : key == "is-preferred"  ? &mode.preferred
                     : key == "is-interlaced" ? &mode.interlaced
                                              : nullptr;
        if (flag) *flag = ReadFlag(message);
        return flag != nullptr;
    });
    return mode;
}

// ((ssss)a(siiddada{sv})a{sv}): the monitor's connector and modes.
Monitor ReadMonitor(sd_bus_message* message) {
    Monitor monitor;
    const char *connector, *vendor, *product, *serial;
    Check(Sd().sd_bus_message_read(message, "(ssss)", &connector, &vendor, &product, &serial));
    monitor.connector = connector;
    Check(Sd().sd_bus_message_enter_container(message, 'a', "(siiddada{sv})"));
    while (Check(Sd().sd_bus_message_enter_container(message, 'r', "siiddada{sv}")) > 0) {
        monitor.modes.push_back(ReadMode(message));
        Check(Sd().sd_bus_message_exit_container(message));
    }
    Check(Sd().sd_bus_message_exit_container(message));
    Check(Sd().sd_bus_message_skip(message, "a{sv}"));
    return monitor;
}

// (iiduba(ssss)a{sv}): place, scale, transform, primary, monitors.
LogicalMonitor ReadLogicalMonitor(sd_bus_message* message) {
    LogicalMonitor logical;
    int primary = 0;
    Check(Sd().sd_bus_message_read(message, "iidub", &logical.x, &logical.y, &logical.scale,
                                   &logical.transform, &primary));
    logical.primary = primary != 0;
    Check(Sd().sd_bus_message_enter_container(message, 'a', "(ssss)"));
    const char *connector, *vendor, *product, *serial;
    while (Check(Sd().sd_bus_message_read(message, "(ssss)", &connector, &vendor, &product,
                                          &serial)) > 0)
        logical.connectors.push_back(connector);
    Check(Sd().sd_bus_message_exit_container(message));
    Check(Sd().sd_bus_message_skip(message, "a{sv}"));
    return logical;
}

template <typename Item, typename Read>
std::vector<Item> ReadArray(sd_bus_message* message, const char* contents, Read read) {
    std::vector<Item> items;
    const std::string inner(contents + 1, std::strlen(contents) - 2);  // without the brackets
    Check(Sd().sd_bus_message_enter_container(message, 'a', contents));
    while (Check(Sd().sd_bus_message_enter_container(message, 'r', inner.c_str())) > 0) {
        items.push_back(read(message));
        Check(Sd().sd_bus_message_exit_container(message));
    }
    Check(Sd().sd_bus_message_exit_container(message));
    return items;
}

// The session bus, or nothing when there is none.
Bus OpenBus() {
    sd_bus* bus = nullptr;
    if (Sd().sd_bus_open_user(&bus) < 0) return nullptr;
    return Bus(bus);
}

// Whether a failed call says that nobody offers the interface.
bool NotOffered(const sd_bus_error& error) {
    for (const char* name :
         {SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_UNKNOWN_OBJECT,
          SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_UNKNOWN_METHOD})
        if (Sd().sd_bus_error_has_name(&error, name)) return true;
    return false;
}

enum class Answer { kState, kNotOffered, kFailed };

Answer GetCurrentState(sd_bus* bus, const DisplayConfig& names, State& state) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw = nullptr;
    const int result = Sd().sd_bus_call_method(bus, names.service, names.path, names.interface,
                                               "GetCurrentState", &error, &raw, "");
    Message reply(raw);
    const bool not_offered = result < 0 && NotOffered(error);
    Sd().sd_bus_error_free(&error);
    if (result < 0) return not_offered ? Answer::kNotOffered : Answer::kFailed;

    sd_bus_message* message = reply.get();
    try {
        Check(Sd().sd_bus_message_read(message, "u", &state.serial));
        state.monitors = ReadArray<Monitor>(message, "((ssss)a(siiddada{sv})a{sv})", ReadMonitor);
        state.logical =
            ReadArray<LogicalMonitor>(message, "(iiduba(ssss)a{sv})", ReadLogicalMonitor);
        ReadProperties(message, [&](const std::string& key) {
            if (key == "layout-mode") {
                Check(Sd().sd_bus_message_read(message, "v", "u", &state.layout_mode));
                return true;
            }
            if (key == "supports-changing-layout-mode") {
                state.layout_mode_changeable = ReadFlag(message);
                return true;
            }
            return false;
        });
    } catch (const BusFailure&) {
        return Answer::kFailed;
    }
    return Answer::kState;
}

// The primary monitor as the record shows it.
std::optional<outputs::OutputState> PrimaryOutput(const State& state) {
    const LogicalMonitor* logical = state.Primary();
    if (!logical || logical->connectors.empty()) return std::nullopt;
    const Monitor* monitor = state.Find(logical->connectors.front());
    const Mode* mode = monitor ? monitor->Current() : nullptr;
    if (!mode) return std::nullopt;
    const bool sideways = IsSideways(logical->transform);
    outputs::OutputState output;
    output.name = monitor->connector;
    output.width = static_cast<DWORD>(sideways ? mode->height : mode->width);
    output.height = static_cast<DWORD>(sideways ? mode->width : mode->height);
    output.refresh = mode->refresh;
    output.x = logical->x;
    output.y = logical->y;
    output.orientation = logical->transform & 3;
    output.interlaced = mode->interlaced;
    return output;
}

// The monitor's mode that the request picks, as shown after `transform`.
const Mode* PickMode(const Monitor& monitor, uint32_t transform, const outputs::Request& request) {
    std::vector<outputs::ModeOffer> offers;
    for (const Mode& mode : monitor.modes) {
        const int32_t width = IsSideways(transform) ? mode.height : mode.width;
        const int32_t height = IsSideways(transform) ? mode.width : mode.height;
        offers.push_back({static_cast<DWORD>(width), static_cast<DWORD>(height), mode.refresh,
                          mode.preferred, mode.current});
    }
    std::optional<size_t> chosen = outputs::ChooseMode(offers, request);
    return chosen ? &monitor.modes[*chosen] : nullptr;
}

// A logical monitor's size in the layout's coordinates.
std::pair<int32_t, int32_t> LayoutSize(const Mode& mode, const LogicalMonitor& logical,
                                       double scale, uint32_t layout_mode) {
    const double divisor = layout_mode == kPhysicalLayout ? 1 : scale;
    const int32_t width = IsSideways(logical.transform) ? mode.height : mode.width;
    const int32_t height = IsSideways(logical.transform) ? mode.width : mode.height;
    return {static_cast<int32_t>(std::lround(width / divisor)),
            static_cast<int32_t>(std::lround(height / divisor))};
}

// The layout to hand back: every logical monitor as it is, the primary
// one's monitors in `chosen` modes (by connector), monitors right of or
// below it moved by its change of size so that the layout stays joined;
// nothing when one would go beyond what a place can be.
struct Placed {
    LogicalMonitor logical;
    std::vector<std::string> mode_ids;
};

std::optional<std::vector<Placed>> NewLayout(const State& state, const LogicalMonitor& primary,
                                             const Mode& old_mode, const Mode& new_mode,
                                             const std::vector<std::string>& primary_mode_ids) {
    double scale = primary.scale;
    bool scale_offered = false;
    for (double offered : new_mode.scales) scale_offered |= std::fabs(offered - scale) < 1e-6;
    if (!scale_offered) scale = new_mode.preferred_scale;

    const auto [old_width, old_height] =
        LayoutSize(old_mode, primary, primary.scale, state.layout_mode);
    const auto [new_width, new_height] = LayoutSize(new_mode, primary, scale, state.layout_mode);
    std::vector<Placed> layout;
    for (const LogicalMonitor& logical : state.logical) {
        Placed placed{logical, {}};
        if (&logical == &primary) {
            placed.logical.scale = scale;
            placed.mode_ids = primary_mode_ids;
        } else {
            const std::optional<int32_t> x =
                outputs::MovedWithEdge(logical.x, primary.x, old_width, new_width);
            const std::optional<int32_t> y =
                outputs::MovedWithEdge(logical.y, primary.y, old_height, new_height);
            if (!x || !y) return std::nullopt;
            placed.logical.x = *x;
            placed.logical.y = *y;
            for (const std::string& connector : logical.connectors) {
                const Monitor* monitor = state.Find(connector);
                const Mode* mode = monitor ? monitor->Current() : nullptr;
                if (!mode) throw BusFailure{};
                placed.mode_ids.push_back(mode->id);
            }
        }
        layout.push_back(std::move(placed));
    }
    return layout;
}

// ApplyMonitorsConfig(serial, method, a(iiduba(ssa{sv})), a{sv}).
bool ApplyLayout(sd_bus* bus, const DisplayConfig& names, const State& state, uint32_t method,
                 const std::vector<Placed>& layout) {
    sd_bus_message* raw = nullptr;
    Check(Sd().sd_bus_message_new_method_call(bus, &raw, names.service, names.path, names.interface,
                                              "ApplyMonitorsConfig"));
    Message call(raw);
    sd_bus_message* message = call.get();
    Check(Sd().sd_bus_message_append(message, "uu", state.serial, method));
    Check(Sd().sd_bus_message_open_container(message, 'a', "(iiduba(ssa{sv}))"));
    for (const Placed& placed : layout) {
        const LogicalMonitor& logical = placed.logical;
        Check(Sd().sd_bus_message_open_container(message, 'r', "iiduba(ssa{sv})"));
        Check(Sd().sd_bus_message_append(message, "iidub", logical.x, logical.y, logical.scale,
                                         logical.transform, static_cast<int>(logical.primary)));
        Check(Sd().sd_bus_message_open_container(message, 'a', "(ssa{sv})"));
        for (size_t i = 0; i < logical.connectors.size(); ++i)
            Check(Sd().sd_bus_message_append(message, "(ssa{sv})", logical.connectors[i].c_str(),
                                             placed.mode_ids[i].c_str(), 0));
        Check(Sd().sd_bus_message_close_container(message));
        Check(Sd().sd_bus_message_close_container(message));
    }
    Check(Sd().sd_bus_message_close_container(message));
    // The layout mode in force, where mutter lets it be chosen.
    if (state.layout_mode_changeable)
        Check(
            Sd().sd_bus_message_append(message, "a{sv}", 1, "layout-mode", "u", state.layout_mode));
    else
        Check(Sd().sd_bus_message_append(message, "a{sv}", 0));

    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = Sd().sd_bus_call(bus, message, 0, &error, nullptr);
    Sd().sd_bus_error_free(&error);
    return result >= 0;
}

// What a call starts from: the bus, mutter's state, its primary monitor
// (nothing when the state could not be read or has none). Nothing at all
// when sd-bus, the session bus or mutter's interface is not there.
struct Asked {
    Bus bus;
    State state;
    std::optional<outputs::OutputState> output;
};

std::optional<Asked> Ask(const DisplayConfig& names) {
    if (!sdbus::Load()) return std::nullopt;
    Asked asked{OpenBus(), {}, {}};
    if (!asked.bus) return std::nullopt;
    const Answer answer = GetCurrentState(asked.bus.get(), names, asked.state);
    if (answer == Answer::kNotOffered) return std::nullopt;
    if (answer == Answer::kState) asked.output = PrimaryOutput(asked.state);
    return asked;
}

uint32_t MethodFor(DWORD flags) {
    if (flags & CDS_TEST) return kVerify;
    return (flags & CDS_UPDATEREGISTRY) ? kPersistent : kTemporary;
}

}  // namespace

std::optional<bool> ReadPrimaryModeOf(const DisplayConfig& names, DEVMODEA& record) {
    std::optional<Asked> asked = Ask(names);
    if (!asked) return std::nullopt;
    if (!asked->output) return false;
    outputs::FillRecord(record, *asked->output);
    return true;
}

std::optional<LONG> ChangePrimaryModeOf(const DisplayConfig& names, const DEVMODEA& record,
                                        DWORD flags) {
    std::optional<Asked> asked = Ask(names);
    if (!asked) return std::nullopt;
    if (!asked->output) return DISP_CHANGE_FAILED;
    const State& state = asked->state;
    std::optional<outputs::Request> request = outputs::RequestOf(record, *asked->output);
    if (!request) return DISP_CHANGE_BADMODE;

    // Every monitor of the primary logical monitor (more than one when
    // they mirror each other) takes a mode of the requested size and rate.
    const LogicalMonitor& primary = *state.Primary();
    std::vector<std::string> mode_ids;
    const Mode* first_new = nullptr;
    for (const std::string& connector : primary.connectors) {
        const Monitor* monitor = state.Find(connector);
        if (!monitor) return DISP_CHANGE_FAILED;
        const Mode* mode = PickMode(*monitor, primary.transform, *request);
        if (!mode) return DISP_CHANGE_BADMODE;
        if (!first_new) first_new = mode;
        mode_ids.push_back(mode->id);
    }
    try {
        const Mode& old_mode = *state.Find(primary.connectors.front())->Current();
        const std::optional<std::vector<Placed>> layout =
            NewLayout(state, primary, old_mode, *first_new, mode_ids);
        if (!layout) return DISP_CHANGE_BADMODE;
        return ApplyLayout(asked->bus.get(), names, state, MethodFor(flags), *layout)
                   ? DISP_CHANGE_SUCCESSFUL
                   : DISP_CHANGE_FAILED;
    } catch (const BusFailure&) {
        return DISP_CHANGE_FAILED;
    }
}

std::optional<bool> ReadPrimaryMode(DEVMODEA& record) {
    return ReadPrimaryModeOf(kGnome, record);
}

std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags) {
    return ChangePrimaryModeOf(kGnome, record, flags);
}

}  // namespace winapi::mutter
