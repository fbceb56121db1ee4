// How a Win32 backend file sees both our layer and the system's headers.
//
// Every constant name of our winapi.h (MAX_PATH, CDS_TEST, ...) and a few of
// the layer's (DEFAULT_CHARSET) are macros in <windows.h>, and the system's
// DWORD and LONG are other types than ours. So the layer's headers come
// first, <windows.h> after them, and from here on:
//   - an unqualified Windows name is the system's (MAX_PATH, DWORD, DEVMODEA);
//   - our types are written winapi::DWORD, winapi::DEVMODEA;
//   - our constants are not named at all: the system's have the same values.
// The Win32 backends get <windows.h> through this header alone: display/win32,
// storage/win32, and widgets/win32 through its own headers (which that
// backend's tests include too). The program's own code never sees it.
#pragma once

#include "platform/layer/dialogs.h"
#include "platform/layer/files.h"
#include "platform/layer/forms.h"
#include "platform/layer/sysutils.h"
#include "platform/layer/widgets.h"
#include "platform/layer/winapi.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>

// Our record is the system's, byte for byte.
static_assert(sizeof(winapi::DEVMODEA) == sizeof(::DEVMODEA));
static_assert(offsetof(winapi::DEVMODEA, dmFields) == offsetof(::DEVMODEA, dmFields));
static_assert(offsetof(winapi::DEVMODEA, dmPosition) == offsetof(::DEVMODEA, dmPosition));
static_assert(offsetof(winapi::DEVMODEA, dmBitsPerPel) == offsetof(::DEVMODEA, dmBitsPerPel));
static_assert(offsetof(winapi::DEVMODEA, dmPelsWidth) == offsetof(::DEVMODEA, dmPelsWidth));
static_assert(offsetof(winapi::DEVMODEA, dmDisplayFrequency) ==
              offsetof(::DEVMODEA, dmDisplayFrequency));
static_assert(sizeof(winapi::DWORD) == sizeof(::DWORD) && sizeof(winapi::LONG) == sizeof(::LONG));
