// The screen's resolution, and lengths scaled to it.
#include <FL/x.H>

#include <cmath>
#include <cstdlib>

#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {

int ScreenDpi() {
    if (const char* xft = XGetDefault(fl_display, "Xft", "dpi")) {
        double dpi = std::atof(xft);
        if (dpi >= 24 && dpi <= 960) return static_cast<int>(std::lround(dpi));
    }
    const int screen = DefaultScreen(fl_display);
    const int mm = DisplayHeightMM(fl_display, screen);
    if (mm > 0) {
        double dpi = DisplayHeight(fl_display, screen) * 25.4 / mm;
        if (dpi >= 24 && dpi <= 960) return static_cast<int>(std::lround(dpi));
    }
    return 96;
}

int ScaledToScreen(int pixels_at_96_dpi) {
    return (pixels_at_96_dpi * ScreenDpi() + 48) / 96;
}

}  // namespace fltk_backend
