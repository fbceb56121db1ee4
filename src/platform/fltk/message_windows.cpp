// The message window and the error boxes: modal, one "OK" button that
// answers Enter and Esc, centred on the monitor of the active window.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

#include "platform/fltk/fltk_backend.h"
#include "platform/layer/sysutils.h"
#include "platform/layer/widgets.h"

namespace fltk_backend {
namespace {

constexpr int kMargin = 14;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMaxTextWidth = 460;

// A red disc with a white cross, for the error boxes.
class ErrorIcon : public Fl_Widget {
public:
    ErrorIcon(int x, int y) : Fl_Widget(x, y, kIconSize, kIconSize) {}
    void draw() override {
        fl_color(fl_rgb_color(204, 36, 29));
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_WHITE);
        fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
        const int a = 10, b = w() - 11;
        fl_line(x() + a, y() + a, x() + b, y() + b);
        fl_line(x() + b, y() + a, x() + a, y() + b);
        fl_line_style(0);
    }
};

// Enter closes the box as its "OK" button would; Esc and the close box
// close it through the window's own callback.
class BoxWindow : public Fl_Double_Window {
public:
    BoxWindow(int w, int h, const char* caption) : Fl_Double_Window(w, h, caption) {}
    int handle(int event) override {
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
            (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            hide();
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }
};

void CloseBox(Fl_Widget* button, void*) {
    button->window()->hide();
}

void RunBox(const std::string& caption, const std::string& text, bool error) {
    const TFont font_description;  // the form's font: Tahoma, 11 pixels
    const Fl_Font font = FontFor(font_description);
    const int size = PixelSize(font_description) * ScreenDpi() / 96;

    fl_font(font, size);
    int text_w = 0, text_h = 0;
    fl_measure(text.c_str(), text_w, text_h, 0);
    if (text_w > kMaxTextWidth) {
        text_w = kMaxTextWidth;
        text_h = 0;
        fl_measure(text.c_str(), text_w, text_h, 0);
    }
    const int icon_w = error ? kIconSize + kMargin : 0;
    const int body_h = std::max(text_h, error ? kIconSize : 0);
    const int w = std::max(kMargin * 2 + icon_w + text_w, kButtonWidth + kMargin * 2 + 100);
    const int h = kMargin + body_h + kMargin + kButtonHeight + kMargin;

    BoxWindow window(w, h, caption.c_str());
    window.xclass(Application->Title.c_str());
    if (error) new ErrorIcon(kMargin, kMargin);
    const int text_y = kMargin + (body_h - text_h) / 2;
    new LiteralText(kMargin + icon_w, text_y, text_w, text_h, text, font, size);
    auto* ok = new Fl_Button((w - kButtonWidth) / 2, h - kMargin - kButtonHeight, kButtonWidth,
                             kButtonHeight, "OK");
    ok->labelfont(font);
    ok->labelsize(size);
    ok->callback(&CloseBox);
    window.end();
    window.size_range(w, h, w, h);  // a fixed dialog frame

    // Centred on the monitor that shows the active window.
    Fl_Window* active = Fl::first_window();
    int sx, sy, sw, sh;
    if (active)
        Fl::screen_xywh(sx, sy, sw, sh, active->x() + active->w() / 2,
                        active->y() + active->h() / 2);
    else
        Fl::screen_xywh(sx, sy, sw, sh, 0);
    window.position(sx + (sw - w) / 2, sy + (sh - h) / 2);
    ok->take_focus();
    RunModal(window);
}

}  // namespace
}  // namespace fltk_backend

namespace widgets {

void ShowMessageWindow(const std::string& caption, const std::string& text) {
    fltk_backend::RunBox(caption, text, false);
}

void ShowErrorBox(const std::string& caption, const std::string& text, bool /*owned*/) {
    // At start-up there may be no display yet; without one this raises, and
    // the caller writes the message to standard error instead.
    Open();
    fltk_backend::RunBox(caption, text, true);
}

}  // namespace widgets
