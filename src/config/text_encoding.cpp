#include "config/text_encoding.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";

bool IsHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 to UTF-8. A lone surrogate is kept as its own three-byte sequence
// (as WTF-8 does), so that encoding back gives the same code units.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
    auto unit_at = [&](size_t i) -> uint32_t {
        auto lo = static_cast<uint8_t>(bytes[i + (big_endian ? 1 : 0)]);
        auto hi = static_cast<uint8_t>(bytes[i + (big_endian ? 0 : 1)]);
        return static_cast<uint32_t>(hi << 8 | lo);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = unit_at(i);
        if (IsHighSurrogate(unit) && i + 3 < bytes.size() && IsLowSurrogate(unit_at(i + 2))) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 2) - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

void AppendUnit(std::string& out, uint32_t unit, bool big_endian) {
    char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
}

// The inverse of Utf16ToUtf8 for any text that it produced, plus the ASCII
// that the INI writer adds.
std::string Utf8ToUtf16(std::string_view text, bool big_endian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<uint8_t>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t cp = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            cp = cp << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        i += length;
        if (cp >= 0x10000) {
            AppendUnit(out, 0xD800 + ((cp - 0x10000) >> 10), big_endian);
            AppendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), big_endian);
        } else {
            AppendUnit(out, cp, big_endian);
        }
    }
    return out;
}

}  // namespace

DecodedText DecodeFileText(std::string bytes) {
    std::string_view view = bytes;
    DecodedText decoded;
    if (view.starts_with(kUtf8Bom)) {
        decoded.encoding = FileEncoding::Utf8Bom;
        decoded.text = view.substr(kUtf8Bom.size());
    } else if (view.starts_with(kUtf16LEBom) || view.starts_with(kUtf16BEBom)) {
        bool big_endian = view.starts_with(kUtf16BEBom);
        decoded.encoding = big_endian ? FileEncoding::Utf16BE : FileEncoding::Utf16LE;
        std::string_view units = view.substr(2);
        if (units.size() % 2 != 0) decoded.trailing = units.substr(units.size() - 1);
        decoded.text = Utf16ToUtf8(units, big_endian);
    } else {
        decoded.text = std::move(bytes);
    }
    return decoded;
}

std::string EncodeFileText(DecodedText decoded) {
    switch (decoded.encoding) {
        case FileEncoding::Utf8Bom:
            return std::string(kUtf8Bom) + decoded.text;
        case FileEncoding::Utf16LE:
            return std::string(kUtf16LEBom) + Utf8ToUtf16(decoded.text, false) + decoded.trailing;
        case FileEncoding::Utf16BE:
            return std::string(kUtf16BEBom) + Utf8ToUtf16(decoded.text, true) + decoded.trailing;
        case FileEncoding::Plain:
            break;
    }
    return std::move(decoded.text);
}
