// The display-settings calls as the actions make them: a fresh record
// filled by the query, then four fields changed and applied.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/layer/winapi.h"

inline winapi::DEVMODEA Query() {
    winapi::DEVMODEA record;
    std::memset(&record, 0, sizeof record);
    record.dmSize = sizeof record;
    EXPECT_NE(winapi::EnumDisplaySettingsA(nullptr, winapi::ENUM_CURRENT_SETTINGS, &record), 0);
    return record;
}

inline winapi::LONG Change(winapi::DWORD width, winapi::DWORD height, winapi::DWORD bits,
                           winapi::DWORD frequency,
                           winapi::DWORD flags = winapi::CDS_GLOBAL | winapi::CDS_UPDATEREGISTRY) {
    winapi::DEVMODEA record = Query();
    record.dmPelsWidth = width;
    record.dmPelsHeight = height;
    record.dmBitsPerPel = bits;
    record.dmDisplayFrequency = frequency;
    return winapi::ChangeDisplaySettingsA(&record, flags);
}

// Checks that the query reports this mode of the display named, with the
// four mode fields marked valid; gives the record for further checks.
inline winapi::DEVMODEA ExpectQueryReports(const char* name, winapi::DWORD width,
                                           winapi::DWORD height, winapi::DWORD bits,
                                           winapi::DWORD frequency) {
    using namespace winapi;
    const DEVMODEA record = Query();
    EXPECT_STREQ(reinterpret_cast<const char*>(record.dmDeviceName), name);
    EXPECT_EQ(record.dmPelsWidth, width);
    EXPECT_EQ(record.dmPelsHeight, height);
    EXPECT_EQ(record.dmBitsPerPel, bits);
    EXPECT_EQ(record.dmDisplayFrequency, frequency);
    const DWORD marked = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    EXPECT_EQ(record.dmFields & marked, marked);
    return record;
}
