// Writes the program's icon as a Windows icon file (one 32-bit image), for
// the resource MAINICON. Built for and run on the build machine.
//   write_ico OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/layer/forms.h"

namespace {

void Put(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The image as the file holds it: a bitmap header (twice the height: the
// colours, then the transparency mask), blue-green-red-alpha rows from the
// bottom, and the mask's rows padded to 32 bits.
std::vector<unsigned char> Image(const TIcon& icon) {
    const uint32_t w = static_cast<uint32_t>(icon.Width), h = static_cast<uint32_t>(icon.Height);
    const uint32_t mask_row = (w + 31) / 32 * 4;
    std::vector<unsigned char> out;
    Put(out, 40, 4);  // header size
    Put(out, w, 4);
    Put(out, h * 2, 4);
    Put(out, 1, 2);   // planes
    Put(out, 32, 2);  // bits per pixel
    Put(out, 0, 4);   // no compression
    Put(out, w * h * 4 + mask_row * h, 4);
    Put(out, 0, 16);  // resolution and palette: none
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < w; ++x) {
            const unsigned char* p = &icon.Rgba[(y * w + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    for (uint32_t y = h; y-- > 0;) {
        std::vector<unsigned char> row(mask_row, 0);
        for (uint32_t x = 0; x < w; ++x)
            if (icon.Rgba[(y * w + x) * 4 + 3] == 0) row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_ico OUTPUT.ico\n", stderr);
        return 2;
    }
    const TIcon& icon = ProgramIcon();
    const std::vector<unsigned char> image = Image(icon);
    std::vector<unsigned char> file;
    Put(file, 0, 2);  // reserved
    Put(file, 1, 2);  // an icon
    Put(file, 1, 2);  // one image
    file.push_back(static_cast<unsigned char>(icon.Width));
    file.push_back(static_cast<unsigned char>(icon.Height));
    Put(file, 0, 2);  // no palette
    Put(file, 1, 2);  // planes
    Put(file, 32, 2);
    Put(file, static_cast<uint32_t>(image.size()), 4);
    Put(file, 6 + 16, 4);  // the image follows this entry
    file.insert(file.end(), image.begin(), image.end());

    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
