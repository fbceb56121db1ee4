// The mode stored where Xfce's display settings store it: xfconf's
// "displays" channel, through xfconfd's org.xfce.Xfconf on the session bus.
// xfsettingsd applies the "Default" scheme at its start (each log-in) and
// whenever /Schemes/Apply is set; xfce4-display-settings writes an
// output's /Default/<output>/Resolution ("1280x1024") and RefreshRate (the
// mode's exact rate, a double, matched to a tenth of a hertz), then sets
// and resets /Schemes/Apply. The same is done here, every other key and
// profile left as it was. Where another profile is active, the change
// goes to Default as the settings tool's own does, and applying Default
// makes it the active one.
#include "platform/display/xfce/display_xfce.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/sd_bus_library.h"
#include "platform/display/randr/display_randr.h"

namespace winapi::xfce {
namespace {

constexpr const char* kXfconf = "org.xfce.Xfconf";
constexpr const char* kXfconfPath = "/org/xfce/Xfconf";
constexpr const char* kSettingsDaemon = "org.xfce.SettingsDaemon";
constexpr const char* kChannel = "displays";
// The scheme that xfsettingsd applies at its start, and the tool changes.
constexpr const char* kScheme = "Default";
constexpr const char* kApply = "/Schemes/Apply";

using sdbus::Bus;
using sdbus::Message;
using sdbus::Sd;

Bus OpenBus() {
    sd_bus* bus = nullptr;
    if (Sd().sd_bus_open_user(&bus) < 0) return nullptr;
    return Bus(bus);
}

// Whether someone owns the name on the bus (nothing when the bus does not
// answer).
std::optional<bool> HasOwner(sd_bus* bus, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw = nullptr;
    const int result =
        Sd().sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameHasOwner", &error, &raw, "s", name);
    Message reply(raw);
    Sd().sd_bus_error_free(&error);
    int owned = 0;
    if (result < 0 || Sd().sd_bus_message_read(reply.get(), "b", &owned) < 0) return std::nullopt;
    return owned != 0;
}

// One call to xfconfd; true when it answered without an error.
template <typename... Args>
bool Call(sd_bus* bus, const char* method, sd_bus_message** reply, const char* types,
          Args... args) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = Sd().sd_bus_call_method(bus, kXfconf, kXfconfPath, kXfconf, method, &error,
                                               reply, types, args...);
    Sd().sd_bus_error_free(&error);
    return result >= 0;
}

std::optional<bool> Exists(sd_bus* bus, const std::string& property) {
    sd_bus_message* raw = nullptr;
    const bool answered = Call(bus, "PropertyExists", &raw, "ss", kChannel, property.c_str());
    Message reply(raw);
    int exists = 0;
    if (!answered || Sd().sd_bus_message_read(reply.get(), "b", &exists) < 0) return std::nullopt;
    return exists != 0;
}

// Sets a property: `type` is its D-Bus type ("s", "b", "i", "d").
template <typename Value>
bool Set(sd_bus* bus, const std::string& property, const char* type, Value value) {
    return Call(bus, "SetProperty", nullptr, "ssv", kChannel, property.c_str(), type, value);
}

bool SetIfMissing(sd_bus* bus, const std::string& property, const char* type, auto value) {
    const std::optional<bool> exists = Exists(bus, property);
    if (!exists) return false;
    return *exists || Set(bus, property, type, value);
}

// Xfce's rotation in degrees, from RandR's rotation bits.
int Degrees(unsigned rotation) {
    switch (rotation) {
        case 2:
            return 90;
        case 4:
            return 180;
        case 8:
            return 270;
        default:
            return 0;
    }
}

// Stores the output's mode in force in the Default scheme, then has
// xfsettingsd apply that scheme, as the settings tool does.
bool Store(sd_bus* bus, const randr::OutputInForce& output) {
    const std::string base = std::string("/") + kScheme + "/" + output.name;
    const std::string resolution =
        std::to_string(output.width) + "x" + std::to_string(output.height);
    // An output that the scheme does not list yet is added as the settings
    // tool adds it: named, with its place and turn as they are now.
    return SetIfMissing(bus, base, "s", output.name.c_str()) &&
           SetIfMissing(bus, base + "/Reflection", "s", "0") &&
           SetIfMissing(bus, base + "/Primary", "b", static_cast<int>(output.primary)) &&
           Set(bus, base + "/Active", "b", 1) &&
           Set(bus, base + "/Rotation", "i", Degrees(output.rotation)) &&
           Set(bus, base + "/Position/X", "i", output.x) &&
           Set(bus, base + "/Position/Y", "i", output.y) &&
           Set(bus, base + "/Resolution", "s", resolution.c_str()) &&
           Set(bus, base + "/RefreshRate", "d", output.refresh) && Set(bus, kApply, "s", kScheme) &&
           Call(bus, "ResetProperty", nullptr, "ssb", kChannel, kApply, 0);
}

}  // namespace

std::optional<bool> ReadPrimaryMode(DEVMODEA&) {
    return std::nullopt;
}

std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags) {
    if (!sdbus::Load()) return std::nullopt;
    Bus bus = OpenBus();
    if (!bus) return std::nullopt;
    // Xfce's part: xfsettingsd, which applies the store, and xfconf, which
    // keeps it.
    if (HasOwner(bus.get(), kSettingsDaemon) != true) return std::nullopt;
    if (!Exists(bus.get(), std::string("/") + kScheme)) return std::nullopt;

    const std::optional<LONG> changed = randr::ChangePrimaryMode(record, flags);
    if (changed != DISP_CHANGE_SUCCESSFUL || (flags & CDS_TEST) || !(flags & CDS_UPDATEREGISTRY))
        return changed;
    const std::optional<std::vector<randr::OutputInForce>> outputs = randr::ReadOutputsInForce();
    if (!outputs) return DISP_CHANGE_FAILED;
    for (const randr::OutputInForce& output : *outputs)
        if (output.used)
            return Store(bus.get(), output) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    return DISP_CHANGE_FAILED;
}

}  // namespace winapi::xfce
