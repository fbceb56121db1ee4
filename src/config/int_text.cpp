/*
 * Writes an int32_t as plain decimal and reads one back by stripping blanks, a sign and a
 * hexadecimal prefix in that order, then gathering digits under a limit.
 */
#include "config/int_text.h"

#include <charconv>

std::string IntToText(int32_t value) {
    // The longest result, "-2147483648", takes 11 characters, so to_chars cannot run out of room.
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // In base 10 an "a" yields 10 and is turned down here.
    return value < base ? value : -1;
}

// Length of a hexadecimal prefix at the start of `text`, or 0.
size_t HexPrefixLength(std::string_view text) {
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) return 1;
    if (text.starts_with("0x") || text.starts_with("0X")) return 2;
    return 0;
}

}  // namespace

std::optional<int32_t> TextToInt(std::string_view text) {
    size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos) return std::nullopt;
    text.remove_prefix(pos);

    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t prefix = HexPrefixLength(text);
    text.remove_prefix(prefix);
    const bool hex = prefix != 0;
    // A lone "-" or "0x" would otherwise read as 0.
    if (text.empty()) return std::nullopt;

    // Hexadecimal names a 32-bit pattern; decimal a number whose magnitude
    // may reach 2^31 only when it is negative.
    const int base = hex ? 16 : 10;
    const uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    uint64_t magnitude = 0;
    for (char c : text) {
        int digit = DigitValue(c, base);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
        // Checked at each digit, so the 64-bit product cannot overflow however long the text.
        if (magnitude > limit) return std::nullopt;
    }

    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Unsigned negation wraps: 2147483648 stays 0x80000000, the lowest int32_t, and "-$FFFFFFFF"
    // gives 1.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}
