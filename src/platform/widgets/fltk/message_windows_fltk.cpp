// The message window and the error boxes: modal, one "OK" button that
// answers Enter and Esc, centred on the monitor of the active window.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/layer/sysutils.h"
#include "platform/layer/widgets.h"
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

// The layout at 96 dots per inch; every length is scaled to the screen.
constexpr int kMargin = 14;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMaxTextWidth = 460;
constexpr int kMinTextWidth = 100;

// Enter closes the box as its "OK" button would; Esc and the close box
// close it through the window's own callback. A screen reader hears an
// error box as an error and the message window as information.
class BoxWindow : public Fl_Double_Window, public atk_backend::AccessibleMessage {
public:
    BoxWindow(int w, int h, const char* caption, bool error)
        : Fl_Double_Window(w, h, caption), error_(error) {}
    const char* MessageKind() const override { return error_ ? "Error" : "Information"; }
    int handle(int event) override {
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
            (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            hide();
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }

private:
    bool error_;
};

// The error icon, which a screen reader names.
class ErrorPicture : public Fl_Box, public atk_backend::AccessibleImage {
public:
    ErrorPicture(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    const char* ImageDescription() const override { return "Error"; }
};

void CloseBox(Fl_Widget* button, void*) {
    button->window()->hide();
}

// The work area of the monitor that shows the active window.
void ActiveMonitor(int& x, int& y, int& w, int& h) {
    if (Fl_Window* active = Fl::first_window())
        Fl::screen_work_area(x, y, w, h, active->x() + active->w() / 2,
                             active->y() + active->h() / 2);
    else
        Fl::screen_work_area(x, y, w, h, 0);
}

void RunBox(const std::string& caption, const std::string& text, bool error) {
    const TFont font_description;  // the form's font: Tahoma, 11 pixels
    const Fl_Font font = FontFor(font_description);
    const int size = ScaledToScreen(PixelSize(font_description));
    const int margin = ScaledToScreen(kMargin);
    const int icon_size = ScaledToScreen(kIconSize);
    const int button_w = ScaledToScreen(kButtonWidth);
    const int button_h = ScaledToScreen(kButtonHeight);
    int sx, sy, sw, sh;
    ActiveMonitor(sx, sy, sw, sh);

    // The text wraps at the usual width, or sooner on a narrow screen, so
    // that the box and its title fit the screen.
    const int icon_w = error ? icon_size + margin : 0;
    const int frame = ScaledToScreen(16);  // the window manager's borders, about
    const int wrap =
        std::max(1, std::min(ScaledToScreen(kMaxTextWidth), sw - frame - 2 * margin - icon_w));
    fl_font(font, size);
    std::vector<std::string> lines = WrapLines(text, wrap);
    const int text_w = WidestLine(lines);
    const int text_h = static_cast<int>(lines.size()) * fl_height();

    const int body_h = std::max(text_h, error ? icon_size : 0);
    const int w = std::max(margin * 2 + icon_w + text_w,
                           std::min(button_w + margin * 2 + ScaledToScreen(kMinTextWidth), sw));
    const int h = margin + body_h + margin + button_h + margin;

    BoxWindow window(w, h, caption.c_str(), error);
    window.xclass(Application->Title.c_str());
    window.iconlabel(Application->Title.c_str());
    std::unique_ptr<Fl_RGB_Image> icon;
    if (error) {
        icon.reset(ErrorIcon(icon_size));
        auto* picture = new ErrorPicture(margin, margin, icon_size, icon_size);
        picture->box(FL_NO_BOX);
        picture->image(icon.get());
    }
    const int text_y = margin + (body_h - text_h) / 2;
    new LiteralText(margin + icon_w, text_y, text_w, text_h, text, std::move(lines), font, size);
    auto* ok = new Fl_Button((w - button_w) / 2, h - margin - button_h, button_w, button_h, "OK");
    ok->labelfont(font);
    ok->labelsize(size);
    ok->callback(&CloseBox);
    window.end();
    window.size_range(w, h, w, h);  // a fixed dialog frame

    window.position(sx + std::max(0, (sw - w) / 2), sy + std::max(0, (sh - h) / 2));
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
