// The four system calls of the actions: the real Win32 calls, with the
// arguments passed through unchanged.
#include "platform/win32/win32.h"

namespace winapi {

const char PathDelim = '\\';

BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode) {
    return ::EnumDisplaySettingsA(lpszDeviceName, iModeNum,
                                  reinterpret_cast<::DEVMODEA*>(lpDevMode));
}

LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags) {
    return ::ChangeDisplaySettingsA(reinterpret_cast<::DEVMODEA*>(lpDevMode), dwFlags);
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, char* lpBuffer) {
    return ::GetCurrentDirectoryA(nBufferLength, lpBuffer);
}

DWORD GetFileAttributesA(const char* lpFileName) {
    return ::GetFileAttributesA(lpFileName);
}

}  // namespace winapi
