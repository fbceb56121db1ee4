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
