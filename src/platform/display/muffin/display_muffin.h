// Cinnamon's display settings: muffin, Cinnamon's window manager (a fork
// of GNOME's mutter), offers mutter's DisplayConfig on the session bus
// under names of its own. A change to keep makes Cinnamon ask whether the
// display looks OK; kept, muffin stores it in ~/.config/cinnamon-monitors.xml
// and applies it at its next start. Nothing answered when muffin is not
// there, so that the next backend may be asked.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::muffin {

// Fills the record with the primary output's mode in force; false when
// there is none.
std::optional<bool> ReadPrimaryMode(DEVMODEA& record);
// Switches the primary output to the record's mode: a DISP_CHANGE_ code.
std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags);

}  // namespace winapi::muffin
