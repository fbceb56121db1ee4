/*
 * Resolves the sd-bus functions from libsystemd.so.0 by name into one table, which is built once
 * and then shared by all callers.
 */
#include "platform/dbus/sd_bus_library.h"

#include <dlfcn.h>

#include <optional>

namespace sdbus {
namespace {

std::optional<Library> Open() {
    void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    Library library;
    bool complete = true;
// One missing symbol rejects the whole table, so a caller that gets one can use every pointer in
// it.
#define DM_SD_BUS_LOOKUP(name)                                                       \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    complete = complete && library.name;
    DM_SD_BUS_FUNCTIONS(DM_SD_BUS_LOOKUP)
#undef DM_SD_BUS_LOOKUP
    if (!complete) return std::nullopt;  // the library stays: it may be in use elsewhere
    return library;
}

}  // namespace

const Library* Load() {
    // A failed load is kept too: later calls return null without trying again.
    static const std::optional<Library> library = Open();
    return library ? &*library : nullptr;
}

const Library& Sd() {
    return *Load();
}

}  // namespace sdbus
