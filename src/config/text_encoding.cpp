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

bool IsBomStart(std::string_view bytes) {
    for (std::string_view bom : {kUtf8Bom, kUtf16LEBom, kUtf16BEBom})
        if (bytes.size() < bom.size() && bom.starts_with(bytes)) return true;
    return false;
}

}  // namespace

void TextDecoder::Feed(std::string_view bytes, std::string& out) {
    if (!decided_) {
        held_.append(bytes);
        if (IsBomStart(held_)) return;  // wait for the rest of a possible mark
        decided_ = true;
        std::string start = std::move(held_);
        held_.clear();
        std::string_view view = start;
        if (view.starts_with(kUtf8Bom)) {
            encoding_ = FileEncoding::Utf8Bom;
            view.remove_prefix(kUtf8Bom.size());
        } else if (view.starts_with(kUtf16LEBom) || view.starts_with(kUtf16BEBom)) {
            encoding_ =
                view.starts_with(kUtf16BEBom) ? FileEncoding::Utf16BE : FileEncoding::Utf16LE;
            view.remove_prefix(2);
        }
        Feed(view, out);
        return;
    }
    if (encoding_ == FileEncoding::Utf16LE || encoding_ == FileEncoding::Utf16BE)
        DecodeUnits(bytes, out);
    else
        out.append(bytes);
}

// UTF-16 to UTF-8. A lone surrogate is kept as its own three-byte sequence
// (as WTF-8 does), so that encoding back gives the same code units; an odd
// byte waits in held_ for its partner.
void TextDecoder::DecodeUnits(std::string_view bytes, std::string& out) {
    const bool big_endian = encoding_ == FileEncoding::Utf16BE;
    size_t i = 0;
    auto next_byte = [&]() -> uint32_t {
        if (!held_.empty()) {
            auto byte = static_cast<uint8_t>(held_[0]);
            held_.clear();
            return byte;
        }
        return static_cast<uint8_t>(bytes[i++]);
    };
    while (held_.size() + (bytes.size() - i) >= 2) {
        uint32_t first = next_byte(), second = next_byte();
        uint32_t unit = big_endian ? first << 8 | second : second << 8 | first;
        if (high_surrogate_ && IsLowSurrogate(unit)) {
            AppendUtf8(out, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
            high_surrogate_ = 0;
            continue;
        }
        if (high_surrogate_) AppendUtf8(out, high_surrogate_);
        high_surrogate_ = 0;
        if (IsHighSurrogate(unit))
            high_surrogate_ = unit;
        else
            AppendUtf8(out, unit);
    }
    held_.append(bytes.substr(i));
}

uint64_t TextDecoder::FeedZeros(uint64_t count, std::string& out) {
    for (; count > 0 && (!decided_ || !held_.empty()); --count)
        Feed(std::string_view("\0", 1), out);
    if (encoding_ != FileEncoding::Utf16LE && encoding_ != FileEncoding::Utf16BE) return count;
    if (count == 0) return 0;
    if (high_surrogate_) AppendUtf8(out, high_surrogate_);  // a zero unit is no low surrogate
    high_surrogate_ = 0;
    if (count % 2 != 0) held_.assign(1, '\0');
    return count / 2;
}

void TextDecoder::Finish(std::string& out) {
    if (!decided_) {
        decided_ = true;  // too short for a mark: plain text
        out.append(held_);
        held_.clear();
    }
    if (high_surrogate_) AppendUtf8(out, high_surrogate_);
    high_surrogate_ = 0;
}

DecodedText DecodeFileText(std::string bytes) {
    DecodedText decoded;
    std::string_view view = bytes;
    if (!view.starts_with(kUtf16LEBom) && !view.starts_with(kUtf16BEBom)) {
        // 8-bit text needs no decoding: only a UTF-8 mark comes off.
        if (view.starts_with(kUtf8Bom)) {
            decoded.encoding = FileEncoding::Utf8Bom;
            bytes.erase(0, kUtf8Bom.size());
        }
        decoded.text = std::move(bytes);
        return decoded;
    }
    TextDecoder decoder;
    decoded.text.reserve(bytes.size() / 2 * 3);
    decoder.Feed(bytes, decoded.text);
    decoder.Finish(decoded.text);
    decoded.encoding = decoder.encoding();
    decoded.trailing = decoder.trailing();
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
