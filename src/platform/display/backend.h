// A display backend as the display calls ask it, and the rule by which
// they ask: the backends that fit the session, in the table's order, the
// first that answers doing the work. A backend answers nothing when the
// interface it speaks is not there (its compositor does not offer it, or
// nobody owns its bus name), so that the next one is asked. The choice is
// made at each call: nothing is connected before it is needed, and a
// compositor restarted in between is found again.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/display/session.h"
#include "platform/layer/winapi.h"

namespace winapi::display {

struct Backend {
    const char* name;
    // Whether the backend may serve the session.
    bool (*applies)(const Session& session);
    // Fills the record with the primary output's mode in force: true when
    // it did, false when the interface is there but gave no mode.
    std::optional<bool> (*read_primary_mode)(DEVMODEA& record);
    // Switches the primary output to the record's mode (or only checks
    // that it would, with CDS_TEST): a DISP_CHANGE_ code.
    std::optional<LONG> (*change_primary_mode)(const DEVMODEA& record, DWORD flags);
    // Reads an output asked for by its name; null for a backend whose
    // outputs are not asked for by name.
    std::optional<bool> (*read_named_output_mode)(const char* name, DEVMODEA& record) = nullptr;
};

// The backends of `table` that apply to the session, in the table's order.
std::vector<const Backend*> Route(std::span<const Backend> table, const Session& session);

// The mode query (the arguments of EnumDisplaySettingsA) asked of the
// route: the mode in force, or the stored one, which reads the same (what
// runs unless changed for the moment).
BOOL ReadMode(std::span<const Backend* const> route, const char* device_name, DWORD mode_number,
              DEVMODEA* record);

// The mode change (the arguments of ChangeDisplaySettingsA) asked of the
// route. No record means "back to the stored mode": the one in force.
LONG ChangeMode(std::span<const Backend* const> route, DEVMODEA* record, DWORD flags);

}  // namespace winapi::display
