// The one rule by which every display backend picks a mode: of the
// output's modes, the one of the requested size and refresh rate.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/layer/winapi.h"

namespace winapi::outputs {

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

// The mode of the requested size whose rate rounds to the requested one:
// the current mode if it does, else the one nearest in true rate. A rate
// of 0 or 1 asks for the preferred mode of that size, else the current
// one, else the first. Its index, or nothing when no mode fits.
std::optional<size_t> ChooseMode(std::span<const ModeOffer> modes, const Request& request);

}  // namespace winapi::outputs
