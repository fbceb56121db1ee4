// One display mode as a configuration file holds it.
#pragma once

#include <cstdint>
#include <string>

struct TDisplayMode {
    int32_t Width;
    int32_t Height;
    int32_t BitsperPel;
    int32_t Frequency;

    bool operator==(const TDisplayMode&) const = default;
};

// Each key the file does not give as a number takes its default
// (1024, 768, 32, 60). Never fails, never creates a file.
TDisplayMode ReadDisplayMode(const std::string& path);

// Stores the four keys of section "Screen" in one step. Raises
// EIniFileException "Unable to write to <path>" when the system refuses.
void WriteDisplayMode(const std::string& path, const TDisplayMode& mode);
