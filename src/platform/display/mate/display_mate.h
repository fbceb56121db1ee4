// MATE's display settings: the layouts that mate-settings-daemon keeps in
// ~/.config/monitors.xml and applies at each log-in. A backend answers
// nothing when the daemon is not there, so that RandR is asked next.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::mate {

// Nothing: the mode in force is RandR's to read, whatever the store says.
std::optional<bool> ReadPrimaryMode(DEVMODEA& record);
// Stores the record's mode for the primary output as MATE's display
// settings do and has the settings daemon apply it: a DISP_CHANGE_ code.
std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags);

}  // namespace winapi::mate
