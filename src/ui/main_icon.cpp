// The program's icon: a monitor with a blue screen. The 32 x 32 picture is
// drawn pixel by pixel; other sizes follow the same design with its edges
// put on whole pixels of that size, so that each is sharp.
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

// The design at `size` pixels: the 32-pixel design's edges, scaled and put
// on whole pixels; a bezel as thick on every side, a centred neck and foot.
struct Design {
    explicit Design(int size) : size(size), k(size / 32.0) {
        left = Whole(1);
        right = size - left;
        top = Whole(3);
        bottom = Whole(25);
        const int bezel = std::max(1, Whole(3));
        screen_left = left + bezel;
        screen_right = right - bezel;
        screen_top = top + bezel;
        screen_bottom = bottom - bezel;
        radius = std::max(1.0, 3 * k);
        const int neck_width = 2 * std::max(1, Whole(3));
        neck_left = (size - neck_width) / 2;
        neck_right = neck_left + neck_width;
        const int foot_width = 2 * Whole(8);
        foot_left = (size - foot_width) / 2;
        foot_right = foot_left + foot_width;
        foot_bottom = Whole(30);
        foot_top = foot_bottom - std::max(1, Whole(2));
    }
    int Whole(double design) const { return static_cast<int>(std::lround(design * k)); }

    // The colour at a point (in pixels from the top left corner).
    Rgba At(double x, double y) const {
        if (x >= left && x < right && y >= top && y < bottom) {
            // The corners: outside a quarter circle of `radius`.
            const double cx = std::clamp(x, left + radius, right - radius);
            const double cy = std::clamp(y, top + radius, bottom - radius);
            if (std::hypot(x - cx, y - cy) > radius) return {0, 0, 0, 0};
            if (x < screen_left || x >= screen_right || y < screen_top || y >= screen_bottom)
                return {58, 63, 71, 255};
            // Where the point is in the 32-pixel design's screen (4..27, 6..21).
            const double dx = 4 + (x - screen_left) / (screen_right - screen_left) * 24 - 0.5;
            const double dy = 6 + (y - screen_top) / (screen_bottom - screen_top) * 16 - 0.5;
            double shade = 120 + (21 - dy) * 6;
            const double band = dy - dx / 3;
            if (band >= 9.67 && band < 11.67) shade += 40;
            return {static_cast<unsigned char>(std::lround(30 + (21 - dy) * 2)),
                    static_cast<unsigned char>(std::lround(shade / 2 + 40)),
                    static_cast<unsigned char>(std::lround(std::min(shade + 60, 255.0))), 255};
        }
        if (x >= neck_left && x < neck_right && y >= bottom && y < foot_top)
            return {90, 96, 105, 255};
        if (x >= foot_left && x < foot_right && y >= foot_top && y < foot_bottom)
            return {58, 63, 71, 255};
        return {0, 0, 0, 0};
    }

    int size;
    double k;
    int left, right, top, bottom;
    int screen_left, screen_right, screen_top, screen_bottom;
    double radius;
    int neck_left, neck_right, foot_left, foot_right, foot_top, foot_bottom;
};

// Each pixel the average of 4 x 4 points in it: edges on whole pixels stay
// sharp, the corners and the band are smoothed.
TIcon DrawAt(int size) {
    const Design design(size);
    TIcon icon;
    icon.Width = icon.Height = size;
    icon.Rgba.reserve(static_cast<size_t>(size) * size * 4);
    constexpr int n = 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const Rgba p = design.At(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
                    // Colours weighted by their coverage.
                    sum[0] += p.r * p.a;
                    sum[1] += p.g * p.a;
                    sum[2] += p.b * p.a;
                    sum[3] += p.a;
                }
            const double alpha = sum[3] / (n * n);
            for (int c = 0; c < 3; ++c)
                icon.Rgba.push_back(
                    static_cast<unsigned char>(sum[3] > 0 ? std::lround(sum[c] / sum[3]) : 0));
            icon.Rgba.push_back(static_cast<unsigned char>(std::lround(alpha)));
        }
    return icon;
}

}  // namespace

const TIcon& ProgramIcon() {
    static const TIcon icon = Draw();
    return icon;
}

TIcon ProgramIconAt(int size) {
    return size == 32 ? ProgramIcon() : DrawAt(size);
}
