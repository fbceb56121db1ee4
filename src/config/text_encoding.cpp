#include "config/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// UTF-8 of one code point, written at `out`; gives its end.
char* PutUtf8(char* out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The ASCII code units at the start of `in` (up to `end`), two words of
// four units at a time, as bytes at `out`: the common case. Gives the bytes
// of `in` taken; `out` gets half as many.
size_t PutAsciiUnits(const char* in, const char* end, char* out, bool big_endian) {
    if constexpr (std::endian::native != std::endian::little) {
        return 0;
    } else {
        // Within each unit, the bits that must be clear for ASCII.
        const uint64_t not_ascii = big_endian ? 0x80FF80FF80FF80FFu : 0xFF80FF80FF80FF80u;
        const int shift = big_endian ? 8 : 0;
        const char* start = in;
#if defined(__SSE2__)
        // Sixteen units at a time where the processor has SSE2 (every
        // x86-64 one): packed to bytes, which ASCII units fit unchanged.
        const __m128i mask = _mm_set1_epi16(static_cast<short>(not_ascii & 0xFFFF));
        while (end - in >= 32) {
            __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
            const __m128i outside = _mm_and_si128(_mm_or_si128(first, second), mask);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF) break;
            if (big_endian) {
                first = _mm_srli_epi16(first, 8);
                second = _mm_srli_epi16(second, 8);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
            in += 32;
            out += 16;
        }
#endif
        while (end - in >= 16) {
            uint64_t first, second;
            std::memcpy(&first, in, 8);
            std::memcpy(&second, in + 8, 8);
            if (((first | second) & not_ascii) != 0) break;
            first >>= shift;
            second >>= shift;
            first = (first | first >> 8) & 0x0000FFFF0000FFFFu;
            second = (second | second >> 8) & 0x0000FFFF0000FFFFu;
            const uint64_t bytes = (first | first >> 16) & 0xFFFFFFFFu;
            const uint64_t more = (second | second >> 16) << 32;
            const uint64_t both = bytes | more;
            std::memcpy(out, &both, 8);
            in += 16;
            out += 8;
        }
        return static_cast<size_t>(in - start);
    }
}

}  // namespace

// UTF-16 to UTF-8. A lone surrogate is kept as its own three-byte sequence
// (as WTF-8 does), so that encoding back gives the same code units; an odd
// byte waits in held_ for its partner. The text is made in a small buffer
// and appended a buffer at a time.
void TextDecoder::DecodeUnits(std::string_view bytes, std::string& out) {
    const bool big_endian = encoding_ == FileEncoding::Utf16BE;
    char buffer[3 * 4096 + 16];
    char* put = buffer;
    auto unit_at = [big_endian](uint8_t first, uint8_t second) -> uint32_t {
        return big_endian ? uint32_t{first} << 8 | second : uint32_t{second} << 8 | first;
    };
    auto take = [&](uint32_t unit) {
        if (high_surrogate_ && IsLowSurrogate(unit)) {
            put = PutUtf8(put, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
            high_surrogate_ = 0;
            return;
        }
        if (high_surrogate_) put = PutUtf8(put, high_surrogate_);
        high_surrogate_ = 0;
        if (IsHighSurrogate(unit))
            high_surrogate_ = unit;
        else
            put = PutUtf8(put, unit);
    };
    if (!held_.empty() && !bytes.empty()) {
        take(unit_at(static_cast<uint8_t>(held_[0]), static_cast<uint8_t>(bytes[0])));
        held_.clear();
        bytes.remove_prefix(1);
    }
    const char* in = bytes.data();
    const char* const end = in + bytes.size() / 2 * 2;
    while (in < end) {
        // At most 4096 units to a buffer, each three bytes at most, and a
        // surrogate held from before.
        const char* const stop = in + std::min<size_t>(static_cast<size_t>(end - in), 2 * 4096);
        while (in < stop) {
            if (!high_surrogate_) {
                const size_t ascii = PutAsciiUnits(in, stop, put, big_endian);
                in += ascii;
                put += ascii / 2;
                if (in == stop) break;
            }
            take(unit_at(static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1])));
            in += 2;
        }
        out.append(buffer, static_cast<size_t>(put - buffer));
        put = buffer;
    }
    out.append(buffer, static_cast<size_t>(put - buffer));  // a pair's end alone
    held_.append(in, static_cast<size_t>(bytes.data() + bytes.size() - in));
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
