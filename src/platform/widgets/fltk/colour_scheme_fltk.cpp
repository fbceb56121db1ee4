// The desktop's colour scheme: light, dark or high contrast. Before the
// first paint only what costs nothing is read: GTK_THEME, and the theme
// name that the desktop's XSETTINGS manager gives (a property on a window
// of the X server). Once the window has been painted, the desktop portal's
// appearance settings are asked for over D-Bus, and both they and the
// XSETTINGS are followed while the program runs: a change repaints every
// window.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/widgets/fltk/colour_scheme_fltk.h"
#include "platform/widgets/fltk/fltk_backend.h"
#include "platform/widgets/portal/appearance_portal.h"

namespace fltk_backend {
namespace {

// A GTK theme's name as a look: "Adwaita:dark" and "Adwaita-dark" are dark,
// "HighContrast" is high contrast, "HighContrastInverse" both.
std::optional<Look> LookOfTheme(const std::string& name) {
    if (name.empty()) return std::nullopt;
    Look look;
    look.high_contrast = name.starts_with("HighContrast");
    look.dark = name == "HighContrastInverse" || name.ends_with(":dark") ||
                name.ends_with("-dark") || name.ends_with("-Dark");
    return look;
}

// GTK_THEME, else XSETTINGS.
std::optional<Look>& ThemeLook() {
    static std::optional<Look> theme;
    return theme;
}

portal::AppearanceClient& ThePortal() {
    static portal::AppearanceClient portal;
    return portal;
}

// What each source says; the portal's word wins where it has one.
Look Current() {
    const portal::Appearance& portal = ThePortal().appearance();
    Look look = ThemeLook().value_or(Look{});
    if (portal.color_scheme == 1u) look.dark = true;
    if (portal.color_scheme == 2u) look.dark = false;
    if (portal.contrast) look.high_contrast = *portal.contrast == 1;
    return look;
}

void ThemeFromX() {
    const char* gtk_theme = std::getenv("GTK_THEME");
    if (gtk_theme && *gtk_theme)
        ThemeLook() = LookOfTheme(gtk_theme);
    else
        ThemeLook() = LookOfTheme(XSettingsThemeName().value_or(""));
}

void Repaint() {
    PaintLook(Current());
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        window->redraw();
}

void ProcessBus(int fd, void*) {
    if (!ThePortal().Process()) Fl::remove_fd(fd);  // the bus went away: nothing more will come
}

void ConnectPortal() {
    if (!ThePortal().Connect(&Repaint)) return;
    const int fd = ThePortal().Fd();
    Fl::add_fd(fd, FL_READ, &ProcessBus, nullptr);
    ProcessBus(fd, nullptr);
}

}  // namespace

Look CurrentLook() {
    return Current();
}

void UseDesktopColours() {
    ThemeFromX();
    PaintLook(Current());
}

void FollowDesktopColours() {
    static bool following = false;
    if (following) return;
    following = true;
    WatchXSettings([] {
        ThemeFromX();
        Repaint();
    });
    ConnectPortal();
}

}  // namespace fltk_backend
