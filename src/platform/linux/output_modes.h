// What the compositor backends share: the mode a record asks for, the
// choice of one of an output's modes, and the record they fill. Wayland
// has no colour depth per output: 32 bits per pixel are reported, and 24
// or 32 are accepted.
#pragma once

#include <optional>
#include <span>
#include <string>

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

// The size and rate a record asks for.
struct Request {
    DWORD width, height, rate;
};

// One of an output's modes, its size as shown.
struct ModeOffer {
    DWORD width, height;
    double refresh;  // hertz
    bool preferred, current;
};

// Fills the record with the output's mode.
void FillRecord(DEVMODEA& record, const OutputState& output);

// The record's marked fields, the output's own where unmarked; nothing
// when it asks for a depth other than 24 or 32 bits per pixel.
std::optional<Request> RequestOf(const DEVMODEA& record, const OutputState& output);

// The mode of the requested size whose rate rounds to the requested one:
// the current mode if it does, else the one nearest in true rate. A rate
// of 0 or 1 asks for the preferred mode of that size, else the current
// one, else the first. Its index, or nothing when no mode fits.
std::optional<size_t> ChooseMode(std::span<const ModeOffer> modes, const Request& request);

// Where another output goes along one axis when the changed output, which
// starts at `start`, grows or shrinks from `old_size` to `new_size`: past
// its far edge it moves with that edge, so that a joined layout stays
// joined; elsewhere it stays.
int32_t MovedWithEdge(int32_t place, int32_t start, int32_t old_size, int32_t new_size);

}  // namespace winapi::outputs
