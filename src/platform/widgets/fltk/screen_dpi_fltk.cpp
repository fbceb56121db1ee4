// The screen's resolution, and lengths scaled to it.
#include <FL/x.H>

#include <cmath>
#include <cstdlib>

#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {

// GTK's rule, so that the window matches the desktop's other programs:
// the Xft.dpi resource when it is set, else 96. The X server's own
// resolution (from its physical size, or -dpi) is not taken: GTK
// programs beside ours ignore it too.
int ScreenDpi() {
    if (const char* xft = XGetDefault(fl_display, "Xft", "dpi")) {
        double dpi = std::atof(xft);
        if (dpi >= 24 && dpi <= 960) return static_cast<int>(std::lround(dpi));
    }
    return 96;
}

int ScaledToScreen(int pixels_at_96_dpi) {
    return (pixels_at_96_dpi * ScreenDpi() + 48) / 96;
}

}  // namespace fltk_backend
