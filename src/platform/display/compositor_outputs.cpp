/*
 * Turns the values a Wayland output announces into an OutputState, writes such a state into a
 * DEVMODEA record, and reads a record back as a request, the state filling in unmarked fields. A
 * separate helper works out, one axis at a time, where a neighbouring output goes when another
 * changes size. Nothing is kept between calls.
 */
#include "platform/display/compositor_outputs.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace winapi::outputs {

namespace {
constexpr DWORD kReportedBits = 32;
}

OutputState StateOfWaylandOutput(const std::string& name, int32_t width, int32_t height,
                                 int32_t refresh_mhz, int32_t x, int32_t y, int32_t transform) {
    // A 1920x1080 mode with transform 1 is stored as 1080x1920.
    const bool sideways = transform & 1;  // 90, 270 and their flipped forms
    OutputState state;
    state.name = name;
    state.width = static_cast<DWORD>(sideways ? height : width);
    state.height = static_cast<DWORD>(sideways ? width : height);
    state.refresh = refresh_mhz / 1000.0;
    state.x = x;
    state.y = y;
    // The two low bits hold the quarter turns; the flip is dropped, so 5 gives 1.
    state.orientation = static_cast<DWORD>(transform & 3);
    return state;
}

void FillRecord(DEVMODEA& record, const OutputState& output) {
    std::memset(record.dmDeviceName, 0, sizeof record.dmDeviceName);
    // A long name is cut one byte short of the field, leaving a zero to end it.
    std::memcpy(record.dmDeviceName, output.name.data(),
                std::min(output.name.size(), sizeof record.dmDeviceName - 1));
    record.dmSpecVersion = DM_SPECVERSION;
    record.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY |
                      DM_POSITION | DM_DISPLAYORIENTATION | DM_DISPLAYFLAGS;
    record.dmPosition = {output.x, output.y};
    record.dmDisplayOrientation = output.orientation;
    record.dmBitsPerPel = kReportedBits;
    record.dmPelsWidth = output.width;
    record.dmPelsHeight = output.height;
    record.dmDisplayFlags = output.interlaced ? DM_INTERLACED : 0;
    record.dmDisplayFrequency = static_cast<DWORD>(std::lround(output.refresh));
}

std::optional<Request> RequestOf(const DEVMODEA& record, const OutputState& output) {
    auto field = [&](DWORD bit, DWORD value, DWORD in_force) {
        return (record.dmFields & bit) ? value : in_force;
    };
    // The depth is only checked; the request does not carry it.
    const DWORD bits = field(DM_BITSPERPEL, record.dmBitsPerPel, kReportedBits);
    if (bits != 24 && bits != 32) return std::nullopt;
    // The rate in force is rounded as in FillRecord: 59.94 becomes 60 in both.
    return Request{field(DM_PELSWIDTH, record.dmPelsWidth, output.width),
                   field(DM_PELSHEIGHT, record.dmPelsHeight, output.height),
                   field(DM_DISPLAYFREQUENCY, record.dmDisplayFrequency,
                         static_cast<DWORD>(std::lround(output.refresh)))};
}

std::optional<int32_t> MovedWithEdge(int32_t place, int32_t start, int32_t old_size,
                                     int32_t new_size) {
    // In 64 bits, where no sum of three 32-bit numbers overflows.
    const int64_t edge = int64_t{start} + old_size;
    // With start 0 and a width going from 1920 to 2560, place 1920 moves to 2560, while 1919
    // stays.
    if (place < edge) return place;
    const int64_t moved = int64_t{place} + new_size - old_size;
    if (moved < std::numeric_limits<int32_t>::min() || moved > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(moved);
}

}  // namespace winapi::outputs
