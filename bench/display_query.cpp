// Prints the mode in force, as one whole process: what the query costs
// from start to end, to set beside `xrandr --current`.
#include <cstdio>
#include <cstring>

#include "platform/layer/winapi.h"

using namespace winapi;

int main() {
    DEVMODEA record;
    std::memset(&record, 0, sizeof record);
    record.dmSize = sizeof record;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &record)) return 1;
    std::printf("%ux%ux%u@%u\n", record.dmPelsWidth, record.dmPelsHeight, record.dmBitsPerPel,
                record.dmDisplayFrequency);
    return 0;
}
