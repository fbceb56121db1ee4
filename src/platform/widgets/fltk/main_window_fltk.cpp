// The main form as an FLTK window: its buttons, the keyboard as the
// component library has it, and the message loop.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <memory>
#include <vector>

#include "platform/layer/widgets.h"
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

// A push button: a click, or Enter or Space while it has the focus, runs
// the component's OnClick through the default display of exceptions.
class FormButton : public Fl_Button {
public:
    FormButton(TButton& button, Fl_Font font, int size)
        : Fl_Button(button.Left, button.Top, button.Width, button.Height), button_(button) {
        copy_label(button.Caption.c_str());
        clear_flag(SHORTCUT_LABEL);  // an "&" in a caption is shown, not a shortcut
        labelfont(font);
        labelsize(size);
        callback(&Clicked, this);
    }

    // Takes the component's place and size, and the font size given.
    void Place(int size) {
        resize(button_.Left, button_.Top, button_.Width, button_.Height);
        labelsize(size);
    }

    int handle(int event) override {
        if (event == FL_KEYBOARD && Fl::focus() == this) {
            const int key = Fl::event_key();
            if (key == FL_Enter || key == FL_KP_Enter || key == ' ') {
                do_callback();
                return 1;
            }
        }
        return Fl_Button::handle(event);
    }

private:
    static void Clicked(Fl_Widget*, void* self) {
        DispatchClick(static_cast<FormButton*>(self)->button_);
    }

    TButton& button_;
};

// The window: Tab, Shift+Tab and the arrow keys cycle through the buttons,
// and Esc does not close it.
class FormWindow : public Fl_Double_Window {
public:
    FormWindow(int w, int h, const char* caption) : Fl_Double_Window(w, h, caption) {
        callback(&CloseRequested);
    }
    ~FormWindow() override { Fl::remove_timeout(&Painted, this); }

    std::vector<FormButton*> buttons;
    Fl_Box* corner = nullptr;

    // The window's size, the buttons' places and font as the form has them.
    // A resizable corner past every button: the buttons keep their place
    // and size, and the window may be made smaller than they are.
    void Layout(const TForm& form) {
        size(form.ClientWidth, form.ClientHeight);
        for (FormButton* button : buttons) button->Place(PixelSize(form.Font));
        corner->resize(form.ClientWidth - 1, form.ClientHeight - 1, 1, 1);
        init_sizes();
        redraw();
    }

    // What can wait (the larger icons, the desktop's colour settings,
    // accessibility) starts once the window has been painted on the screen
    // (after its first exposure), from the loop's next pass.
    void flush() override {
        const bool exposed = damage() & FL_DAMAGE_EXPOSE;
        Fl_Double_Window::flush();
        if (exposed && !painted_) {
            painted_ = true;
            Fl::add_timeout(0.0, &Painted, this);
        }
    }

    int handle(int event) override {
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
            !(Fl::event_state() & (FL_CTRL | FL_ALT))) {
            const int key = Fl::event_key();
            int step = 0;
            if (key == FL_Tab) step = Fl::event_shift() ? -1 : 1;
            if (key == FL_Down || key == FL_Right) step = 1;
            if (key == FL_Up || key == FL_Left) step = -1;
            if (step != 0 && MoveFocus(step)) return 1;
        }
        return Fl_Double_Window::handle(event);
    }

private:
    // What can wait until the window has been painted once.
    static void Painted(void* self) {
        AddIconSizes(*static_cast<FormWindow*>(self));
        FollowDesktopColours();
        WatchScreenDpi();
        atk_backend::StartAccessibility();
    }

    bool painted_ = false;

    bool MoveFocus(int step) {
        const int count = static_cast<int>(buttons.size());
        if (count == 0) return false;
        int current = -1;
        for (int i = 0; i < count; ++i)
            if (Fl::focus() == buttons[i]) current = i;
        int next = current < 0 ? 0 : ((current + step) % count + count) % count;
        buttons[next]->take_focus();
        return true;
    }

    static void CloseRequested(Fl_Widget* window, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        window->hide();
    }
};

// The form's sizes as designed, to scale it again from them when the
// screen's resolution changes.
struct FormDesign {
    int client_width, client_height, font_height, pixels_per_inch;
    struct Place {
        TButton* button;
        int left, top, width, height;
    };
    std::vector<Place> buttons;

    explicit FormDesign(TForm& form)
        : client_width(form.ClientWidth),
          client_height(form.ClientHeight),
          font_height(form.Font.Height),
          pixels_per_inch(form.PixelsPerInch) {
        for (TButton* button : form.Buttons())
            buttons.push_back({button, button->Left, button->Top, button->Width, button->Height});
    }
    void Restore(TForm& form) const {
        form.ClientWidth = client_width;
        form.ClientHeight = client_height;
        form.Font.Height = font_height;
        form.PixelsPerInch = pixels_per_inch;
        for (const Place& p : buttons) {
            p.button->Left = p.left;
            p.button->Top = p.top;
            p.button->Width = p.width;
            p.button->Height = p.height;
        }
    }
};

}  // namespace
}  // namespace fltk_backend

namespace widgets {

void RunMainWindow(TForm& form, const std::function<void()>& shown) {
    using namespace fltk_backend;
    const TFont design_font = form.Font;
    const FormDesign design(form);
    if (form.Scaled) form.ScaleBy(ScreenDpi(), 96);

    // No position of ours: the window manager places it.
    auto window =
        std::make_unique<FormWindow>(form.ClientWidth, form.ClientHeight, form.Caption.c_str());
    window->color(FL_BACKGROUND_COLOR);
    const Fl_Font font = FontFor(form.Font);
    for (TButton* button : form.Buttons())
        window->buttons.push_back(new FormButton(*button, font, PixelSize(form.Font)));
    window->corner = new Fl_Box(0, 0, 1, 1);
    window->resizable(window->corner);
    window->size_range(1, 1);
    window->end();
    window->Layout(form);
    SetIdentity(*window);
    ShowWithFrame(*window, Frame::Sizeable);

    // Scaled to the font as installed too: a font taller than the design's
    // (a stand-in for a missing one) gets buttons and a window as much
    // larger. Loading the font takes longer than showing the window, so it
    // is measured once the window is up, before its first paint.
    int text_height = form.TextHeight;
    if (form.Scaled) {
        text_height = TextHeight(design_font);
        if (text_height > 0 && text_height != form.TextHeight) {
            form.ScaleBy(text_height, form.TextHeight);
            window->Layout(form);
        }
    }
    // A new resolution while it runs: scaled again from the design, the
    // same two steps.
    if (form.Scaled)
        FollowScreenDpi(*window, [&form, &design, &window, text_height] {
            design.Restore(form);
            form.ScaleBy(ScreenDpi(), 96);
            if (text_height > 0) form.ScaleBy(text_height, form.TextHeight);
            window->Layout(form);
        });
    shown();
    while (window->shown()) Fl::wait();
}

}  // namespace widgets
