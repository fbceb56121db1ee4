// ATK, its AT-SPI bridge and the GLib that they run on, loaded when the
// program's window is up: the libraries cost several milliseconds and
// megabytes to load, which a program that starts faster than any GTK
// program should not pay before its first paint, and a system without them
// runs the program all the same. The headers give the types; the functions
// come from here.
#pragma once

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib-object.h>

namespace atk_backend {

#define DM_GLIB_FUNCTIONS(X)    \
    X(g_main_context_default)   \
    X(g_main_context_iteration) \
    X(g_main_context_acquire)   \
    X(g_main_context_release)   \
    X(g_main_context_prepare)   \
    X(g_main_context_query)     \
    X(g_main_context_check)     \
    X(g_log_set_handler)        \
    X(g_log_remove_handler)     \
    X(g_strdup)

#define DM_GOBJECT_FUNCTIONS(X)      \
    X(g_type_register_static)        \
    X(g_type_add_interface_static)   \
    X(g_type_class_ref)              \
    X(g_type_from_name)              \
    X(g_object_new)                  \
    X(g_object_ref)                  \
    X(g_object_unref)                \
    X(g_signal_lookup)               \
    X(g_signal_add_emission_hook)    \
    X(g_signal_remove_emission_hook) \
    X(g_signal_emit_by_name)

#define DM_ATK_FUNCTIONS(X)           \
    X(atk_object_get_type)            \
    X(atk_util_get_type)              \
    X(atk_component_get_type)         \
    X(atk_action_get_type)            \
    X(atk_text_get_type)              \
    X(atk_image_get_type)             \
    X(atk_window_get_type)            \
    X(atk_editable_text_get_type)     \
    X(atk_selection_get_type)         \
    X(atk_object_set_name)            \
    X(atk_object_set_role)            \
    X(atk_object_set_parent)          \
    X(atk_object_notify_state_change) \
    X(atk_state_set_new)              \
    X(atk_state_set_add_state)        \
    X(atk_state_set_remove_state)

#define DM_ATK_BRIDGE_FUNCTIONS(X) X(atk_bridge_adaptor_init)

struct Library {
#define DM_ATK_POINTER(name) decltype(&::name) name = nullptr;
    DM_GLIB_FUNCTIONS(DM_ATK_POINTER)
    DM_GOBJECT_FUNCTIONS(DM_ATK_POINTER)
    DM_ATK_FUNCTIONS(DM_ATK_POINTER)
    DM_ATK_BRIDGE_FUNCTIONS(DM_ATK_POINTER)
#undef DM_ATK_POINTER
};

// The functions, loaded on the first call; null when a library is absent.
const Library* Load();

// The loaded functions, for code that has already checked that Load()
// found them.
const Library& Atk();

}  // namespace atk_backend
