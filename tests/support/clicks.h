// The actions as a user runs them, on the headless windows with their
// dialogs answered by script.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/display_mode.h"
#include "doubles/headless_widgets.h"
#include "support/temp_dir.h"
#include "ui/form1.h"

// "Use Default CUR.INI" with CUR.INI holding `text` in a fresh current
// directory; the old directory comes back after.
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

// "Save Current Configuration to File" to `path`, then `between()` (which
// changes the mode), then "Load Configuration from File" from `path`.
// Gives the mode that the save wrote.
template <typename Between>
TDisplayMode ClickSaveThenLoad(const std::string& path, Between between) {
    ResetHeadless();
    TForm1 form(nullptr);
    TheHeadlessScript().file_dialog_answers = {path, path};
    DispatchClick(*form.Button1);
    const TDisplayMode saved = ReadDisplayMode(path);
    between();
    DispatchClick(*form.Button2);
    EXPECT_TRUE(TheHeadlessScript().error_boxes.empty());
    return saved;
}
