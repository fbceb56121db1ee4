// The sd-bus functions that the portal's file chooser calls, taken from
// libsystemd when a dialog first needs them: starting the program does
// not load the library (nor the half-dozen that it loads itself).
#pragma once

#include <systemd/sd-bus.h>

namespace portal {

#define DM_SD_BUS_FUNCTIONS(X)        \
    X(sd_bus_call)                    \
    X(sd_bus_error_free)              \
    X(sd_bus_flush_close_unref)       \
    X(sd_bus_get_fd)                  \
    X(sd_bus_get_unique_name)         \
    X(sd_bus_match_signal)            \
    X(sd_bus_message_append)          \
    X(sd_bus_message_append_array)    \
    X(sd_bus_message_close_container) \
    X(sd_bus_message_enter_container) \
    X(sd_bus_message_exit_container)  \
    X(sd_bus_message_new_method_call) \
    X(sd_bus_message_open_container)  \
    X(sd_bus_message_read)            \
    X(sd_bus_message_skip)            \
    X(sd_bus_message_unref)           \
    X(sd_bus_open_user)               \
    X(sd_bus_process)                 \
    X(sd_bus_slot_unref)

struct SdBus {
#define DM_SD_BUS_MEMBER(name) decltype(&::name) name = nullptr;
    DM_SD_BUS_FUNCTIONS(DM_SD_BUS_MEMBER)
#undef DM_SD_BUS_MEMBER
};

// The functions, or nullptr when libsystemd cannot be loaded or lacks one.
const SdBus* LoadSdBus();

}  // namespace portal
