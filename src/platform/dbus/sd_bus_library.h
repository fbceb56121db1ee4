// sd-bus, loaded at its first use, for every backend that talks D-Bus (the
// desktop portal's file chooser, GNOME's display settings). libsystemd and
// the libraries that it pulls in cost about 4 ms and most of a megabyte
// when a program starts; a program that may never talk to D-Bus should not
// pay that before its window shows. The header gives the types; the
// functions come from here.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>

namespace sdbus {

#define DM_SD_BUS_FUNCTIONS(X)        \
    X(sd_bus_open_user)               \
    X(sd_bus_flush_close_unref)       \
    X(sd_bus_get_fd)                  \
    X(sd_bus_get_unique_name)         \
    X(sd_bus_process)                 \
    X(sd_bus_call)                    \
    X(sd_bus_call_async)              \
    X(sd_bus_call_method)             \
    X(sd_bus_match_signal)            \
    X(sd_bus_slot_unref)              \
    X(sd_bus_error_free)              \
    X(sd_bus_error_has_name)          \
    X(sd_bus_message_new_method_call) \
    X(sd_bus_message_unref)           \
    X(sd_bus_message_append)          \
    X(sd_bus_message_append_array)    \
    X(sd_bus_message_open_container)  \
    X(sd_bus_message_close_container) \
    X(sd_bus_message_enter_container) \
    X(sd_bus_message_exit_container)  \
    X(sd_bus_message_read)            \
    X(sd_bus_message_read_array)      \
    X(sd_bus_message_skip)

struct Library {
#define DM_SD_BUS_POINTER(name) decltype(&::name) name = nullptr;
    DM_SD_BUS_FUNCTIONS(DM_SD_BUS_POINTER)
#undef DM_SD_BUS_POINTER
};

// The functions, loaded on the first call; null when libsystemd is absent.
const Library* Load();

// The loaded functions, for code that has already checked that Load()
// found them.
const Library& Sd();

// Releases an sd-bus object with the library's own function.
struct Release {
    void operator()(sd_bus* bus) const { Sd().sd_bus_flush_close_unref(bus); }
    void operator()(sd_bus_message* message) const { Sd().sd_bus_message_unref(message); }
    void operator()(sd_bus_slot* slot) const { Sd().sd_bus_slot_unref(slot); }
};
using Bus = std::unique_ptr<sd_bus, Release>;
using Message = std::unique_ptr<sd_bus_message, Release>;
using Slot = std::unique_ptr<sd_bus_slot, Release>;

}  // namespace sdbus
