// The error boxes' icon: the icon theme's "dialog-error" where the desktop
// has one, else a smooth picture of our own.
#include <FL/Fl_RGB_Image.H>
#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

namespace fs = std::filesystem;

// The folders that hold icon themes, in the order of preference.
std::vector<fs::path> IconFolders() {
    std::vector<fs::path> folders;
    const char* home = std::getenv("HOME");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset; with neither of the two, the user has no
    // folder in the list.
    if (data_home && *data_home)
        folders.emplace_back(fs::path(data_home) / "icons");
    else if (home && *home)
        folders.emplace_back(fs::path(home) / ".local/share/icons");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    // Empty entries are skipped: "/a::/b" gives /a/icons at start 0, nothing at 3 and /b/icons at
    // 4, then start becomes 7, past the size of 6, and the loop ends.
    for (size_t start = 0; start <= list.size();) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        if (colon > start)
            folders.emplace_back(fs::path(list.substr(start, colon - start)) / "icons");
        start = colon + 1;
    }
    return folders;
}

// The PNG file of the theme's icon closest to `size` and not smaller where
// the theme has one; empty when no theme has the icon.
fs::path ThemeIconFile(int size) {
    static const char* const kThemes[] = {"Adwaita", "gnome", "hicolor"};
    static const char* const kContexts[] = {"status", "legacy"};
    // The folder outranks the theme: an icon in the user's own hicolor is taken before one in the
    // system's Adwaita.
    for (const fs::path& folder : IconFolders()) {
        for (const char* theme : kThemes) {
            fs::path best;
            int best_size = 0;
            std::error_code error;
            // With the error code passed, a theme folder that cannot be opened gives an empty
            // range instead of an exception.
            for (const auto& entry : fs::directory_iterator(folder / theme, error)) {
                // Only names of the exact form NxN pass: "scalable" gives 0, and "48x48@2" gives
                // 48 but differs from "48x48".
                const int n = std::atoi(entry.path().filename().c_str());
                if (n <= 0 ||
                    entry.path().filename() != std::to_string(n) + "x" + std::to_string(n))
                    continue;
                // The folders come in no set order, so each is weighed against the best so far.
                // For size 48 and the order 32, 64, 48, 256: 32 is taken as the first, 64 because
                // 32 is too small, 48 as the closer fit, and 256 is refused.
                const bool better = best_size == 0 ||
                                    (best_size < size ? n > best_size : n >= size && n < best_size);
                if (!better) continue;
                for (const char* context : kContexts) {
                    const fs::path file = entry.path() / context / "dialog-error.png";
                    if (fs::is_regular_file(file, error)) {
                        best = file;
                        // Set only once the file is found, so that a size folder without the icon
                        // does not displace a smaller one that has it.
                        best_size = n;
                        break;
                    }
                }
            }
            if (!best.empty()) return best;
        }
    }
    return {};
}

Fl_RGB_Image* ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return nullptr;
    // Set between the two read calls, it has libpng convert whatever the file holds to four bytes
    // a pixel, the depth given to the image below.
    image.format = PNG_FORMAT_RGBA;
    // Checked before the allocation, which this keeps to 4 MiB at most.
    if (image.width == 0 || image.width > 1024 || image.height == 0 || image.height > 1024) {
        png_image_free(&image);
        return nullptr;
    }
    auto* pixels = new unsigned char[PNG_IMAGE_SIZE(image)];
    if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr)) {
        png_image_free(&image);
        delete[] pixels;
        return nullptr;
    }
    auto* result =
        new Fl_RGB_Image(pixels, static_cast<int>(image.width), static_cast<int>(image.height), 4);
    result->alloc_array = 1;  // the image frees the pixels
    return result;
}

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    // How far along a-b the point's projection falls, 0 at a and 1 at b; clamping it rounds the
    // segment's ends. The two ends must differ, or this divides by zero.
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// A red disc with a white cross, each pixel's colour and cover from 4 x 4
// samples, so that the edges are smooth at any size.
Fl_RGB_Image* DrawOwnIcon(int size) {
    // The half pixel taken off the radius keeps the disc's edge inside the picture. Size 48 gives
    // c 24, r 23.5, arm 9.87 and half 3.48, so the cross's strokes are about 7 pixels wide.
    const double c = size / 2.0, r = size / 2.0 - 0.5, arm = r * 0.42, half = size * 0.06 + 0.6;
    auto* pixels = new unsigned char[static_cast<size_t>(size) * size * 4];
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double red = 0, green = 0, blue = 0, cover = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel each way.
                    const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    if (std::hypot(px - c, py - c) > r) continue;
                    const bool cross =
                        SegmentDistance(px, py, c - arm, c - arm, c + arm, c + arm) <= half ||
                        SegmentDistance(px, py, c + arm, c - arm, c - arm, c + arm) <= half;
                    red += cross ? 255 : 204;
                    green += cross ? 255 : 36;
                    blue += cross ? 255 : 29;
                    cover += 1;
                }
            }
            unsigned char* pixel = pixels + (static_cast<size_t>(y) * size + x) * 4;
            // Divided by the covered samples, not by 16, so an edge pixel keeps its full colour
            // and only its alpha falls: 8 red samples give 204, 36, 29 with alpha 128.
            pixel[0] = static_cast<unsigned char>(cover ? red / cover : 0);
            pixel[1] = static_cast<unsigned char>(cover ? green / cover : 0);
            pixel[2] = static_cast<unsigned char>(cover ? blue / cover : 0);
            pixel[3] = static_cast<unsigned char>(std::lround(cover * 255 / 16));
        }
    }
    auto* image = new Fl_RGB_Image(pixels, size, size, 4);
    image->alloc_array = 1;
    return image;
}

}  // namespace

// Each path returns a new image, which the caller owns. A theme file that cannot be read falls
// through to the drawn icon.
Fl_RGB_Image* ErrorIcon(int size) {
    if (const fs::path file = ThemeIconFile(size); !file.empty()) {
        if (Fl_RGB_Image* image = ReadPng(file)) {
            if (image->w() == size && image->h() == size) return image;
            // This setting is FLTK's global one and stays in force for later copies of other
            // images.
            Fl_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
            // The copy has pixels of its own, so the image read from the file can be deleted.
            auto* scaled = static_cast<Fl_RGB_Image*>(image->copy(size, size));
            delete image;
            return scaled;
        }
    }
    return DrawOwnIcon(size);
}

}  // namespace fltk_backend
