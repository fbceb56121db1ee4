// The display settings of a plain X server, through RandR. RandR is the
// last backend asked on X: it always answers, failing where there is no
// server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/layer/winapi.h"

namespace winapi::randr {

// Fills the record with the mode in force of the output named (X keeps no
// stored mode apart from it); false when the output drives nothing.
std::optional<bool> ReadOutputMode(const char* name, DEVMODEA& record);
// The same of RandR's primary output, else the first connected one.
std::optional<bool> ReadPrimaryMode(DEVMODEA& record);
// Switches the primary output to the record's mode: a DISP_CHANGE_ code.
std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags);

// An output as the server shows it, for the desktops that keep their own
// store of the layout and put it back at log-in.
struct OutputInForce {
    std::string name;
    bool connected = false;
    // RandR's primary output.
    bool primary = false;
    // The output that the display calls read and change.
    bool used = false;
    // Whether it drives a CRTC (the fields below are only then filled).
    bool enabled = false;
    unsigned long mode_id = 0;
    // The mode's own size, before any rotation.
    unsigned width = 0, height = 0;
    // The mode's refresh rate in Hz, unrounded.
    double refresh = 0;
    int x = 0, y = 0;
    // RandR's rotation bits: 1 (none), 2, 4 or 8.
    unsigned rotation = 1;
    // The display's EDID as the output's property holds it (none: empty).
    std::string edid;
};

// Every output of the X server named by DISPLAY, in RandR's order; nothing
// when there is no server or no RandR.
std::optional<std::vector<OutputInForce>> ReadOutputsInForce();

// Whether the X server named by DISPLAY is Xwayland: its outputs then are
// a Wayland compositor's, which RandR cannot change.
bool ServesXwayland();

}  // namespace winapi::randr
