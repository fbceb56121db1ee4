// The current directory and a path's attributes: the real Win32 calls,
// with the arguments passed through unchanged.
#include "platform/win32/win32.h"

namespace winapi {

const char PathDelim = '\\';

DWORD GetCurrentDirectoryA(DWORD nBufferLength, char* lpBuffer) {
    return ::GetCurrentDirectoryA(nBufferLength, lpBuffer);
}

DWORD GetFileAttributesA(const char* lpFileName) {
    return ::GetFileAttributesA(lpFileName);
}

}  // namespace winapi
