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

// A box's parts, laid out for the screen's resolution when it is built and
// again when the resolution changes while it is open.
struct Box {
    std::string text;
    bool error = false;
    Fl_Font font = FL_HELVETICA;
    Fl_Window* window = nullptr;
    Fl_Box* picture = nullptr;
    LiteralText* body = nullptr;
    Fl_Button* ok = nullptr;
    std::unique_ptr<Fl_RGB_Image> icon;
};

// Every length from the layout at 96 dpi and the text measured in the font
// at its size on this screen; `centre`: placed in the middle of the
// monitor, else left where it is.
void Arrange(Box& box, bool centre) {
    const TFont font_description;  // the form's font: Tahoma, 11 pixels
    const int size = ScaledToScreen(PixelSize(font_description));
    const int margin = ScaledToScreen(kMargin);
    const int icon_size = ScaledToScreen(kIconSize);
    const int button_w = ScaledToScreen(kButtonWidth);
    const int button_h = ScaledToScreen(kButtonHeight);
    int sx, sy, sw, sh;
    ActiveMonitor(sx, sy, sw, sh);

    // The text wraps at the usual width, or sooner on a narrow screen, so
    // that the box and its title fit the screen.
    const int icon_w = box.error ? icon_size + margin : 0;
    const int frame = ScaledToScreen(16);  // the window manager's borders, about
    const int wrap =
        std::max(1, std::min(ScaledToScreen(kMaxTextWidth), sw - frame - 2 * margin - icon_w));
    fl_font(box.font, size);
    std::vector<std::string> lines = WrapLines(box.text, wrap);
    const int text_w = WidestLine(lines);
    const int text_h = static_cast<int>(lines.size()) * fl_height();

    const int body_h = std::max(text_h, box.error ? icon_size : 0);
    const int w = std::max(margin * 2 + icon_w + text_w,
                           std::min(button_w + margin * 2 + ScaledToScreen(kMinTextWidth), sw));
    const int h = margin + body_h + margin + button_h + margin;

    if (box.picture && box.picture->w() != icon_size) {
        std::unique_ptr<Fl_RGB_Image> icon(ErrorIcon(icon_size));
        box.picture->image(icon.get());
        box.icon = std::move(icon);
    }
    if (box.picture) box.picture->resize(margin, margin, icon_size, icon_size);
    box.body->resize(margin + icon_w, margin + (body_h - text_h) / 2, text_w, text_h);
    box.body->labelsize(size);
    box.body->SetLines(std::move(lines));
    box.ok->resize((w - button_w) / 2, h - margin - button_h, button_w, button_h);
    box.ok->labelsize(size);
    Fl_Window& window = *box.window;
    window.size_range(1, 1);  // free to take the new size
    if (centre)
        window.resize(sx + std::max(0, (sw - w) / 2), sy + std::max(0, (sh - h) / 2), w, h);
    else
        window.size(w, h);
    window.size_range(w, h, w, h);  // a fixed dialog frame
    window.redraw();
}

void RunBox(const std::string& caption, const std::string& text, bool error) {
    Box box;
    box.text = text;
    box.error = error;
    box.font = FontFor(TFont{});
    BoxWindow window(1, 1, caption.c_str(), error);
    window.xclass(Application->Title.c_str());
    window.iconlabel(Application->Title.c_str());
    box.window = &window;
    if (error) {
        box.picture = new ErrorPicture(0, 0, 0, 0);
        box.picture->box(FL_NO_BOX);
    }
    box.body = new LiteralText(0, 0, 1, 1, text, {}, box.font, 1);
    box.ok = new Fl_Button(0, 0, 1, 1, "OK");
    box.ok->labelfont(box.font);
    box.ok->callback(&CloseBox);
    window.end();
    Arrange(box, true);
    // A new resolution while it is open: laid out again, where it stands.
    FollowScreenDpi(window, [&box] { Arrange(box, false); });
    box.ok->take_focus();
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
