// The XSETTINGS parser on properties built field by field: each case in
// both byte orders and with zero and non-zero padding, then every property
// cut short at each byte.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/widgets/xsettings/xsettings_parser.h"
#include "platform/widgets/xsettings_property.h"

namespace {

using xsettings_test::kColour;
using xsettings_test::kInteger;
using xsettings_test::kString;
using xsettings_test::Order;
using xsettings_test::PropertyBytes;

// Feeds the parser properties assembled by PropertyBytes and compares the setting it finds, or
// nullopt, with what is expected. A table pairs each builder with the theme it should yield, and
// one test runs every row in both byte orders and with two padding bytes. The other tests cover
// the byte-order byte, lookup of strings and integers by name, and truncation. Builders chain
// single fields, so a broken property is a whole one with a field left out or with a wrong length
// or count.
constexpr char kTheme[] = "Net/ThemeName";

// A row holds a function instead of bytes, because the same fields are written anew for each byte
// order and padding. In `theme`, nullopt means that no theme was found, which differs from "", a
// theme that is present but empty.
struct Case {
    const char* what;
    std::function<void(PropertyBytes&)> build;
    std::optional<std::string> theme;
};

// The rows fix where a search ends: at the first string with the theme's name, when the counted
// settings are used up, or at a setting that cannot be read. Damage after the theme therefore does
// no harm, while damage before it hides the theme.
const Case kCases[] = {
    {"the theme alone", [](PropertyBytes& p) { p.Header(1).String(kTheme, "Adwaita-dark"); },
     "Adwaita-dark"},
    {"among settings of every type",
     [](PropertyBytes& p) {
         p.Header(5)
             .Integer("Net/DoubleClickTime", 400)
             .Colour("Gtk/ColorScheme", 0xFFFF, 0x8000, 0x0001, 0xFFFF)
             .String("Gtk/FontName", "Cantarell 11")
             .String(kTheme, "HighContrast")
             .Integer("Xft/DPI", 98304);
     },
     "HighContrast"},
    {"after names and values of each length modulo 4",
     [](PropertyBytes& p) {
         // Names of 1, 2, 3 and 4 bytes need 3, 2, 1 and 0 bytes of padding, and the values run
         // through the same remainders. One wrong rounding puts the parser out of step before it
         // reaches the theme.
         p.Header(9)
             .String("a", "")
             .String("ab", "x")
             .String("abc", "xy")
             .String("abcd", "xyz")
             .String("abcde", "wxyz")
             .Integer("", 1)
             .Colour("ab", 1, 2, 3, 4)
             .Integer("abc", 5)
             .String(kTheme, "Adwaita:dark");
     },
     "Adwaita:dark"},
    {"no theme among the settings",
     [](PropertyBytes& p) {
         p.Header(2).Integer("Xft/DPI", 98304).String("Gtk/FontName", "Sans 10");
     },
     std::nullopt},
    {"no settings", [](PropertyBytes& p) { p.Header(0); }, std::nullopt},
    {"a theme name that is not a string is passed over",
     [](PropertyBytes& p) {
         // The first two settings bear the right name but the wrong type; their values, 4 and 8
         // bytes long, must be skipped exactly to reach the string.
         p.Header(3).Integer(kTheme, 1).Colour(kTheme, 0, 0, 0, 0).String(kTheme, "Adwaita");
     },
     "Adwaita"},
    {"the first of two themes",
     [](PropertyBytes& p) { p.Header(2).String(kTheme, "Adwaita").String(kTheme, "HighContrast"); },
     "Adwaita"},
    {"an empty theme", [](PropertyBytes& p) { p.Header(1).String(kTheme, ""); }, ""},
    {"a value's bytes as they are",
     [](PropertyBytes& p) { p.Header(1).String(kTheme, std::string("A\0B\xff", 4)); },
     std::string("A\0B\xff", 4)},
    {"names that only look like the theme's",
     [](PropertyBytes& p) {
         // One character short, one too many, and one with a zero byte counted in its length; the
         // last would match if names were compared as C strings.
         p.Header(3)
             .String("Net/ThemeNam", "a")
             .String("Net/ThemeNameX", "b")
             .String(std::string(kTheme) + '\0', "c");
     },
     std::nullopt},
    {"a count of none with a theme after it",
     [](PropertyBytes& p) { p.Header(0).String(kTheme, "Adwaita"); }, std::nullopt},
    {"a count short of the theme",
     [](PropertyBytes& p) { p.Header(1).Integer("Xft/DPI", 1).String(kTheme, "Adwaita"); },
     std::nullopt},
    {"a count past the end, the theme before it",
     [](PropertyBytes& p) { p.Header(0xFFFFFFFF).Integer("Xft/DPI", 1).String(kTheme, "Adwaita"); },
     "Adwaita"},
    {"a count past the end, no theme",
     [](PropertyBytes& p) { p.Header(0xFFFFFFFF).Integer("Xft/DPI", 1); }, std::nullopt},
    {"an unknown type before the theme",
     [](PropertyBytes& p) {
         // The size of a value of type 3 is not known, so the start of the next setting cannot be
         // found and the whole theme behind it stays unread.
         p.Header(2).Name(3, "Net/Future").Card32(0).String(kTheme, "Adwaita");
     },
     std::nullopt},
    {"an unknown type after the theme",
     [](PropertyBytes& p) { p.Header(2).String(kTheme, "Adwaita").Name(0xFF, "x").Card32(0); },
     "Adwaita"},
    {"a name's length past the end",
     [](PropertyBytes& p) {
         // Written field by field because Name() takes the length from the text and could not
         // state a false one.
         p.Header(1).Card8(kString).Card8(0).Card16(0xFFFF).Text(kTheme).Pad().Card32(0);
     },
     std::nullopt},
    {"a name's length one past the end",
     [](PropertyBytes& p) {
         // sizeof counts the terminating zero, so the length says 14 while Text() writes 13 bytes
         // and nothing follows.
         p.Header(1).Card8(kString).Card8(0).Card16(sizeof kTheme).Text(kTheme);
     },
     std::nullopt},
    {"a value's length past the end",
     [](PropertyBytes& p) { p.Header(1).Name(kString, kTheme).Card32(0xFFFFFFFF).Text("Adwaita"); },
     std::nullopt},
    {"a value's length one past the end",
     [](PropertyBytes& p) { p.Header(1).Name(kString, kTheme).Card32(8).Text("Adwaita"); },
     std::nullopt},
    {"a string's length past the end before the theme",
     [](PropertyBytes& p) {
         // Rounded up to a multiple of 4 this length is 0x80000000, too large for a signed 32-bit
         // integer; it must end the search, not wrap round to the theme.
         p.Header(2).Name(kString, "Gtk/FontName").Card32(0x7FFFFFFF).String(kTheme, "Adwaita");
     },
     std::nullopt},
    {"an integer cut short",
     [](PropertyBytes& p) { p.Header(2).Name(kInteger, "Xft/DPI").Card16(1); }, std::nullopt},
    {"a colour cut short", [](PropertyBytes& p) { p.Header(1).Name(kColour, "c").Card32(1); },
     std::nullopt},
    {"a setting's first bytes only",
     [](PropertyBytes& p) { p.Header(1).Card8(kString).Card8(0).Card8(13); }, std::nullopt},
    {"the header cut short", [](PropertyBytes& p) { p.Card8(0).Card8(0).Card16(0).Card32(1); },
     std::nullopt},
    {"nothing", [](PropertyBytes&) {}, std::nullopt},
};

// Goes through unsigned char so that 0xA5 prints as 165; where char is signed it would print as
// -91.
std::string Describe(Order order, char padding) {
    return std::string(order == Order::kMsbFirst ? "most" : "least") +
           " significant byte first, padding " +
           std::to_string(static_cast<unsigned char>(padding));
}

TEST(XSettingsParser, ThemeNameFromEachProperty) {
    for (const Order order : {Order::kLsbFirst, Order::kMsbFirst}) {
        for (const char padding : {'\0', '\xa5'}) {
            for (const Case& c : kCases) {
                // A fresh property for each row, since the builders append. The non-zero padding
                // exposes a parser that takes padding for data, which zeros could hide.
                PropertyBytes property(order, padding);
                c.build(property);
                EXPECT_EQ(xsettings::ThemeName(property.bytes()), c.theme)
                    << c.what << ", " << Describe(order, padding);
            }
        }
    }
}

// A manager that writes another byte than 1 for "most significant first" is
// read as most significant first, as any byte but 0 was before.
TEST(XSettingsParser, AnyByteOrderButZeroIsMostSignificantFirst) {
    PropertyBytes property(Order::kMsbFirst);
    property.Header(1).String(kTheme, "HighContrastInverse");
    std::string bytes = property.bytes();
    bytes[0] = 'B';
    EXPECT_EQ(xsettings::ThemeName(bytes), "HighContrastInverse");
    // The fields are still most significant first, so the count 1 reads as 0x01000000 and the
    // name's length 13 (0x000D) as 0x0D00, 3328 bytes, far past the end.
    bytes[0] = '\0';  // now the lengths read as huge ones
    EXPECT_EQ(xsettings::ThemeName(bytes), std::nullopt);
}

TEST(XSettingsParser, OtherStringSettingsByName) {
    PropertyBytes property(Order::kLsbFirst);
    property.Header(3)
        .Integer("Xft/DPI", 98304)
        .String("Gtk/FontName", "Sans 10")
        .String(kTheme, "Adwaita");
    EXPECT_EQ(xsettings::StringSetting(property.bytes(), "Gtk/FontName"), "Sans 10");
    // The setting exists, but as an integer, and a lookup of strings does not convert it.
    EXPECT_EQ(xsettings::StringSetting(property.bytes(), "Xft/DPI"), std::nullopt);
    EXPECT_EQ(xsettings::StringSetting(property.bytes(), ""), std::nullopt);
}

// Integers by name in either byte order (Xft/DPI is the resolution in
// 1024ths of a dot per inch); a string of the same name is not one.
TEST(XSettingsParser, IntegerSettingsByName) {
    struct Case {
        const char* name;
        std::optional<int32_t> value;
    };
    // 147456 is 144 times 1024. Xft/Hinting is written as 0xffffffff and must come back signed, as
    // -1; "Xft/DP" is the start of a name that is present and must not match it.
    const Case cases[] = {{"Xft/DPI", 147456},
                          {"Xft/Hinting", -1},
                          {"Gtk/FontName", std::nullopt},
                          {"Xft/DP", std::nullopt},
                          {"", std::nullopt}};
    for (const Order order : {Order::kLsbFirst, Order::kMsbFirst}) {
        PropertyBytes property(order);
        // Xft/DPI and Xft/Hinting must stay the last two, in this order, as the cut below is
        // counted back from the end: 4 bytes of type and length, 12 of padded name, 4 of serial
        // and 4 of value make the 24.
        property.Header(4)
            .String("Gtk/FontName", "Sans 10")
            .Colour("Net/Bg", 1, 2, 3, 4)
            .Integer("Xft/DPI", 147456)
            .Integer("Xft/Hinting", 0xffffffffu);
        for (const Case& c : cases)
            EXPECT_EQ(xsettings::IntegerSetting(property.bytes(), c.name), c.value)
                << c.name << ", " << Describe(order, '\0');
        // Cut two bytes into the value of Xft/DPI (Xft/Hinting takes the last 24): no value.
        const std::string cut = property.bytes().substr(0, property.size() - 26);
        EXPECT_EQ(xsettings::IntegerSetting(cut, "Xft/DPI"), std::nullopt) << Describe(order, '\0');
    }
}

// Settings of each type before the theme and after it, cut at every byte:
// the theme is there exactly when its value is whole.
TEST(XSettingsParser, CutShortAtEachByte) {
    for (const Order order : {Order::kLsbFirst, Order::kMsbFirst}) {
        PropertyBytes property(order, '\x5a');
        // The theme is spelled out as Name, Card32 and Text, because String() would add the
        // padding before the end of the value could be noted.
        property.Header(6)
            .Integer("Net/CursorBlinkTime", 1200)
            .Colour("Net/Bg", 1, 2, 3, 4)
            .String("Gtk/FontName", "Cantarell 11")
            .Name(kString, kTheme)
            .Card32(5)
            .Text("Yaru-");
        // "Yaru-" is 5 bytes with 3 of padding to come; a cut within that padding must still give
        // the theme.
        const size_t value_end = property.size();
        property.Pad().Integer("Xft/Hinting", 1).String("Gtk/IMModule", "ibus");
        // Runs up to and including the full size, so the uncut property is checked as well.
        for (size_t cut = 0; cut <= property.size(); ++cut) {
            const std::optional<std::string> expected =
                cut >= value_end ? std::optional<std::string>("Yaru-") : std::nullopt;
            EXPECT_EQ(xsettings::ThemeName(property.bytes().substr(0, cut)), expected)
                << "cut at " << cut << " of " << property.size() << ", " << Describe(order, '\x5a');
        }
    }
}

}  // namespace
