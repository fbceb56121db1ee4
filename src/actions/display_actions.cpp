// The three actions: save the mode in force, load a chosen file and apply
// it, load CUR.INI from the current directory and apply it. None catches a
// failure: it goes on to the application's default display of exceptions.
#include <optional>
#include <string>

#include "config/display_mode.h"
#include "platform/layer/devmode.h"
#include "platform/layer/sysutils.h"
#include "platform/layer/winapi.h"
#include "ui/form1.h"

using namespace winapi;

namespace {

const char kDefaultFileName[] = "CUR.INI";
const char kMissingDefaultFile[] = "Please put the \"CUR.INI\" to the same directory!";

// A fresh record filled with the mode in force, or nothing when the
// system could not tell it.
std::optional<DEVMODEA> QueryModeInForce() {
    DEVMODEA record = FreshDevMode();
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &record)) return std::nullopt;
    return record;
}

// The same 32 bits pass between a record's unsigned fields and the mode's
// signed values.
TDisplayMode ModeOf(const DEVMODEA& record) {
    return {static_cast<int32_t>(record.dmPelsWidth), static_cast<int32_t>(record.dmPelsHeight),
            static_cast<int32_t>(record.dmBitsPerPel),
            static_cast<int32_t>(record.dmDisplayFrequency)};
}

// Changes size, depth and rate only; the system's verdict is not read.
void ApplyMode(DEVMODEA record, const TDisplayMode& mode) {
    record.dmPelsWidth = static_cast<DWORD>(mode.Width);
    record.dmPelsHeight = static_cast<DWORD>(mode.Height);
    record.dmBitsPerPel = static_cast<DWORD>(mode.BitsperPel);
    record.dmDisplayFrequency = static_cast<DWORD>(mode.Frequency);
    ChangeDisplaySettingsA(&record, CDS_GLOBAL | CDS_UPDATEREGISTRY);
}

// A path names an existing file: found, and not a directory.
bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void TForm1::Button1Click(TObject* /*Sender*/) {
    std::optional<DEVMODEA> record = QueryModeInForce();
    if (!record) return;
    if (!SaveDialog1->Execute()) return;
    WriteDisplayMode(SaveDialog1->FileName, ModeOf(*record));
}

void TForm1::Button2Click(TObject* /*Sender*/) {
    std::optional<DEVMODEA> record = QueryModeInForce();
    if (!record) return;
    if (!OpenDialog1->Execute()) return;
    ApplyMode(*record, ReadDisplayMode(OpenDialog1->FileName));
}

void TForm1::Button3Click(TObject* /*Sender*/) {
    std::optional<DEVMODEA> record = QueryModeInForce();
    if (!record) return;
    // Plain concatenation: at the root this gives two delimiters in a row.
    std::optional<std::string> directory = GetCurrentDir();
    const std::string path = directory.value_or("") + PathDelim + kDefaultFileName;
    if (!directory || !FileExists(path)) {
        ShowMessage(kMissingDefaultFile);
        return;
    }
    ApplyMode(*record, ReadDisplayMode(path));
}
