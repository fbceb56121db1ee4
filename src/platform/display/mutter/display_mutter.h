// GNOME's display settings: mutter's DisplayConfig on the session bus.
// A compositor's backend answers nothing when the compositor does not
// offer its interface, so that the next one may be asked.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::mutter {

std::optional<BOOL> EnumDisplaySettingsA(DEVMODEA& record);
std::optional<LONG> ChangeDisplaySettingsA(const DEVMODEA& record, DWORD flags);

}  // namespace winapi::mutter
