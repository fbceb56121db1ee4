// KDE Plasma's display settings on Wayland: KWin's output management.
// A compositor's backend answers nothing when the compositor does not
// offer its interface, so that the next one may be asked.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::kde {

std::optional<BOOL> EnumDisplaySettingsA(DEVMODEA& record);
std::optional<LONG> ChangeDisplaySettingsA(const DEVMODEA& record, DWORD flags);

}  // namespace winapi::kde
