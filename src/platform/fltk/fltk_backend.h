// What the FLTK backend's files share.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <string>

#include "platform/layer/forms.h"

namespace fltk_backend {

// The screen's resolution in dots per inch: Xft.dpi, else the screen's
// physical size, else 96.
int ScreenDpi();

// The FLTK font for a component-library font: its name, or fontconfig's
// nearest match where it is not installed.
Fl_Font FontFor(const TFont& font);

// The pixel size of a font whose height is given as the component library
// gives it (negative: without the internal leading).
int PixelSize(const TFont& font);

// The window class that desktops group windows by, and the program's icon.
void SetIdentity(Fl_Window& window);

// Shows a modal window and waits until it is hidden; the program's other
// windows take no input meanwhile, and the focus goes back where it was.
void RunModal(Fl_Window& window);

// Gives the focus back to a widget that had it before a modal window, if
// its window is still shown.
void GiveFocusBack(Fl_Widget* widget);

// Text drawn as it stands: no "@" symbols and no "&" shortcuts.
class LiteralText : public Fl_Box {
public:
    LiteralText(int x, int y, int w, int h, std::string text, Fl_Font font, int size);
    void draw() override;

private:
    std::string text_;
};

}  // namespace fltk_backend
