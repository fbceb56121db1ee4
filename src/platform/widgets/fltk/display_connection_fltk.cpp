// The connection to the X display and the look that every window shares.
#include <FL/x.H>

#include <cstdlib>
#include <string>

#include "platform/layer/sysutils.h"
#include "platform/layer/widgets.h"
#include "platform/widgets/fltk/fltk_backend.h"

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
    fltk_backend::UseDesktopColours();
    Fl::visible_focus(1);
}

}  // namespace widgets
