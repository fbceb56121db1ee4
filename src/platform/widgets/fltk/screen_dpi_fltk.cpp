// The screen's resolution, and lengths scaled to it.
#include <FL/x.H>

#include <cmath>
#include <cstdlib>

#include "platform/widgets/fltk/colour_scheme_fltk.h"
#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

bool Plausible(double dpi) {
    return dpi >= 24 && dpi <= 960;
}

// GTK's rule, so that the window matches the desktop's other programs:
// the XSETTINGS manager's Xft/DPI when it gives one, else the Xft.dpi
// resource when it is set, else 96. The X server's own resolution (from
// its physical size, or -dpi) is not taken: GTK programs beside ours
// ignore it too.
int ReadDpi() {
    if (const std::optional<double> dpi = XSettingsDpi(); dpi && Plausible(*dpi))
        return static_cast<int>(std::lround(*dpi));
    if (const char* xft = XGetDefault(fl_display, "Xft", "dpi")) {
        double dpi = std::atof(xft);
        if (Plausible(dpi)) return static_cast<int>(std::lround(dpi));
    }
    return 96;
}

// Read once, and again when the XSETTINGS change: lengths are scaled many
// times while a window is built.
int& KnownDpi() {
    static int dpi = 0;
    return dpi;
}

}  // namespace

int ScreenDpi() {
    int& dpi = KnownDpi();
    if (dpi == 0) dpi = ReadDpi();
    return dpi;
}

int ScaledToScreen(int pixels_at_96_dpi) {
    return (pixels_at_96_dpi * ScreenDpi() + 48) / 96;
}

bool ReadScreenDpiAgain() {
    const int before = ScreenDpi();
    KnownDpi() = ReadDpi();
    return KnownDpi() != before;
}

}  // namespace fltk_backend
