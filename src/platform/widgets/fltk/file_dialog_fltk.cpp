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
#include "platform/widgets/fltk/colour_scheme_fltk.h"
#include "platform/widgets/fltk/fltk_backend.h"
#include "platform/widgets/portal/file_chooser_portal.h"
#include "platform/widgets/portal/screen_reader_status.h"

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

// GTK 2's calls that fit its chooser to the screen, found in the library
// loaded for it.
struct GList {
    void* data;
    GList* next;
    GList* prev;
};
template <typename Function>
Function* Gtk(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_DEFAULT, name));
}

// GTK 2 sizes its chooser and its icons from the font, in pixels meant for
// 96 dpi: at 192 dpi it opened larger than a 1024 x 768 screen, with its
// buttons off the screen and 16-pixel icons. Its icons are scaled to the
// screen's resolution before it is built.
void ScaleGtkIcons() {
    static bool done = false;
    auto* parse = Gtk<void(const char*)>("gtk_rc_parse_string");
    if (done || !parse || ScreenDpi() <= 96) return;
    done = true;
    auto size = [](int pixels) {
        const std::string n = std::to_string(ScaledToScreen(pixels));
        return n + "," + n;
    };
    const std::string sizes = "gtk-icon-sizes = \"gtk-menu=" + size(16) +
                              ":gtk-button=" + size(20) + ":gtk-small-toolbar=" + size(18) +
                              ":gtk-large-toolbar=" + size(24) + ":gtk-dialog=" + size(48) + "\"";
    parse(sizes.c_str());
}

// GTK 2 takes its colours from its own theme, which knows nothing of
// GTK_THEME or a high-contrast desktop: the chooser would stay white
// beside a dark window. Dark and high-contrast looks are given to it as
// the main window has them, before it is built.
void ColourGtkChooser() {
    static bool given = false;
    auto* parse = Gtk<void(const char*)>("gtk_rc_parse_string");
    const Look look = CurrentLook();
    if (given || !parse || (!look.dark && !look.high_contrast)) return;
    given = true;  // GTK keeps what it parsed: once for the program's run
    struct Colours {
        const char *background, *text, *field, *selection, *selected_text, *inactive;
    };
    const Colours colours =
        look.high_contrast && look.dark
            ? Colours{"#000000", "#ffffff", "#000000", "#ffff00", "#000000", "#c0c0c0"}
        : look.high_contrast
            ? Colours{"#ffffff", "#000000", "#ffffff", "#0000a0", "#ffffff", "#404040"}
            : Colours{"#353535", "#eeeeec", "#2d2d2d", "#15539e", "#ffffff", "#919190"};
    std::string rc = "style \"displaymode-look\" {\n";
    const auto set = [&rc](const char* what, const char* states, const char* colour) {
        for (const char* state = states; *state;) {
            const char* end = state;
            while (*end && *end != ',') ++end;
            rc += std::string("  ") + what + "[" + std::string(state, end) + "] = \"" + colour +
                  "\"\n";
            state = *end ? end + 1 : end;
        }
    };
    set("bg", "NORMAL,ACTIVE,PRELIGHT", colours.background);
    set("fg", "NORMAL,ACTIVE,PRELIGHT", colours.text);
    set("base", "NORMAL,ACTIVE,PRELIGHT,INSENSITIVE", colours.field);
    set("text", "NORMAL,ACTIVE,PRELIGHT", colours.text);
    set("bg", "SELECTED", colours.selection);
    set("base", "SELECTED", colours.selection);
    set("fg", "SELECTED", colours.selected_text);
    set("text", "SELECTED", colours.selected_text);
    set("bg", "INSENSITIVE", colours.background);
    set("fg", "INSENSITIVE", colours.inactive);
    set("text", "INSENSITIVE", colours.inactive);
    rc +=
        "}\nclass \"*\" style : highest \"displaymode-look\"\n"
        "widget \"*\" style : highest \"displaymode-look\"\n";
    parse(rc.c_str());
}

// The chooser to fit, by its title, and whether that is done.
struct Fitting {
    std::string title;
    bool done = false;
};

// True when it found the chooser and saw to its size.
bool FitShownChooser(const std::string& title) {
    auto* toplevels = Gtk<GList*()>("gtk_window_list_toplevels");
    auto* free_list = Gtk<void(GList*)>("g_list_free");
    auto* title_of = Gtk<const char*(void*)>("gtk_window_get_title");
    auto* visible = Gtk<int(void*)>("gtk_widget_get_visible");
    auto* get_size = Gtk<void(void*, int*, int*)>("gtk_window_get_size");
    auto* resize = Gtk<void(void*, int, int)>("gtk_window_resize");
    auto* move = Gtk<void(void*, int, int)>("gtk_window_move");
    if (!toplevels || !free_list || !title_of || !visible || !get_size || !resize || !move)
        return true;  // nothing to do it with
    GList* windows = toplevels();
    void* chooser = nullptr;
    for (GList* item = windows; item; item = item->next) {
        const char* shown = title_of(item->data);
        if (visible(item->data) && shown && title == shown) chooser = item->data;
    }
    free_list(windows);
    if (!chooser) return false;
    int x, y, w, h;
    Fl_Window* owner = Fl::first_window();
    Fl::screen_work_area(x, y, w, h, owner ? Fl::screen_num(owner->x(), owner->y()) : 0);
    // Room for the window manager's frame around the chooser.
    const int frame_w = ScaledToScreen(8), frame_h = ScaledToScreen(32);
    int width, height;
    get_size(chooser, &width, &height);
    if (width + frame_w <= w && height + frame_h <= h) return true;
    width = std::min(width, w - frame_w);
    height = std::min(height, h - frame_h);
    resize(chooser, width, height);
    move(chooser, x + (w - width - frame_w) / 2, y + (h - height - frame_h) / 2);
    return true;
}

// Once the chooser's window shows: made to fit the work area of the screen
// (the desktop's panels left free), centred in it. Called from GTK's loop
// while the chooser runs; true while it is still to come.
int FitGtkChooser(void* data) {
    auto* fitting = static_cast<Fitting*>(data);
    fitting->done = !FitShownChooser(fitting->title);
    return !fitting->done;
}

std::optional<std::string> RunGtkChooser(const widgets::FileDialogRequest& request,
                                         const Start& start) {
    ScaleGtkIcons();
    ColourGtkChooser();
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
    Fitting fitting{start.title};
    auto* every = Gtk<unsigned(unsigned, int (*)(void*), void*)>("g_timeout_add");
    auto* stop = Gtk<int(unsigned)>("g_source_remove");
    const unsigned source = every ? every(20, FitGtkChooser, &fitting) : 0;
    const int shown = chooser.show();
    if (source && stop && !fitting.done) stop(source);
    if (shown != 0 || !chooser.filename() || !*chooser.filename()) return std::nullopt;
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

// At a high resolution FLTK's chooser, scaled, may be larger than the
// screen (980 x 760 at 192 dpi): it is made to fit the work area, its
// file list taking what is lost, and centred in it. Grown while open, it
// is moved back inside the work area.
void FitOwnChooser(Fl_Window& chooser) {
    int x, y, w, h;
    Fl_Window* owner = Fl::first_window();
    if (owner == &chooser) owner = Fl::next_window(owner);
    Fl::screen_work_area(x, y, w, h, owner ? Fl::screen_num(owner->x(), owner->y()) : 0);
    // Room for the window manager's frame around it.
    const int frame_w = ScaledToScreen(8), frame_h = ScaledToScreen(32);
    // The window's place is its inside's: the frame's left edge takes about
    // half its width's room, its title bar three quarters of the height's.
    const int left = x + frame_w / 2, top = y + frame_h * 3 / 4;
    const int right = x + w - frame_w / 2, bottom = y + h - frame_h / 4;
    if (chooser.w() + frame_w > w || chooser.h() + frame_h > h) {
        const int width = std::min(chooser.w(), w - frame_w);
        const int height = std::min(chooser.h(), h - frame_h);
        chooser.resize(left + (w - width - frame_w) / 2, top + (h - height - frame_h) / 2, width,
                       height);
    } else if (chooser.shown()) {
        chooser.position(std::clamp(chooser.x(), left, right - chooser.w()),
                         std::clamp(chooser.y(), top, bottom - chooser.h()));
    }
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
    // Built for 96 dpi: scaled as the main window is, now and when the
    // resolution changes while it is open.
    Fl_Window& window = *chooser.newButton->top_window();
    const DesignSizes design(window, 96);
    const auto scale = [&design, &window] {
        design.ScaleTo(ScreenDpi());
        FitOwnChooser(window);
    };
    scale();
    FollowScreenDpi(window, scale);
    chooser.show();
    Fl_File_Input* field = FindNameField(Fl::first_window());
    if (field) field->when(FL_WHEN_ENTER_KEY_ALWAYS);
    // After "New folder" the chooser opens the new folder; the keyboard
    // goes to the name field, so that the name typed next lands there.
    struct NewFolder {
        Fl_Callback* run;
        void* data;
        Fl_File_Input* field;
    } new_folder{chooser.newButton->callback(), chooser.newButton->user_data(), field};
    chooser.newButton->callback(
        [](Fl_Widget* button, void* data) {
            auto* step = static_cast<NewFolder*>(data);
            step->run(button, step->data);
            if (step->field && step->field->visible_r()) step->field->take_focus();
        },
        &new_folder);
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
    // GTK 2's chooser is not seen by screen readers here (its accessibility
    // layer is another ATK root than the program's): while one may run,
    // FLTK's own chooser, which the program's tree shows, is taken instead.
    // Asked now, not at start: a screen reader may be started at any time.
    if (outcome == portal::Outcome::Unavailable)
        path = GtkChooserAvailable() && !a11y_status::ScreenReaderMayRun()
                   ? RunGtkChooser(request, start)
                   : RunOwnChooser(request, start);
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
