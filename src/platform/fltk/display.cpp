// The connection to the X display, and what the windows share: fonts,
// scale, identity, modality.
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/fltk/fltk_backend.h"
#include "platform/layer/sysutils.h"
#include "platform/layer/widgets.h"

namespace fltk_backend {

int ScreenDpi() {
    if (const char* xft = XGetDefault(fl_display, "Xft", "dpi")) {
        double dpi = std::atof(xft);
        if (dpi >= 24 && dpi <= 960) return static_cast<int>(std::lround(dpi));
    }
    const int screen = DefaultScreen(fl_display);
    const int mm = DisplayHeightMM(fl_display, screen);
    if (mm > 0) {
        double dpi = DisplayHeight(fl_display, screen) * 25.4 / mm;
        if (dpi >= 24 && dpi <= 960) return static_cast<int>(std::lround(dpi));
    }
    return 96;
}

Fl_Font FontFor(const TFont& font) {
    // FLTK's font names start with a style letter: a blank for regular.
    static std::string name;
    name = " " + font.Name;
    Fl::set_font(FL_FREE_FONT, name.c_str());
    return FL_FREE_FONT;
}

int PixelSize(const TFont& font) {
    return font.Height < 0 ? -font.Height : font.Height * 4 / 5;
}

void SetIdentity(Fl_Window& window) {
    window.xclass(Application->Title.c_str());
    const TIcon& icon = ProgramIcon();
    Fl_RGB_Image image(icon.Rgba.data(), icon.Width, icon.Height, 4);
    window.icon(&image);  // the window keeps a copy
}

// Asks the window manager for a dialog frame: a title and a close box, no
// minimise or maximise boxes.
void MarkAsDialog(Fl_Window& window) {
    Window xid = fl_xid(&window);
    Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
    // Motif hints: functions move and close; decorations border, title, menu.
    long hints[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
    Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

void GiveFocusBack(Fl_Widget* widget) {
    if (widget && widget->window() && widget->window()->shown()) widget->take_focus();
}

void RunModal(Fl_Window& window) {
    Fl_Widget* focus = Fl::focus();
    window.set_modal();
    window.show();
    MarkAsDialog(window);
    while (window.shown()) Fl::wait();
    GiveFocusBack(focus);
}

LiteralText::LiteralText(int x, int y, int w, int h, std::string text, Fl_Font font, int size)
    : Fl_Box(x, y, w, h), text_(std::move(text)) {
    labelfont(font);
    labelsize(size);
}

void LiteralText::draw() {
    draw_box();
    fl_font(labelfont(), labelsize());
    fl_color(labelcolor());
    fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_INSIDE,
            nullptr, 0);
}

}  // namespace fltk_backend

namespace widgets {

void Open() {
    if (fl_display) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        throw Exception(name && *name
                            ? std::string("Cannot open the X display ") + name
                            : std::string("Cannot open an X display: DISPLAY is not set"));
    }
    fl_open_display(display);
    // Every window of the program, the file chooser's too, is grouped under
    // the application title.
    static std::string window_class;
    window_class = Application->Title;
    Fl_Window::default_xclass(window_class.c_str());
    Fl::scheme("gtk+");
    Fl::get_system_colors();
    Fl::visible_focus(1);
}

std::string ExecutableFileName() {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace widgets
