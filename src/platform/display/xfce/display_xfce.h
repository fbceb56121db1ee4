// Xfce's display settings: xfsettingsd applies, at each log-in, the layout
// kept in xfconf's "displays" channel. A change is applied through RandR
// and stored there as Xfce's own display settings store it. The backend
// answers nothing when xfsettingsd or xfconf is not on the session bus, so
// that RandR alone is asked.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::xfce {

// Nothing: the mode in force, which RandR reads, is the one to save.
std::optional<bool> ReadPrimaryMode(DEVMODEA& record);
// Switches the primary output to the record's mode and, with
// CDS_UPDATEREGISTRY, stores it for the next log-in: a DISP_CHANGE_ code.
std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags);

}  // namespace winapi::xfce
