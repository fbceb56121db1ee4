// What the FLTK backend's files share.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <string>
#include <vector>

#include "platform/layer/forms.h"
#include "platform/widgets/atk/accessibility_atk.h"

namespace fltk_backend {

// The screen's resolution in dots per inch: Xft.dpi, else 96.
int ScreenDpi();

// A length given for a 96-dpi screen, in this screen's pixels.
int ScaledToScreen(int pixels_at_96_dpi);

// Reads the resolution again (the desktop changed its settings); true when
// it is not what it was.
bool ReadScreenDpiAgain();

// A window's widgets as built for a resolution: their places, sizes and
// text sizes, to lay the window out again for another one.
class DesignSizes {
public:
    DesignSizes(Fl_Window& window, int dpi);
    void ScaleTo(int dpi) const;

private:
    struct Sizes {
        Fl_Widget* widget;
        int x, y, w, h, label, text, icon;
    };
    void Record(Fl_Widget& widget);
    int dpi_;
    std::vector<Sizes> widgets_;
};

// Calls `rescale` when the screen's resolution changes while `window`
// exists (once the desktop's settings are watched: WatchScreenDpi).
void FollowScreenDpi(Fl_Window& window, std::function<void()> rescale);

// Once the main window has been painted: follows the desktop's Xft/DPI.
void WatchScreenDpi();

// The FLTK font for a component-library font: its name, or fontconfig's
// nearest match where it is not installed.
Fl_Font FontFor(const TFont& font);

// The pixel size of a font whose height is given as the component library
// gives it (negative: without the internal leading).
int PixelSize(const TFont& font);

// The height of a line of text in the font as it is installed.
int TextHeight(const TFont& font);

// The window class that desktops group windows by, the name taskbars show
// and the program's icon.
void SetIdentity(Fl_Window& window);

// The desktop's colour scheme (light, dark, high contrast) from what costs
// nothing to read: GTK_THEME and the XSETTINGS theme name.
void UseDesktopColours();

// Once the main window has been painted: the desktop portal's colour
// scheme, and every later change of it or of the XSETTINGS, repainting
// the windows.
void FollowDesktopColours();

// The program's icon at more sizes: drawing them takes some milliseconds,
// so the main window gets them once it has been painted.
void AddIconSizes(Fl_Window& window);

enum class Frame { Sizeable, Dialog };

// Shows a window with its frame: sizeable with every box, or a fixed dialog
// frame with a title and a close box only.
void ShowWithFrame(Fl_Window& window, Frame frame);

// Shows a modal window in a dialog frame and waits until it is hidden; the
// program's other windows take no input meanwhile, and the focus goes back
// where it was.
void RunModal(Fl_Window& window);

// Gives the focus back to a widget that had it before a modal window, if
// its window is still shown.
void GiveFocusBack(Fl_Widget* widget);

// The error boxes' icon, `size` pixels square; the caller owns it.
Fl_RGB_Image* ErrorIcon(int size);

// The text in lines no wider than `width` in the current font: broken at
// blanks, and inside a word that is wider than a line on its own.
std::vector<std::string> WrapLines(const std::string& text, int width);

// The width of the widest line in the current font.
int WidestLine(const std::vector<std::string>& lines);

// Lines of text drawn as they stand: no "@" symbols and no "&" shortcuts.
// Screen readers hear the text whole (atk/).
class LiteralText : public Fl_Box, public atk_backend::AccessibleText {
public:
    // The text as given, and its lines as drawn.
    LiteralText(int x, int y, int w, int h, std::string text, std::vector<std::string> lines,
                Fl_Font font, int size);
    void draw() override;
    // The text whole, for a screen reader: not broken where it wraps.
    const std::string& Text() const override { return text_; }
    // Its lines again, as drawn at another size.
    void SetLines(std::vector<std::string> lines);

private:
    std::string text_;
    std::vector<std::string> lines_;
};

}  // namespace fltk_backend
