// What the desktop shows of a window besides its title bar: the class it
// groups windows by, the taskbar's name for it and the program's icon.
#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <vector>

#include "platform/layer/forms.h"
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

void SetIcons(Fl_Window& window, const std::vector<TIcon>& icons) {
    std::vector<std::unique_ptr<Fl_RGB_Image>> images;
    std::vector<const Fl_RGB_Image*> pointers;
    for (const TIcon& icon : icons) {
        images.push_back(
            std::make_unique<Fl_RGB_Image>(icon.Rgba.data(), icon.Width, icon.Height, 4));
        pointers.push_back(images.back().get());
    }
    window.icons(pointers.data(), static_cast<int>(pointers.size()));  // the window keeps copies
}

}  // namespace

void SetIdentity(Fl_Window& window) {
    window.xclass(Application->Title.c_str());
    // The title bar keeps the caption; taskbars and icons show the title.
    window.iconlabel(Application->Title.c_str());
    SetIcons(window, {ProgramIcon()});
}

void AddIconSizes(Fl_Window& window) {
    // Each drawn for itself: taskbars, docks and window switchers take the
    // one nearest to what they show.
    static const std::vector<TIcon> icons = {ProgramIconAt(16), ProgramIconAt(24),
                                             ProgramIcon(),     ProgramIconAt(48),
                                             ProgramIconAt(64), ProgramIconAt(128)};
    SetIcons(window, icons);
}

}  // namespace fltk_backend
