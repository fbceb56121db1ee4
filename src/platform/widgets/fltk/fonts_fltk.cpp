// Fonts: the component library's font descriptions as FLTK fonts.
#include <FL/fl_draw.H>

#include <string>

#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {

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

int TextHeight(const TFont& font) {
    fl_font(FontFor(font), PixelSize(font));
    return fl_height();
}

}  // namespace fltk_backend
