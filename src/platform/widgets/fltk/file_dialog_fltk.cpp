// The file dialogs: the desktop's own chooser through the desktop portal
// where the session has one, else GTK's where it is installed, else FLTK's.
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/x.H>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

#include "platform/layer/dialogs.h"
#include "platform/layer/sysutils.h"
#include "platform/layer/widgets.h"
#include "platform/layer/winapi.h"
#include "platform/widgets/fltk/file_chooser_portal.h"
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

// A filter's patterns as one FLTK pattern: "a;b" becomes "{a,b}".
std::string FltkPattern(const std::string& patterns) {
    if (patterns.find(';') == std::string::npos) return patterns;
    std::string pattern = patterns;
    std::replace(pattern.begin(), pattern.end(), ';', ',');
    return "{" + pattern + "}";
}

// A description without the "(patterns)" it may end in: the choosers show
// the patterns after it themselves.
std::string ShownDescription(const std::string& description, const std::string& patterns) {
    const std::string suffix = "(" + patterns + ")";
    if (description.size() > suffix.size() && description.ends_with(suffix))
        return description.substr(0, description.size() - suffix.size());
    return description;
}

// The filters as an FLTK chooser takes them: each one's description, then
// its pattern between `open` and `close`; one filter from the next by
// `between`.
std::string FilterText(const widgets::FileDialogRequest& request, const char* open,
                       const char* close, char between) {
    std::string text;
    for (const auto& [description, patterns] : request.filters) {
        if (!text.empty()) text += between;
        text += ShownDescription(description, patterns);
        text += open;
        text += FltkPattern(patterns);
        text += close;
    }
    return text;
}

// Where the dialog opens and what it offers: the folder of the name given,
// else the initial folder, else the current directory (GTK's chooser would
// otherwise open its recent files).
struct Start {
    std::string title, folder, name;
};

Start StartOf(const widgets::FileDialogRequest& request) {
    Start start;
    start.title = !request.title.empty() ? request.title : request.save ? "Save As" : "Open";
    start.folder = ExtractFileDir(request.file_name);
    if (start.folder.empty()) start.folder = request.initial_dir;
    if (start.folder.empty()) start.folder = GetCurrentDir().value_or("");
    start.name = ExtractFileName(request.file_name);
    return start;
}

// GTK 2's chooser, which FLTK's native chooser uses where the library is
// installed and FLTK's options allow it.
bool GtkChooserAvailable() {
    if (!Fl::option(Fl::OPTION_FNFC_USES_GTK)) return false;
    static void* gtk = ::dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_GLOBAL);
    return gtk != nullptr;
}

std::optional<std::string> RunGtkChooser(const widgets::FileDialogRequest& request,
                                         const Start& start) {
    Fl_Native_File_Chooser chooser(request.save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                                : Fl_Native_File_Chooser::BROWSE_FILE);
    // No question before replacing a file: the save action writes into it.
    chooser.options(Fl_Native_File_Chooser::NEW_FOLDER);
    const std::string filter = FilterText(request, "\t", "", '\n');
    chooser.filter(filter.c_str());
    chooser.filter_value(request.filter_index - 1);
    chooser.title(start.title.c_str());
    if (!start.folder.empty()) chooser.directory(start.folder.c_str());
    chooser.preset_file(start.name.c_str());
    if (chooser.show() != 0 || !chooser.filename() || !*chooser.filename()) return std::nullopt;
    return std::string(chooser.filename());
}

Fl_File_Input* FindNameField(Fl_Group* group) {
    if (!group) return nullptr;
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        if (auto* field = dynamic_cast<Fl_File_Input*>(child)) return field;
        if (Fl_File_Input* field = FindNameField(child->as_group())) return field;
    }
    return nullptr;
}

// While the desktop's chooser is open, our windows are drawn but take no
// input, as behind any modal window.
int DropInput(int event, Fl_Window* window) {
    switch (event) {
        case FL_PUSH:
        case FL_RELEASE:
        case FL_DRAG:
        case FL_MOUSEWHEEL:
        case FL_KEYDOWN:
        case FL_KEYUP:
        case FL_SHORTCUT:
        case FL_CLOSE:
            return 0;
        default:
            return Fl::handle_(event, window);
    }
}

std::optional<std::string> RunPortalChooser(const widgets::FileDialogRequest& request,
                                            const Start& start, portal::Outcome& outcome) {
    portal::FileChooserRequest asked{request.save,
                                     start.title,
                                     start.folder,
                                     start.name,
                                     request.filters,
                                     request.filter_index,
                                     0};
    Fl_Window* owner = Fl::first_window();
    if (owner && owner->shown()) asked.parent_window = fl_xid(owner);
    const Fl_Event_Dispatch before = Fl::event_dispatch();
    Fl::event_dispatch(&DropInput);
    std::optional<std::string> path;
    outcome = portal::RunFileChooser(asked, path, [](int fd) {
        Fl::add_fd(fd, FL_READ, [](int, void*) {});
        Fl::wait(1.0);
        Fl::remove_fd(fd);
    });
    Fl::event_dispatch(before);
    return path;
}

// FLTK's own chooser. Its name field rewrote a relative name as a full path
// at every key typed, so that a typed name became the folder repeated once
// per letter; here the field is read only when the user confirms.
std::optional<std::string> RunOwnChooser(const widgets::FileDialogRequest& request,
                                         const Start& start) {
    const std::string filter = FilterText(request, "(", ")", '\t');
    // CREATE: a name that does not exist is accepted, in either dialog.
    Fl_File_Chooser chooser(start.folder.empty() ? "." : start.folder.c_str(), filter.c_str(),
                            Fl_File_Chooser::CREATE, start.title.c_str());
    chooser.preview(0);
    chooser.filter_value(request.filter_index - 1);
    const std::string offered = start.folder.empty() ? start.name : start.folder + "/" + start.name;
    chooser.value(offered.c_str());
    chooser.show();
    if (Fl_File_Input* field = FindNameField(Fl::first_window()))
        field->when(FL_WHEN_ENTER_KEY_ALWAYS);
    while (chooser.shown()) Fl::wait();
    if (!chooser.value() || !*chooser.value()) return std::nullopt;
    return std::string(chooser.value());
}

}  // namespace
}  // namespace fltk_backend

namespace widgets {

std::optional<std::string> RunFileDialog(const FileDialogRequest& request) {
    using namespace fltk_backend;
    const Start start = StartOf(request);
    Fl_Widget* focus = Fl::focus();
    portal::Outcome outcome;
    std::optional<std::string> path = RunPortalChooser(request, start, outcome);
    if (outcome == portal::Outcome::Unavailable)
        path =
            GtkChooserAvailable() ? RunGtkChooser(request, start) : RunOwnChooser(request, start);
    GiveFocusBack(focus);
    if (!path || path->empty()) return std::nullopt;

    if (request.save) *path = CompleteFileName(*path, request.default_ext);
    if (path->size() >= winapi::MAX_PATH) return std::nullopt;  // too long for the system's buffer
    // As the system dialogs do unless told not to: the chosen file's folder
    // becomes the current directory.
    const std::string chosen_folder = ExtractFileDir(*path);
    if (!chosen_folder.empty() && ::chdir(chosen_folder.c_str()) != 0) {
        // The folder may be gone already; the path is returned all the same.
    }
    return path;
}

}  // namespace widgets
