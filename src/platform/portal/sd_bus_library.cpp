/*
 * Resolves the sd-bus functions at run time into one static table that all callers share. The
 * first call does the loading and its result is kept, so a failed load is not tried again.
 */
#include "platform/portal/sd_bus_library.h"

#include <dlfcn.h>

namespace portal {
namespace {

bool Load(SdBus& functions) {
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    bool complete = true;
// Each name serves twice: as the symbol text for dlsym and, through decltype, as the pointer's
// type.
#define DM_SD_BUS_LOAD(name)                                                       \
    functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    complete = complete && functions.name;
    DM_SD_BUS_FUNCTIONS(DM_SD_BUS_LOAD)
#undef DM_SD_BUS_LOAD
    return complete;  // the library stays loaded for the next dialog
}

}  // namespace

const SdBus* LoadSdBus() {
    static SdBus functions;
    static const bool loaded = Load(functions);
    return loaded ? &functions : nullptr;
}

}  // namespace portal
