// GNOME's display settings: mutter's DisplayConfig on the session bus.
// A compositor's backend answers nothing when the compositor does not
// offer its interface, so that the next one may be asked.
#pragma once

#include <optional>

#include "platform/layer/winapi.h"

namespace winapi::mutter {

// Where a compositor of mutter's line offers its DisplayConfig: the bus
// name, object path and interface, which mutter's forks rename.
struct DisplayConfig {
    const char* service;
    const char* path;
    const char* interface;
};

inline constexpr DisplayConfig kGnome{"org.gnome.Mutter.DisplayConfig",
                                      "/org/gnome/Mutter/DisplayConfig",
                                      "org.gnome.Mutter.DisplayConfig"};

// Fills the record with the primary output's mode in force; false when
// there is none.
std::optional<bool> ReadPrimaryModeOf(const DisplayConfig& names, DEVMODEA& record);
// Switches the primary output to the record's mode: a DISP_CHANGE_ code.
// A change that the record asks to be stored (CDS_UPDATEREGISTRY) is
// applied as one to keep, which the desktop may ask the user to confirm.
std::optional<LONG> ChangePrimaryModeOf(const DisplayConfig& names, const DEVMODEA& record,
                                        DWORD flags);

// The same of GNOME's mutter.
std::optional<bool> ReadPrimaryMode(DEVMODEA& record);
std::optional<LONG> ChangePrimaryMode(const DEVMODEA& record, DWORD flags);

}  // namespace winapi::mutter
