// What the compositor backends share: the output in force, the record
// they fill and the request they read from a record. Wayland has no colour
// depth per output: 32 bits per pixel are reported, and 24 or 32 are
// accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/display/mode_choice.h"
#include "platform/layer/winapi.h"

namespace winapi::outputs {

// An output in force, as a compositor reports it.
struct OutputState {
    std::string name;
    DWORD width = 0, height = 0;  // as shown, after the output's rotation
    double refresh = 0;           // hertz
    LONG x = 0, y = 0;
    DWORD orientation = DMDO_DEFAULT;
    bool interlaced = false;
};

// The output in force as a Wayland compositor announces it: its mode's
// size before rotation, its rate in millihertz, its place, and its
// transform (the odd ones turn it sideways).
OutputState StateOfWaylandOutput(const std::string& name, int32_t width, int32_t height,
                                 int32_t refresh_mhz, int32_t x, int32_t y, int32_t transform);

// Fills the record with the output's mode.
void FillRecord(DEVMODEA& record, const OutputState& output);

// The record's marked fields, the output's own where unmarked; nothing
// when it asks for a depth other than 24 or 32 bits per pixel.
std::optional<Request> RequestOf(const DEVMODEA& record, const OutputState& output);

// Where another output goes along one axis when the changed output, which
// starts at `start`, grows or shrinks from `old_size` to `new_size`: past
// its far edge it moves with that edge, so that a joined layout stays
// joined; elsewhere it stays. Nothing when the new place lies beyond what
// a place can be (a layout too large to hold): the change is refused.
std::optional<int32_t> MovedWithEdge(int32_t place, int32_t start, int32_t old_size,
                                     int32_t new_size);

}  // namespace winapi::outputs
