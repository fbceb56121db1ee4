// Reading and editing INI text in place. The rules, read the way the
// Windows profile functions read a file:
//  - lines end in CR LF, LF or a lone CR;
//  - a line whose first non-blank is "[" and that holds a "]" opens a
//    section, named by what stands between them, blanks and tabs trimmed;
//  - a line whose first non-blank is ";" or "#" is a comment;
//  - any other line that is not blank is a key: the name before the first
//    "=", the value after it, both trimmed of blanks and tabs; a line
//    without "=" is a key with no value;
//  - a value ends at its first NUL byte, and one wrapped in a matching pair
//    of double or single quotes loses them; at most 2047 bytes count;
//  - names match regardless of ASCII letter case; of two sections or two
//    keys with the same name, the first counts.
// A line is judged by its first 64 KiB, so that a file of any size can be
// read in bounded memory; the reader and the writer judge alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ini_lines.h"

struct IniEntry {
    std::string name;
    std::string value;
};

// Collects the key lines of the first section named `section` from text
// that arrives in pieces, keeping a bounded number of them. Lines before
// the section are skipped at the speed of a line count.
class IniSectionReader {
public:
    // With `wanted` keys, keeps just the first line of each of them, and
    // stops once all are found.
    explicit IniSectionReader(std::string section, std::vector<std::string> wanted = {});
    IniSectionReader(const IniSectionReader&) = delete;
    IniSectionReader& operator=(const IniSectionReader&) = delete;

    // Each returns false once nothing further can change the result.
    bool Feed(std::string_view text);
    bool FeedZeros(uint64_t count);  // `count` NUL bytes
    void Finish();

    const std::vector<IniEntry>& entries() const { return entries_; }
    // Whether the entries tell all about `key`: false when it is not among
    // the keys wanted, or the section held more key lines than were kept.
    bool Covers(std::string_view key) const;

private:
    bool Take(const RawLine& raw);
    bool TakeWanted(const RawLine& raw);

    std::string section_;
    std::vector<std::string> wanted_;
    size_t found_ = 0;
    LineSplitter lines_;
    bool in_section_ = false;
    bool complete_ = true;
    size_t kept_bytes_ = 0;
    std::vector<IniEntry> entries_;
};

// The value of the first entry named `key`, or nothing.
std::optional<std::string> FindIniValue(const std::vector<IniEntry>& entries, std::string_view key);

// `text` with each key of `values` set in `section`. A key that is present
// has only its value replaced (a key without "=" gains one); a missing one
// goes after the section's last key line; a missing section is appended.
// Added lines take the text's own line ends (CR LF when it has none).
// Every other byte stays.
std::string SetIniValues(std::string_view text, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values);
