// A toolkit backend without windows, for tests: the user's answers come
// from a script, and what the program shows is recorded.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/layer/widgets.h"

struct HeadlessScript {
    // The script.
    std::string executable = "/opt/displaymode/displaymode";
    std::string open_failure;                                    // when not empty, Open raises this
    std::deque<std::optional<std::string>> file_dialog_answers;  // nothing: cancel
    std::vector<std::string> clicks;  // button names the message loop clicks, in order

    // What the program showed.
    struct Box {
        std::string caption, text;
        bool owned;
    };
    std::vector<widgets::FileDialogRequest> file_dialogs;
    std::vector<Box> messages;
    std::vector<Box> error_boxes;
    int windows_run = 0;
};

HeadlessScript& TheHeadlessScript();
void ResetHeadless();
