// The display-settings calls of the actions: the real Win32 calls, with
// the arguments passed through unchanged.
#include "platform/win32/win32.h"

namespace winapi {

BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode) {
    return ::EnumDisplaySettingsA(lpszDeviceName, iModeNum,
                                  reinterpret_cast<::DEVMODEA*>(lpDevMode));
}

LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags) {
    return ::ChangeDisplaySettingsA(reinterpret_cast<::DEVMODEA*>(lpDevMode), dwFlags);
}

}  // namespace winapi
