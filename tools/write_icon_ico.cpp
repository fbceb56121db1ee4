// Writes the program's icon as a Windows icon file, for the resource
// MAINICON: 32-bit images at 16, 20, 24, 32, 40, 48 and 64 pixels (the
// small and large icons at 100, 125, 150 and 200 % scaling), and 256 pixels
// as a PNG image (as Windows keeps its large icons). Built for and run on the
// build machine.
//   write_icon_ico OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <vector>

#include <zlib.h>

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

void PutBigEndian(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PngChunk(std::vector<unsigned char>& out, const char* type,
              const std::vector<unsigned char>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, out.data() + start, out.size() - start)));
}

// The image as a PNG file: 8-bit red, green, blue and alpha, unfiltered rows.
std::vector<unsigned char> Png(const TIcon& icon) {
    const uint32_t w = static_cast<uint32_t>(icon.Width), h = static_cast<uint32_t>(icon.Height);
    std::vector<unsigned char> raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), icon.Rgba.begin() + y * w * 4, icon.Rgba.begin() + (y + 1) * w * 4);
    }
    uLongf packed_size = compressBound(raw.size());
    std::vector<unsigned char> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), raw.size(), 9) != Z_OK) return {};
    packed.resize(packed_size);
    std::vector<unsigned char> header;
    PutBigEndian(header, w);
    PutBigEndian(header, h);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    PngChunk(out, "IHDR", header);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_icon_ico OUTPUT.ico\n", stderr);
        return 2;
    }
    // The designed 32-pixel picture as it is; the other sizes drawn anew.
    std::vector<TIcon> icons;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
        icons.push_back(size == 32 ? ProgramIcon() : ProgramIconAt(size));
    std::vector<std::vector<unsigned char>> images;
    for (const TIcon& icon : icons) images.push_back(icon.Width >= 256 ? Png(icon) : Image(icon));
    std::vector<unsigned char> file;
    Put(file, 0, 2);  // reserved
    Put(file, 1, 2);  // an icon
    Put(file, static_cast<uint32_t>(icons.size()), 2);
    uint32_t offset = static_cast<uint32_t>(6 + 16 * icons.size());  // images follow the entries
    for (size_t i = 0; i < icons.size(); ++i) {
        if (images[i].empty()) return 1;
        file.push_back(static_cast<unsigned char>(icons[i].Width & 0xff));  // 256 is written 0
        file.push_back(static_cast<unsigned char>(icons[i].Height & 0xff));
        Put(file, 0, 2);  // no palette
        Put(file, 1, 2);  // planes
        Put(file, 32, 2);
        Put(file, static_cast<uint32_t>(images[i].size()), 4);
        Put(file, offset, 4);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
