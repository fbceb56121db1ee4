// The program's icon: a monitor with a blue screen, drawn at 32 x 32.
#include <algorithm>
#include <cmath>

#include "platform/layer/forms.h"

namespace {

struct Rgba {
    unsigned char r, g, b, a;
};

Rgba Pixel(int x, int y) {
    auto inside = [&](int left, int top, int right, int bottom) {
        return x >= left && x <= right && y >= top && y <= bottom;
    };
    // Rounded corners of the bezel.
    auto corner = [&](int cx, int cy) { return std::hypot(x - cx, y - cy) > 2.5; };
    if (inside(1, 3, 30, 24)) {
        if ((x < 3 && y < 5 && corner(3, 5)) || (x > 28 && y < 5 && corner(28, 5)) ||
            (x < 3 && y > 22 && corner(3, 22)) || (x > 28 && y > 22 && corner(28, 22)))
            return {0, 0, 0, 0};
        if (!inside(4, 6, 27, 21)) return {58, 63, 71, 255};  // bezel
        // The screen: a blue gradient with a lighter band across it.
        int shade = 120 + (21 - y) * 6;
        if (y - x / 3 == 10 || y - x / 3 == 11) shade += 40;
        return {static_cast<unsigned char>(30 + (21 - y) * 2),
                static_cast<unsigned char>(shade / 2 + 40),
                static_cast<unsigned char>(std::min(shade + 60, 255)), 255};
    }
    if (inside(13, 25, 18, 27)) return {90, 96, 105, 255};  // neck
    if (inside(8, 28, 23, 29)) return {58, 63, 71, 255};    // foot
    return {0, 0, 0, 0};
}

TIcon Draw() {
    TIcon icon;
    icon.Width = icon.Height = 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            Rgba p = Pixel(x, y);
            icon.Rgba.insert(icon.Rgba.end(), {p.r, p.g, p.b, p.a});
        }
    return icon;
}

}  // namespace

const TIcon& ProgramIcon() {
    static const TIcon icon = Draw();
    return icon;
}
