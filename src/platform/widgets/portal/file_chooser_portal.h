// The desktop's own file chooser, through the desktop portal's FileChooser
// interface on the session bus (GNOME's, KDE's or the wlroots desktops').
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace portal {

struct FileChooserRequest {
    bool save = false;
    std::string title;
    std::string folder;  // where it opens
    std::string name;    // the name it offers (the save dialog only)
    std::vector<std::pair<std::string, std::string>> filters;  // (description, "*.A;*.B")
    int filter_index = 1;
    unsigned long parent_window = 0;  // an X window to be modal to, 0 for none
};

enum class Outcome { Chosen, Cancelled, Unavailable };

// Runs the chooser and waits for the user's answer; `wait(fd)` waits until
// the bus connection's descriptor is readable, or a while, keeping the
// program's windows alive. Unavailable when the session has no portal (or
// none with a file chooser): the caller shows a chooser of its own.
Outcome RunFileChooser(const FileChooserRequest& request, std::optional<std::string>& path,
                       const std::function<void(int fd)>& wait);

// The local path of a "file://" URI, with its %XX escapes decoded; nothing
// for another kind of URI.
std::optional<std::string> PathFromUri(const std::string& uri);

// A glob that matches what `pattern` matches in any letter case: the
// desktops' choosers match patterns case by case.
std::string AnyCaseGlob(const std::string& pattern);

}  // namespace portal
