/*
 * Carries the four numbers of a mode between a TDisplayMode and one INI section. Each call works
 * through a TIniFile of its own, so nothing read or queued outlives the call.
 */
#include "config/display_mode.h"

#include "config/ini_file.h"

namespace {
const std::string kSection = "Screen";
}

TDisplayMode ReadDisplayMode(const std::string& path) {
    TIniFile ini(path);
    ini.Expect(kSection, {"Width", "Height", "BitsperPel", "Frequency"});
    TDisplayMode mode;
    mode.Width = ini.ReadInteger(kSection, "Width", 1024);
    mode.Height = ini.ReadInteger(kSection, "Height", 768);
    mode.BitsperPel = ini.ReadInteger(kSection, "BitsperPel", 32);
    mode.Frequency = ini.ReadInteger(kSection, "Frequency", 60);
    return mode;
}

void WriteDisplayMode(const std::string& path, const TDisplayMode& mode) {
    TIniFile ini(path);
    ini.WriteInteger(kSection, "Width", mode.Width);
    ini.WriteInteger(kSection, "Height", mode.Height);
    ini.WriteInteger(kSection, "BitsperPel", mode.BitsperPel);
    ini.WriteInteger(kSection, "Frequency", mode.Frequency);
    // The writes above only wait in the object; without this call they would be lost with it.
    ini.UpdateFile();
}
