// Reading and editing INI text in place. The rules, read the way the
// Windows profile functions read a file:
//  - lines end in CR LF, LF or a lone CR;
//  - a line whose first non-blank is "[" opens a section, named by what
//    stands up to "]" (or the line's end), blanks and tabs trimmed;
//  - a line whose first non-blank is ";" or "#" is a comment;
//  - any other line with "=" is a key: the name before the first "=", the
//    value after it, both trimmed of blanks and tabs, and a value wrapped in
//    a matching pair of double or single quotes loses them;
//  - names match regardless of ASCII letter case; of two sections or two
//    keys with the same name, the first counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct IniEntry {
    std::string name;
    std::string value;
};

// The key lines of the first section named `section`, in file order.
std::vector<IniEntry> ReadIniSection(std::string_view text, std::string_view section);

// The value of the first entry named `key`, or nothing.
std::optional<std::string> FindIniValue(const std::vector<IniEntry>& entries, std::string_view key);

// `text` with each key of `values` set in `section`. A key that is present
// has only its value replaced; a missing one goes after the section's last
// key line; a missing section is appended. Added lines take the text's own
// line ends (CR LF when it has none). Every other byte stays.
std::string SetIniValues(std::string_view text, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values);
