// What a toolkit backend does for the component layer: the windows that
// the user sees. One backend is linked in: FLTK, or a headless one for tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TForm;

namespace widgets {

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters;  // (description, patterns)
    int filter_index = 1;
    std::string file_name;
    std::string initial_dir;
    std::string default_ext;
};

// Connects to the display; raises Exception with the reason when it cannot.
void Open();

// The running program's file name, as the program was started by it (a
// link's own name, not its target's).
std::string ExecutableFileName();

// How many bytes the character that begins at `at` takes in text of the
// system's code page: 2 at the lead byte of a double-byte code page (whose
// second byte may look like "\" or a letter), else 1.
size_t CharacterSize(const std::string& text, size_t at);

// Shows the main window, calls `shown` once it is up, and runs the message
// loop until it is closed.
void RunMainWindow(TForm& form, const std::function<void()>& shown);

// The path the user confirmed, or nothing for a cancel or a failure.
std::optional<std::string> RunFileDialog(const FileDialogRequest& request);

// A modal window with the text and one "OK" button.
void ShowMessageWindow(const std::string& caption, const std::string& text);

// A modal error box; an ownerless one when the program has no window yet.
void ShowErrorBox(const std::string& caption, const std::string& text, bool owned);

}  // namespace widgets
