// What the desktop shows of a window besides its title bar: the class it
// groups windows by, the taskbar's name for it and the program's icon.
#include <FL/Fl_RGB_Image.H>

#include "platform/layer/forms.h"
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {

void SetIdentity(Fl_Window& window) {
    window.xclass(Application->Title.c_str());
    // The title bar keeps the caption; taskbars and icons show the title.
    window.iconlabel(Application->Title.c_str());
    const TIcon& icon = ProgramIcon();
    Fl_RGB_Image image(icon.Rgba.data(), icon.Width, icon.Height, 4);
    window.icon(&image);  // the window keeps a copy
}

}  // namespace fltk_backend
