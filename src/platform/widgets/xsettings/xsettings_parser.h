// The settings that an XSETTINGS manager (the desktop's settings daemon)
// publishes in the _XSETTINGS_SETTINGS property of its window, read from
// the property's bytes. Any X client can set those bytes, so nothing in
// them is trusted: a length or a count that runs past the end, a type this
// reader does not know, or a property cut short gives no value rather than
// a read outside the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xsettings {

// The value of the string setting `name`, the first one of that name that
// is a string; nothing when the property has none or breaks off (or turns
// unreadable) before it.
std::optional<std::string> StringSetting(std::string_view property, std::string_view name);

// The value of the integer setting `name`, the first one of that name that
// is an integer; nothing as for a string.
std::optional<int32_t> IntegerSetting(std::string_view property, std::string_view name);

// The GTK theme's name (Net/ThemeName), which tells a dark or a
// high-contrast desktop.
std::optional<std::string> ThemeName(std::string_view property);

}  // namespace xsettings
