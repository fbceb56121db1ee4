// What the colour scheme's files share: the look decided from the desktop's
// settings (colour_scheme_fltk.cpp), the XSETTINGS manager's theme on the X
// server (xsettings_fltk.cpp) and the colours painted (colour_palette_fltk.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace fltk_backend {

struct Look {
    bool dark = false;
    bool high_contrast = false;
};

// The theme name that the desktop's XSETTINGS manager gives, if there is a
// manager on this screen and its settings name one.
std::optional<std::string> XSettingsThemeName();

// The resolution that the XSETTINGS manager gives (Xft/DPI), in dots per
// inch, if it gives one.
std::optional<double> XSettingsDpi();

// Calls `changed` from the event loop when the XSETTINGS change, or a new
// manager takes over; each caller's function is called.
void WatchXSettings(std::function<void()> changed);

// The look in force: what the desktop's settings said last.
Look CurrentLook();

// Sets FLTK's colours and boxes for the look; light is the colours that the
// X resources (or FLTK) gave before the first call.
void PaintLook(const Look& look);

}  // namespace fltk_backend
