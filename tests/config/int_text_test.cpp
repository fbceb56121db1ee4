/*
 * Checks the two conversions between int32_t and text against tables of literal cases. TextToInt
 * has to give a value for a text in the integer grammar and std::nullopt for the others, so one
 * table holds both kinds. IntToText is compared with fixed text and then fed back through
 * TextToInt, which ties the two together at both ends of the range.
 */
#include "config/int_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Case {
    const char* text;
    // std::nullopt means that the text must be refused, which keeps a refusal apart from a valid
    // 0.
    std::optional<int32_t> value;
};

TEST(TextToInt, AcceptsExactlyTheIntegerGrammar) {
    // Hex digits give the 32 bits of the result, decimal digits its value: "$FFFFFFFF" is -1,
    // while "4294967295", the same bits in decimal, is refused. A minus negates what the digits
    // gave, so "-$FFFFFFFF" is 1.
    const Case cases[] = {
        {"1024", 1024},
        {"   12", 12},
        {"+12", 12},
        {"0012", 12},
        {"-12", -12},
        {"$1F", 31},
        {"$1f", 31},
        {"x1F", 31},
        {"X1f", 31},
        {"0x1F", 31},
        {"0X1F", 31},
        {"-0x10", -16},
        {"$FFFFFFFF", -1},
        {"0x00000000FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"$80000000", INT32_MIN},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0", 0},
        {"-0", 0},
        {"00000000000000000000000000000000000007", 7},
        {"0x780", 1920},
        {"$780", 1920},
        // not accepted
        {"2147483648", std::nullopt},
        {"4294967295", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"x", std::nullopt},
        {"12 ", std::nullopt},
        {"\t12", std::nullopt},
        {"+ 12", std::nullopt},
        {"- 12", std::nullopt},
        {"+-12", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"1,024", std::nullopt},
        {"12abc", std::nullopt},
        {"0b1", std::nullopt},
        {"00x10", std::nullopt},
        {"1920px", std::nullopt},
        {"1920.0", std::nullopt},
        {"$-1", std::nullopt},
        {"0x+1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntToText, WritesPlainDecimalThatReadsBack) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {1024, "1024"},
        {-1, "-1"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (auto [value, text] : cases) {
        EXPECT_EQ(IntToText(value), text);
        EXPECT_EQ(TextToInt(IntToText(value)), value);
    }
}

}  // namespace
