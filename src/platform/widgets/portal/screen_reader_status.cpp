// org.a11y.Bus /org/a11y/bus: the property ScreenReaderEnabled of
// org.a11y.Status, through org.freedesktop.DBus.Properties.Get.
#include "platform/widgets/portal/screen_reader_status.h"

#include "platform/dbus/sd_bus_library.h"

namespace a11y_status {
namespace {

constexpr uint64_t kCallTimeoutUsec = 1'000'000;

}  // namespace

bool ScreenReaderEnabled() {
    using sdbus::Sd;
    if (!sdbus::Load()) return false;
    sd_bus* raw = nullptr;
    if (Sd().sd_bus_open_user(&raw) < 0) return false;
    sdbus::Bus bus(raw);
    sd_bus_message* call_raw = nullptr;
    if (Sd().sd_bus_message_new_method_call(bus.get(), &call_raw, "org.a11y.Bus", "/org/a11y/bus",
                                            "org.freedesktop.DBus.Properties", "Get") < 0)
        return false;
    sdbus::Message call(call_raw);
    if (Sd().sd_bus_message_append(call.get(), "ss", "org.a11y.Status", "ScreenReaderEnabled") < 0)
        return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply_raw = nullptr;
    const int called =
        Sd().sd_bus_call(bus.get(), call.get(), kCallTimeoutUsec, &error, &reply_raw);
    Sd().sd_bus_error_free(&error);
    if (called < 0) return false;
    sdbus::Message reply(reply_raw);
    int enabled = 0;
    if (Sd().sd_bus_message_enter_container(reply.get(), 'v', "b") <= 0 ||
        Sd().sd_bus_message_read(reply.get(), "b", &enabled) < 0)
        return false;
    return enabled != 0;
}

}  // namespace a11y_status
