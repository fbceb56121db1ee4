// UTF-16 files decoded in pieces of every size: runs of ASCII (taken a word
// at a time) meet other characters, surrogate pairs and lone surrogates at
// every position, in either byte order, and the text is the same.
#include "config/text_encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A piece of text as UTF-8 (lone surrogates as their own three bytes) and
// as UTF-16 code units.
struct Piece {
    std::string utf8;
    std::u16string units;
};

const std::vector<Piece> kOthers = {
    {"\xC3\x84", u"\u00C4"},                                                     // two bytes
    {"\xE2\x82\xAC", u"\u20AC"},                                                 // three bytes
    {"\xF0\x9F\x98\x80", u"\U0001F600"},                                         // a surrogate pair
    {"\xED\xA0\x80-", std::u16string(1, static_cast<char16_t>(0xD800)) + u"-"},  // a lone high one
    {"\xED\xB0\x80", std::u16string(1, static_cast<char16_t>(0xDC00))},          // a lone low one
    {"\x7F", u"\x7F"},
    {std::string(1, '\0'), std::u16string(1, u'\0')},
};

std::string Bytes(const std::u16string& units, bool big_endian) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

TEST(TextDecoder, Utf16InPiecesOfAnySizeGivesTheSameText) {
    std::mt19937 random(16);
    Piece text;
    for (int n = 0; n < 400; ++n) {
        const size_t ascii = random() % 40;  // runs around the 8-unit words
        for (size_t k = 0; k < ascii; ++k) {
            const char c = static_cast<char>('a' + random() % 26);
            text.utf8 += c;
            text.units += static_cast<char16_t>(c);
        }
        const Piece& other = kOthers[random() % kOthers.size()];
        text.utf8 += other.utf8;
        text.units += other.units;
    }
    for (bool big_endian : {false, true}) {
        const std::string bytes = Bytes(text.units, big_endian);
        for (size_t size : {1, 2, 3, 5, 8, 15, 16, 17, 31, 33, 4095, 8192, 8193, 100000}) {
            TextDecoder decoder;
            std::string decoded;
            for (size_t at = 0; at < bytes.size(); at += size)
                decoder.Feed(std::string_view(bytes).substr(at, size), decoded);
            decoder.Finish(decoded);
            EXPECT_EQ(decoded, text.utf8) << (big_endian ? "big" : "little") << "-endian, " << size;
        }
        // And back to the same bytes.
        EXPECT_EQ(EncodeFileText(DecodeFileText(bytes)), bytes);
    }
}

}  // namespace
