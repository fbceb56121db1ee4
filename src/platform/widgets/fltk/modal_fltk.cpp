// Modal windows: the program's other windows take no input meanwhile.
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {

void GiveFocusBack(Fl_Widget* widget) {
    if (widget && widget->window() && widget->window()->shown()) widget->take_focus();
}

void RunModal(Fl_Window& window) {
    Fl_Widget* focus = Fl::focus();
    window.set_modal();
    ShowWithFrame(window, Frame::Dialog);
    while (window.shown()) Fl::wait();
    GiveFocusBack(focus);
}

}  // namespace fltk_backend
