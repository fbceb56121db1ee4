// The program's icon: a monitor with a blue screen, drawn on a grid of
// 32 x 32 cells, and from the same drawing at other sizes.
#include <algorithm>
#include <cmath>

#include "platform/layer/forms.h"

namespace {

struct Rgba {
    unsigned char r, g, b, a;
};

// The colour at a point of the 32 x 32 grid; a cell's middle is at
// (x + 0.5, y + 0.5). Shapes have sharp edges at any size; colours change
// from cell to cell.
Rgba Pixel(double fx, double fy) {
    const int x = static_cast<int>(std::floor(fx)), y = static_cast<int>(std::floor(fy));
    auto inside = [&](int left, int top, int right, int bottom) {
        return x >= left && x <= right && y >= top && y <= bottom;
    };
    // Rounded corners of the bezel.
    auto corner = [&](int cx, int cy) { return std::hypot(fx - cx - 0.5, fy - cy - 0.5) > 2.5; };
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
            Rgba p = Pixel(x + 0.5, y + 0.5);
            icon.Rgba.insert(icon.Rgba.end(), {p.r, p.g, p.b, p.a});
        }
    return icon;
}

}  // namespace

const TIcon& ProgramIcon() {
    static const TIcon icon = Draw();
    return icon;
}

TIcon ProgramIconAt(int size) {
    // Each pixel is the average of 8 x 8 points of the drawing, the colours
    // weighted by their opacity, so that edges are smooth at every size.
    constexpr int kSamples = 8;
    TIcon icon;
    icon.Width = icon.Height = size;
    const double cell = 32.0 / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgba p = Pixel((x + (sx + 0.5) / kSamples) * cell,
                                         (y + (sy + 0.5) / kSamples) * cell);
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                }
            auto channel = [&](double sum) {
                return static_cast<unsigned char>(a > 0 ? std::lround(sum / a) : 0);
            };
            icon.Rgba.insert(icon.Rgba.end(),
                             {channel(r), channel(g), channel(b),
                              static_cast<unsigned char>(std::lround(a / (kSamples * kSamples)))});
        }
    return icon;
}
