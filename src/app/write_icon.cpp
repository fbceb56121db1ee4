// Writes the program's icon as a PNG file, for desktops to show beside the
// program's menu entry.   write_icon OUTPUT.png
#include <png.h>

#include <cstdio>

#include "platform/layer/forms.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_icon OUTPUT.png\n", stderr);
        return 2;
    }
    const TIcon& icon = ProgramIcon();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.Width);
    image.height = static_cast<png_uint_32>(icon.Height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[1], 0, icon.Rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "write_icon: %s\n", image.message);
        return 1;
    }
    return 0;
}
