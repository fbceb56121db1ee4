// A display-mode record as every query starts from it.
#pragma once

#include <cstring>

#include "platform/layer/winapi.h"

// Every byte zero, its size set, no driver data.
inline winapi::DEVMODEA FreshDevMode() {
    winapi::DEVMODEA record;
    std::memset(&record, 0, sizeof record);
    record.dmSize = sizeof record;
    record.dmDriverExtra = 0;
    return record;
}
