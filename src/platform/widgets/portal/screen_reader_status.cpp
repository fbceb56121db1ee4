// org.a11y.Bus /org/a11y/bus: the properties of org.a11y.Status, through
// org.freedesktop.DBus.Properties.GetAll (a{sv}).
#include "platform/widgets/portal/screen_reader_status.h"

#include <cstring>

#include "platform/dbus/sd_bus_library.h"

namespace a11y_status {
namespace {

// Asks the accessibility service once, over a connection of its own, whether assistive technology
// is switched on. ScreenReaderMayRun makes the call and blocks for the reply, for at most this one
// second; EitherEnabled then walks through the returned properties. A failure before the reply
// counts as no.
constexpr uint64_t kCallTimeoutUsec = 1'000'000;

// True when the answer holds either property as true.
bool EitherEnabled(sd_bus_message* reply) {
    using sdbus::Sd;
    bool enabled = false;
    if (Sd().sd_bus_message_enter_container(reply, 'a', "{sv}") <= 0) return false;
    // If an entry cannot be read, the walk stops and returns what the earlier ones gave.
    while (Sd().sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (Sd().sd_bus_message_read(reply, "s", &name) < 0 || !name) return enabled;
        // An int, not a bool, because sd-bus writes a whole int for type "b". It starts at zero
        // for each entry, so a skipped property adds nothing.
        int value = 0;
        if ((std::strcmp(name, "ScreenReaderEnabled") == 0 ||
             std::strcmp(name, "IsEnabled") == 0) &&
            Sd().sd_bus_message_enter_container(reply, 'v', "b") > 0) {
            if (Sd().sd_bus_message_read(reply, "b", &value) < 0) return enabled;
            Sd().sd_bus_message_exit_container(reply);
        } else if (Sd().sd_bus_message_skip(reply, "v") < 0) {
            return enabled;
        }
        enabled = enabled || value != 0;
        Sd().sd_bus_message_exit_container(reply);
    }
    return enabled;
}

}  // namespace

bool ScreenReaderMayRun() {
    using sdbus::Sd;
    if (!sdbus::Load()) return false;
    sd_bus* raw = nullptr;
    if (Sd().sd_bus_open_user(&raw) < 0) return false;
    sdbus::Bus bus(raw);
    sd_bus_message* call_raw = nullptr;
    if (Sd().sd_bus_message_new_method_call(bus.get(), &call_raw, "org.a11y.Bus", "/org/a11y/bus",
                                            "org.freedesktop.DBus.Properties", "GetAll") < 0)
        return false;
    sdbus::Message call(call_raw);
    if (Sd().sd_bus_message_append(call.get(), "s", "org.a11y.Status") < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply_raw = nullptr;
    const int called =
        Sd().sd_bus_call(bus.get(), call.get(), kCallTimeoutUsec, &error, &reply_raw);
    // Released on success and failure alike; only the result code is used.
    Sd().sd_bus_error_free(&error);
    if (called < 0) return false;
    sdbus::Message reply(reply_raw);
    return EitherEnabled(reply.get());
}

}  // namespace a11y_status
