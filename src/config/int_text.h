// The text forms of a configuration value: a signed 32-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Decimal, a minus sign for negatives, no leading zeros, no plus sign.
std::string IntToText(int32_t value);

// Accepts only: blanks (spaces, not tabs), at most one sign, then either a
// hexadecimal number after "$", "x", "X", "0x" or "0X" (a 32-bit pattern) or
// a decimal one that fits a signed 32-bit integer; nothing after the digits.
std::optional<int32_t> TextToInt(std::string_view text);
