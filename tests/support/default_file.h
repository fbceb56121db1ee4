// "Use Default CUR.INI" as a user runs it: CUR.INI with the given text in
// a fresh current directory, a click on the button, the old directory back.
#pragma once

#include <filesystem>
#include <string>

#include "platform/headless/headless_widgets.h"
#include "support/temp_dir.h"
#include "ui/form1.h"

inline void ClickUseDefaultWith(const std::string& text) {
    ResetHeadless();
    TempDir dir;
    TForm1 form(nullptr);
    WriteFile(dir / "CUR.INI", text);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    DispatchClick(*form.Button3);
    std::filesystem::current_path(previous);
}
