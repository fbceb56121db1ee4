// Writes the program's icon for desktops to show beside its menu entry, as
// an icon theme holds it: a PNG for each size the program draws, and the
// design as a scalable SVG.   write_icon_theme FOLDER
//   FOLDER/NxN/apps/displaymode.png, FOLDER/scalable/apps/displaymode.svg
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/layer/forms.h"

namespace {

const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The 32-pixel design in 32 units: bezel, screen with its gradient and
// lighter band, neck and foot.
const char kSvg[] = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <linearGradient id="screen" x1="0" y1="6" x2="0" y2="22" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#3c91ff"/>
      <stop offset="0.16" stop-color="#378aff"/>
      <stop offset="1" stop-color="#1c61ae"/>
    </linearGradient>
    <clipPath id="inside">
      <rect x="4" y="6" width="24" height="16"/>
    </clipPath>
  </defs>
  <rect x="1" y="3" width="30" height="22" rx="3" fill="#3a3f47"/>
  <rect x="4" y="6" width="24" height="16" fill="url(#screen)"/>
  <polygon points="4,11 28,19 28,21 4,13" fill="#2a90ff" fill-opacity="0.7" clip-path="url(#inside)"/>
  <rect x="13" y="25" width="6" height="3" fill="#5a6069"/>
  <rect x="8" y="28" width="16" height="2" fill="#3a3f47"/>
</svg>
)svg";

bool WritePng(const std::filesystem::path& path, const TIcon& icon) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.Width);
    image.height = static_cast<png_uint_32>(icon.Height);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, icon.Rgba.data(), 0, nullptr)) return true;
    std::fprintf(stderr, "write_icon_theme: %s: %s\n", path.c_str(), image.message);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_icon_theme FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (int size : kSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path apps = folder / name / "apps";
        std::filesystem::create_directories(apps);
        if (!WritePng(apps / "displaymode.png", ProgramIconAt(size))) return 1;
    }
    const std::filesystem::path scalable = folder / "scalable" / "apps";
    std::filesystem::create_directories(scalable);
    std::ofstream svg(scalable / "displaymode.svg", std::ios::binary);
    svg << kSvg;
    svg.close();
    if (!svg) {
        std::fputs("write_icon_theme: cannot write the SVG icon\n", stderr);
        return 1;
    }
    return 0;
}
