// The colours painted for each look: light keeps what the X resources (or
// FLTK) gave, dark is Adwaita's dark, and high contrast is black on white
// or white on black with framed buttons.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "platform/widgets/fltk/colour_scheme_fltk.h"

namespace fltk_backend {
namespace {

// The light colours, kept before the first look is painted.
struct Light {
    bool saved = false;
    uchar background[3], foreground[3], background2[3], selection[3];
};

void Save(Fl_Color color, uchar rgb[3]) {
    Fl::get_color(color, rgb[0], rgb[1], rgb[2]);
}

void Apply(const Look& look) {
    static Light light;
    if (!light.saved) {
        // Light: the X resources' colours (or FLTK's), as before.
        Save(FL_BACKGROUND_COLOR, light.background);
        Save(FL_FOREGROUND_COLOR, light.foreground);
        Save(FL_BACKGROUND2_COLOR, light.background2);
        Save(FL_SELECTION_COLOR, light.selection);
        light.saved = true;
    }

    if (look.high_contrast && look.dark) {
        Fl::background(0, 0, 0);
        Fl::foreground(255, 255, 255);
        Fl::background2(0, 0, 0);
        Fl::set_color(FL_SELECTION_COLOR, 255, 255, 0);
    } else if (look.high_contrast) {
        Fl::background(255, 255, 255);
        Fl::foreground(0, 0, 0);
        Fl::background2(255, 255, 255);
        Fl::set_color(FL_SELECTION_COLOR, 0, 0, 160);
    } else if (look.dark) {
        // Adwaita's dark colours, as GTK programs beside ours have them.
        Fl::background(53, 53, 53);
        Fl::foreground(238, 238, 236);
        Fl::background2(45, 45, 45);
        Fl::set_color(FL_SELECTION_COLOR, 21, 83, 158);
    } else {
        Fl::background(light.background[0], light.background[1], light.background[2]);
        Fl::foreground(light.foreground[0], light.foreground[1], light.foreground[2]);
        Fl::background2(light.background2[0], light.background2[1], light.background2[2]);
        Fl::set_color(FL_SELECTION_COLOR, light.selection[0], light.selection[1],
                      light.selection[2]);
    }
}

// Buttons in high contrast: a plain face in a frame of the text's colour,
// two pixels wide (three while pressed), where the shaded edges of the
// usual look would fade into the background.
void HighContrastBox(int x, int y, int w, int h, Fl_Color color, int frame) {
    fl_color(Fl::box_color(color));
    fl_rectf(x, y, w, h);
    fl_color(FL_FOREGROUND_COLOR);
    for (int i = 0; i < frame && 2 * i < w && 2 * i < h; ++i)
        fl_rect(x + i, y + i, w - 2 * i, h - 2 * i);
}
void HighContrastUpBox(int x, int y, int w, int h, Fl_Color color) {
    HighContrastBox(x, y, w, h, color, 2);
}
void HighContrastDownBox(int x, int y, int w, int h, Fl_Color color) {
    HighContrastBox(x, y, w, h, color, 3);
}

// Sunken boxes in dark (fields, lists, check boxes): the scheme shades
// their edges from the background, which left a check box's outline at
// 1.3:1 against its dark fill. A one-pixel frame in a grey that stands at
// 4.7:1 against the fields' colour and 4.2:1 against the window's instead.
void DarkDownBox(int x, int y, int w, int h, Fl_Color color) {
    fl_color(Fl::box_color(color));
    fl_rectf(x, y, w, h);
    fl_color(fl_rgb_color(150, 150, 150));
    fl_rect(x, y, w, h);
}

// The scheme's boxes, or the high-contrast ones.
void UseBoxes(const Look& look) {
    Fl::reload_scheme();
    if (look.dark && !look.high_contrast) Fl::set_boxtype(FL_DOWN_BOX, &DarkDownBox, 1, 1, 2, 2);
    if (!look.high_contrast) return;
    Fl::set_boxtype(FL_UP_BOX, &HighContrastUpBox, 2, 2, 4, 4);
    Fl::set_boxtype(FL_DOWN_BOX, &HighContrastDownBox, 3, 3, 6, 6);
}

}  // namespace

void PaintLook(const Look& look) {
    Apply(look);
    UseBoxes(look);
}

}  // namespace fltk_backend
