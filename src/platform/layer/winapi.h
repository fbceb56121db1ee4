// The operating-system calls that the actions make, with the display-mode
// record that they share, in the shape and with the values that Windows
// gives them. Each backend (X11 with POSIX, Win32, a scripted fake for
// tests) provides these four functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winapi {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using SHORT = int16_t;

constexpr DWORD MAX_PATH = 260;

struct POINTL {
    LONG x;
    LONG y;
};

// The display-mode record in its ANSI form, 156 bytes. The 16 bytes at 44
// are a union in the system's own definition (a printer's paper settings or
// a display's position and orientation); only the display form is kept here.
struct DEVMODEA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};

static_assert(sizeof(DEVMODEA) == 156);
static_assert(offsetof(DEVMODEA, dmSpecVersion) == 32);
static_assert(offsetof(DEVMODEA, dmSize) == 36);
static_assert(offsetof(DEVMODEA, dmDriverExtra) == 38);
static_assert(offsetof(DEVMODEA, dmFields) == 40);
static_assert(offsetof(DEVMODEA, dmPosition) == 44);
static_assert(offsetof(DEVMODEA, dmDisplayOrientation) == 52);
static_assert(offsetof(DEVMODEA, dmDisplayFixedOutput) == 56);
static_assert(offsetof(DEVMODEA, dmColor) == 60);
static_assert(offsetof(DEVMODEA, dmCollate) == 68);
static_assert(offsetof(DEVMODEA, dmFormName) == 70);
static_assert(offsetof(DEVMODEA, dmLogPixels) == 102);
static_assert(offsetof(DEVMODEA, dmBitsPerPel) == 104);
static_assert(offsetof(DEVMODEA, dmPelsWidth) == 108);
static_assert(offsetof(DEVMODEA, dmPelsHeight) == 112);
static_assert(offsetof(DEVMODEA, dmDisplayFlags) == 116);
static_assert(offsetof(DEVMODEA, dmDisplayFrequency) == 120);
static_assert(offsetof(DEVMODEA, dmPanningHeight) == 152);

// dmFields bits
constexpr DWORD DM_POSITION = 0x00000020;
constexpr DWORD DM_DISPLAYORIENTATION = 0x00000080;
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

constexpr WORD DM_SPECVERSION = 0x0401;
constexpr DWORD DM_INTERLACED = 0x00000002;
constexpr DWORD DMDO_DEFAULT = 0, DMDO_90 = 1, DMDO_180 = 2, DMDO_270 = 3;

constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;
constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFE;

constexpr DWORD CDS_UPDATEREGISTRY = 0x00000001;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_GLOBAL = 0x00000008;

constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

// Fills the record with the mode in force (iModeNum ENUM_CURRENT_SETTINGS)
// of the primary display (lpszDeviceName null); nonzero when it did.
BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode);

// Switches the primary display to the record's mode; a DISP_CHANGE_ code.
LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags);

// The current directory ended by a zero: its length when it fits the
// buffer, the size it needs (with the zero) when not, 0 on failure.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, char* lpBuffer);

// INVALID_FILE_ATTRIBUTES when the path cannot be found or read.
DWORD GetFileAttributesA(const char* lpFileName);

// The character between a folder and a name in a path.
extern const char PathDelim;

}  // namespace winapi
