// The display-settings backends on Linux, among which the calls choose
// at each call: RandR on a plain X server, a compositor's own interface
// in a Wayland session.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi {

namespace randr {
BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode);
LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags);
// Whether the X server named by DISPLAY is Xwayland: its outputs then are
// a Wayland compositor's, which RandR cannot change.
bool ServesXwayland();
}  // namespace randr

// A compositor's backend answers nothing when the compositor does not
// offer its interface, so that the next one may be asked.
namespace wlroots {
std::optional<BOOL> EnumDisplaySettingsA(DEVMODEA& record);
std::optional<LONG> ChangeDisplaySettingsA(const DEVMODEA& record, DWORD flags);
}  // namespace wlroots

namespace mutter {
std::optional<BOOL> EnumDisplaySettingsA(DEVMODEA& record);
std::optional<LONG> ChangeDisplaySettingsA(const DEVMODEA& record, DWORD flags);
}  // namespace mutter

}  // namespace winapi
