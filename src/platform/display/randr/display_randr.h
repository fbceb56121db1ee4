// The display settings of a plain X server, through RandR. RandR is the
// last backend asked on X: it always answers, failing where there is no
// server.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::randr {

// Fills the record with the mode in force of the output named (X keeps no
// stored mode apart from it); false when the output drives nothing.
std::optional<bool> ReadOutputMode(const char* name, DEVMODEA& record);
// The same of RandR's primary output, else the first connected one.
std::optional<bool> ReadPrimaryMode(DEVMODEA& record);
// Switches the primary output to the record's mode: a DISP_CHANGE_ code.
std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags);

// Whether the X server named by DISPLAY is Xwayland: its outputs then are
// a Wayland compositor's, which RandR cannot change.
bool ServesXwayland();

}  // namespace winapi::randr
