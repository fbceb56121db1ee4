// LXQt's display settings: at each log-in the session runs the autostart
// entry `lxqt-config-monitor -l`, which applies the layout that
// lxqt-config-monitor saved in its file. A change is applied through RandR
// and saved there as the tool saves it, with that entry. LXQt's part is
// there when the session can run lxqt-config-monitor (it is on the PATH);
// without it the backend answers nothing and RandR alone is asked.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::lxqt {

// Nothing: the mode in force, which RandR reads, is the one to save.
std::optional<bool> ReadPrimaryMode(DEVMODEA& record);
// Switches the primary output to the record's mode and, with
// CDS_UPDATEREGISTRY, saves it for the next log-in: a DISP_CHANGE_ code.
std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags);

}  // namespace winapi::lxqt
