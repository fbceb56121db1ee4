// MATE's stored display layouts: ~/.config/monitors.xml in the form that
// MATE's display settings write and its settings daemon reads (version 1:
// a <monitors> of <configuration>s, one per set of connected monitors).
// Text in, text out: nothing here touches a file or a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winapi::mate {

// One output of a configuration. A connected output names its monitor
// (from its EDID: "???", 0, 0 when it has none); an output that is on
// has a mode (its size before rotation, and its rate in whole hertz,
// rounded) and a place.
struct OutputConfig {
    std::string name;
    bool connected = false;
    std::string vendor;
    uint32_t product = 0, serial = 0;
    bool on = false;
    int width = 0, height = 0, rate = 0, x = 0, y = 0;
    const char* rotation = "normal";  // normal, left, upside_down, right
    bool reflect_x = false, reflect_y = false, primary = false;
};

struct Configuration {
    bool clone = false;
    std::vector<OutputConfig> outputs;
};

// A configuration as MATE writes it, indented as in its files.
std::string Render(const Configuration& configuration);

// What a load leaves: the new store, and the backup that the settings
// daemon puts back when the change is not kept.
struct Edit {
    std::string store;
    std::string backup;
};

// The store with `chosen` in place of the configuration for the monitors
// now connected (`current` describes them as they are), every other
// configuration kept as it was. The backup is the old store, which
// the daemon puts back when the user does not keep the change; when it
// holds no configuration for these monitors (or there is no store yet),
// `current` is added to it so that the display goes back to the mode in
// force rather than staying in the new one.
Edit EditStore(const std::optional<std::string>& old_store, const Configuration& current,
               const Configuration& chosen);

}  // namespace winapi::mate
