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

// Calls `changed` from the event loop when the XSETTINGS change, or a new
// manager takes over.
void WatchXSettings(std::function<void()> changed);

// Sets FLTK's colours and boxes for the look; light is the colours that the
// X resources (or FLTK) gave before the first call.
void PaintLook(const Look& look);

}  // namespace fltk_backend
