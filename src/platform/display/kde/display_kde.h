// KDE Plasma's display settings on Wayland: KWin's output management.
// A compositor's backend answers nothing when the compositor does not
// offer its interface, so that the next one may be asked.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::kde {

// Fills the record with the primary output's mode in force; false when
// there is none.
std::optional<bool> ReadPrimaryMode(DEVMODEA& record);
// Switches the primary output to the record's mode: a DISP_CHANGE_ code.
std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags);

}  // namespace winapi::kde
