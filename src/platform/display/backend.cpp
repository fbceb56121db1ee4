/*
 * Narrows a table of backends to those that fit a session, then asks them in turn to read or
 * change a mode. An empty optional passes the call to the next backend; a value ends the search,
 * even one that reports failure.
 */
#include "platform/display/backend.h"

namespace winapi::display {

std::vector<const Backend*> Route(std::span<const Backend> table, const Session& session) {
    // The pointers lead into `table`, which must outlive the route.
    std::vector<const Backend*> route;
    for (const Backend& backend : table)
        if (backend.applies(session)) route.push_back(&backend);
    return route;
}

BOOL ReadMode(std::span<const Backend* const> route, const char* device_name, DWORD mode_number,
              DEVMODEA* record) {
    if (!record || (mode_number != ENUM_CURRENT_SETTINGS && mode_number != ENUM_REGISTRY_SETTINGS))
        return 0;
    for (const Backend* backend : route) {
        // Stays empty when a named output is asked of a backend without a named reader, which is
        // then passed over.
        std::optional<bool> read;
        if (!device_name)
            read = backend->read_primary_mode(*record);
        else if (backend->read_named_output_mode)
            read = backend->read_named_output_mode(device_name, *record);
        if (read) return *read ? 1 : 0;
    }
    return 0;  // no backend here, or none that takes outputs by name
}

LONG ChangeMode(std::span<const Backend* const> route, DEVMODEA* record, DWORD flags) {
    // Succeeds without asking a backend, even when the route is empty.
    if (!record) return DISP_CHANGE_SUCCESSFUL;
    for (const Backend* backend : route)
        if (std::optional<LONG> done = backend->change_primary_mode(*record, flags)) return *done;
    return DISP_CHANGE_FAILED;  // no backend here
}

}  // namespace winapi::display
