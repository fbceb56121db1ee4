/*
 * Opens four shared libraries at run time and fills one table of function pointers from them, all
 * or nothing. The name lists in the header drive both the table's fields and the lookups here, so
 * a name added to a list needs no further code. Load() gives the table or null, and Atk()
 * dereferences that result unchecked.
 */
#include "platform/widgets/atk/atk_library.h"

#include <dlfcn.h>

#include <optional>

namespace atk_backend {
namespace {

// The libraries stay loaded once opened, complete or not: one that another
// library pulled in may be in use elsewhere.
void* Open(const char* soname) {
    return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

std::optional<Library> OpenAll() {
    void* glib = Open("libglib-2.0.so.0");
    void* gobject = Open("libgobject-2.0.so.0");
    void* atk = Open("libatk-1.0.so.0");
    void* bridge = Open("libatk-bridge-2.0.so.0");
    if (!glib || !gobject || !atk || !bridge) return std::nullopt;
    Library library;
    bool complete = true;
// One symbol that is not found clears `complete` for good, so a library too old to have it counts
// as absent.
#define DM_ATK_LOOKUP(handle, name)                                                  \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    complete = complete && library.name;
#define DM_FROM_GLIB(name) DM_ATK_LOOKUP(glib, name)
#define DM_FROM_GOBJECT(name) DM_ATK_LOOKUP(gobject, name)
#define DM_FROM_ATK(name) DM_ATK_LOOKUP(atk, name)
#define DM_FROM_BRIDGE(name) DM_ATK_LOOKUP(bridge, name)
    DM_GLIB_FUNCTIONS(DM_FROM_GLIB)
    DM_GOBJECT_FUNCTIONS(DM_FROM_GOBJECT)
    DM_ATK_FUNCTIONS(DM_FROM_ATK)
    DM_ATK_BRIDGE_FUNCTIONS(DM_FROM_BRIDGE)
#undef DM_FROM_BRIDGE
#undef DM_FROM_ATK
#undef DM_FROM_GOBJECT
#undef DM_FROM_GLIB
#undef DM_ATK_LOOKUP
    if (!complete) return std::nullopt;
    return library;
}

}  // namespace

const Library* Load() {
    // A failure is kept too: later calls do not try again.
    static const std::optional<Library> library = OpenAll();
    return library ? &*library : nullptr;
}

const Library& Atk() {
    return *Load();
}

}  // namespace atk_backend
