// The mode that files default to, and the message of a refused write.
#pragma once

#include <string>

#include "config/display_mode.h"
#include "platform/layer/sysutils.h"

inline constexpr TDisplayMode kDefaults{1024, 768, 32, 60};

// Writes the default mode to `path`; gives the failure's message, or "no
// failure".
inline std::string WriteFailure(const std::string& path) {
    try {
        WriteDisplayMode(path, kDefaults);
    } catch (const EIniFileException& e) {
        return e.Message();
    }
    return "no failure";
}
