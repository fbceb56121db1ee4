// Prints the mode in force, as one whole process: what the query costs
// from start to end, to set beside `xrandr --current`.
#include <cstdio>

#include "platform/layer/devmode.h"
#include "platform/layer/winapi.h"

using namespace winapi;

int main() {
    DEVMODEA record = FreshDevMode();
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &record)) return 1;
    std::printf("%ux%ux%u@%u\n", record.dmPelsWidth, record.dmPelsHeight, record.dmBitsPerPel,
                record.dmDisplayFrequency);
    return 0;
}
