// The display settings of a plain X server, through RandR.
#pragma once

#include "platform/layer/winapi.h"

namespace winapi::randr {

BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode);
LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags);

// Whether the X server named by DISPLAY is Xwayland: its outputs then are
// a Wayland compositor's, which RandR cannot change.
bool ServesXwayland();

}  // namespace winapi::randr
