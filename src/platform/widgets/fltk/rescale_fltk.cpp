// Windows that follow the screen's resolution while they are open: when
// the desktop's Xft/DPI changes (its XSETTINGS), each open window is laid
// out again from its design size, as it would be at start.
#include <FL/Fl_Browser_.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/widgets/fltk/colour_scheme_fltk.h"
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

struct Follower {
    std::unique_ptr<Fl_Widget_Tracker> window;
    std::function<void()> rescale;
};

std::vector<Follower>& Followers() {
    static std::vector<Follower> followers;
    return followers;
}

void ResolutionMayHaveChanged() {
    if (!ReadScreenDpiAgain()) return;
    auto& followers = Followers();
    // Gone windows first: a rescale may open or close none, but a window
    // deleted since it was registered has nothing to lay out.
    std::erase_if(followers, [](const Follower& f) { return f.window->deleted(); });
    for (const Follower& follower : followers) follower.rescale();
}

}  // namespace

DesignSizes::DesignSizes(Fl_Window& window, int dpi) : dpi_(dpi) {
    Record(window);
}

void DesignSizes::Record(Fl_Widget& widget) {
    Sizes sizes{&widget, widget.x(), widget.y(), widget.w(), widget.h(), widget.labelsize(), 0, 0};
    if (auto* input = dynamic_cast<Fl_Input_*>(&widget)) sizes.text = input->textsize();
    if (auto* browser = dynamic_cast<Fl_Browser_*>(&widget)) sizes.text = browser->textsize();
    if (auto* menu = dynamic_cast<Fl_Menu_*>(&widget)) sizes.text = menu->textsize();
    if (auto* files = dynamic_cast<Fl_File_Browser*>(&widget)) sizes.icon = files->iconsize();
    widgets_.push_back(sizes);
    if (Fl_Group* group = widget.as_group())
        for (int i = 0; i < group->children(); ++i) Record(*group->child(i));
}

void DesignSizes::ScaleTo(int dpi) const {
    const auto scale = [&](int value) { return (value * dpi + dpi_ / 2) / dpi_; };
    // The window keeps its place; widgets are placed within their window.
    for (const Sizes& s : widgets_) {
        Fl_Widget& widget = *s.widget;
        const bool top = widget.as_window() && !widget.parent();
        widget.resize(top ? widget.x() : scale(s.x), top ? widget.y() : scale(s.y), scale(s.w),
                      scale(s.h));
        widget.labelsize(scale(s.label));
        if (auto* input = dynamic_cast<Fl_Input_*>(&widget)) input->textsize(scale(s.text));
        if (auto* browser = dynamic_cast<Fl_Browser_*>(&widget)) browser->textsize(scale(s.text));
        if (auto* menu = dynamic_cast<Fl_Menu_*>(&widget)) menu->textsize(scale(s.text));
        if (auto* files = dynamic_cast<Fl_File_Browser*>(&widget))
            files->iconsize(static_cast<uchar>(std::min(255, scale(s.icon))));
    }
    // Later resizes by the user keep the new proportions.
    for (const Sizes& s : widgets_)
        if (Fl_Group* group = s.widget->as_group()) group->init_sizes();
    if (!widgets_.empty()) widgets_.front().widget->redraw();
}

void FollowScreenDpi(Fl_Window& window, std::function<void()> rescale) {
    Followers().push_back({std::make_unique<Fl_Widget_Tracker>(&window), std::move(rescale)});
}

void WatchScreenDpi() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    WatchXSettings(&ResolutionMayHaveChanged);
}

}  // namespace fltk_backend
