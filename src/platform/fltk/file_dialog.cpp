// The file dialogs: FLTK's native chooser (GTK's where it is present).
#include <FL/Fl_Native_File_Chooser.H>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/fltk/fltk_backend.h"
#include "platform/layer/dialogs.h"
#include "platform/layer/widgets.h"
#include "platform/layer/winapi.h"

namespace {

// FLTK's filter text: "description<TAB>pattern" lines; several patterns
// separated by ";" become one "{a,b}" pattern. FLTK shows each type as its
// description followed by "(pattern)", and matches names in any letter
// case, so a description that already ends in its own "(pattern)" is given
// without it.
std::string FilterText(const widgets::FileDialogRequest& request) {
    std::string text;
    for (const auto& [description, patterns] : request.filters) {
        std::string pattern = patterns;
        if (pattern.find(';') != std::string::npos) {
            std::replace(pattern.begin(), pattern.end(), ';', ',');
            pattern = "{" + pattern + "}";
        }
        std::string shown = description;
        const std::string suffix = "(" + patterns + ")";
        if (shown.size() > suffix.size() && shown.ends_with(suffix))
            shown.erase(shown.size() - suffix.size());
        if (!text.empty()) text += "\n";
        text += shown + "\t" + pattern;
    }
    return text;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

namespace widgets {

std::optional<std::string> RunFileDialog(const FileDialogRequest& request) {
    Fl_Native_File_Chooser chooser(request.save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                                : Fl_Native_File_Chooser::BROWSE_FILE);
    // No question before replacing a file: the save action writes into it.
    chooser.options(Fl_Native_File_Chooser::NEW_FOLDER);
    const std::string filter = FilterText(request);
    chooser.filter(filter.c_str());
    chooser.filter_value(request.filter_index - 1);
    if (!request.title.empty()) chooser.title(request.title.c_str());
    // The folder of the name offered, else the initial folder, else the
    // current directory (GTK's chooser would open its recent files).
    std::string folder = FolderOf(request.file_name);
    if (folder.empty()) folder = request.initial_dir;
    if (folder.empty()) folder = CurrentDirectory();
    if (!folder.empty()) chooser.directory(folder.c_str());
    const std::string name = request.file_name.substr(request.file_name.find_last_of('/') + 1);
    chooser.preset_file(name.c_str());

    Fl_Widget* focus = Fl::focus();
    const int result = chooser.show();
    fltk_backend::GiveFocusBack(focus);
    if (result != 0 || !chooser.filename() || !*chooser.filename()) return std::nullopt;

    std::string path = chooser.filename();
    if (request.save) path = CompleteFileName(path, request.default_ext);
    if (path.size() >= winapi::MAX_PATH) return std::nullopt;  // too long for the system's buffer
    // As the system dialogs do unless told not to: the chosen file's folder
    // becomes the current directory.
    const std::string chosen_folder = FolderOf(path);
    if (!chosen_folder.empty() && ::chdir(chosen_folder.c_str()) != 0) {
        // The folder may be gone already; the path is returned all the same.
    }
    return path;
}

}  // namespace widgets
