#include "config/ini_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMaxValueLength = 2047;  // what a profile read's buffer holds

struct Line {
    size_t begin = 0;  // first byte of the line
    size_t end = 0;    // one past its last byte, before the line end
    size_t next = 0;   // first byte of the following line
};

// Steps through the lines of a text, one line end at a time.
class LineReader {
public:
    LineReader(std::string_view text, size_t from) : text_(text), pos_(from) {}

    bool Next(Line& line) {
        if (pos_ >= text_.size()) return false;
        line.begin = pos_;
        const char* start = text_.data() + pos_;
        size_t rest = text_.size() - pos_;
        const void* lf = std::memchr(start, '\n', rest);
        size_t span = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : rest;
        // A lone CR ends a line too; look for one only before the LF.
        const void* cr = std::memchr(start, '\r', span);
        if (cr) {
            line.end = pos_ + static_cast<size_t>(static_cast<const char*>(cr) - start);
            bool crlf = line.end + 1 < text_.size() && text_[line.end + 1] == '\n';
            line.next = line.end + (crlf ? 2 : 1);
        } else {
            line.end = pos_ + span;
            line.next = lf ? line.end + 1 : line.end;
        }
        pos_ = line.next;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (!line.starts_with('[')) return std::nullopt;
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

struct KeyLine {
    std::string_view name;
    size_t value_begin = 0;  // offsets of the trimmed value in the text
    size_t value_end = 0;
};

std::optional<KeyLine> ParseKeyLine(std::string_view text, const Line& line) {
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#' ||
        trimmed.front() == '[')
        return std::nullopt;
    size_t equals = content.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    size_t value_begin = equals + 1;
    while (value_begin < content.size() && IsBlank(content[value_begin])) ++value_begin;
    size_t value_end = content.size();
    while (value_end > value_begin && IsBlank(content[value_end - 1])) --value_end;
    return KeyLine{Trim(content.substr(0, equals)), line.begin + value_begin,
                   line.begin + value_end};
}

// Where a section stands in a text: its key lines and the place for new ones.
struct SectionScan {
    bool found = false;
    std::vector<KeyLine> keys;
    size_t insert_at = 0;           // just after the last key line, or the header
    bool insert_needs_eol = false;  // that line is the last one and has no line end
};

// The start of the first line at or after `from` whose first non-blank is
// "[": a search for "[" that skips the many lines that cannot open a section.
size_t NextSectionLine(std::string_view text, size_t from) {
    while (from < text.size()) {
        const void* found = std::memchr(text.data() + from, '[', text.size() - from);
        if (!found) break;
        size_t bracket = static_cast<size_t>(static_cast<const char*>(found) - text.data());
        size_t begin = bracket;
        while (begin > 0 && IsBlank(text[begin - 1])) --begin;
        if (begin == 0 || text[begin - 1] == '\n' || text[begin - 1] == '\r') return begin;
        from = bracket + 1;
    }
    return std::string_view::npos;
}

SectionScan ScanSection(std::string_view text, std::string_view section) {
    SectionScan scan;
    Line line;
    for (size_t pos = NextSectionLine(text, 0); pos != std::string_view::npos;
         pos = NextSectionLine(text, line.next)) {
        LineReader header(text, pos);
        header.Next(line);
        auto name = SectionName(text.substr(line.begin, line.end - line.begin));
        if (!name || !SameName(*name, section)) continue;

        scan.found = true;
        scan.insert_at = line.next;
        scan.insert_needs_eol = line.next == line.end;
        // Each key line up to the next section moves the insertion point past it.
        LineReader body(text, line.next);
        while (body.Next(line)) {
            if (SectionName(text.substr(line.begin, line.end - line.begin))) break;
            if (auto key = ParseKeyLine(text, line)) {
                scan.keys.push_back(*key);
                scan.insert_at = line.next;
                scan.insert_needs_eol = line.next == line.end;
            }
        }
        break;
    }
    return scan;
}

const KeyLine* FindKey(const SectionScan& scan, std::string_view key) {
    for (const KeyLine& line : scan.keys)
        if (SameName(line.name, key)) return &line;
    return nullptr;
}

// The text's first line end, which lines that are added copy.
std::string_view LineEndStyle(std::string_view text) {
    size_t pos = text.find_first_of("\r\n");
    if (pos == std::string_view::npos) return "\r\n";
    if (text[pos] == '\n') return "\n";
    return pos + 1 < text.size() && text[pos + 1] == '\n' ? "\r\n" : "\r";
}

std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, kMaxValueLength));
}

}  // namespace

std::vector<IniEntry> ReadIniSection(std::string_view text, std::string_view section) {
    std::vector<IniEntry> entries;
    for (const KeyLine& line : ScanSection(text, section).keys)
        entries.push_back(
            {std::string(line.name),
             Unquote(text.substr(line.value_begin, line.value_end - line.value_begin))});
    return entries;
}

std::optional<std::string> FindIniValue(const std::vector<IniEntry>& entries,
                                        std::string_view key) {
    for (const IniEntry& entry : entries)
        if (SameName(entry.name, key)) return entry.value;
    return std::nullopt;
}

std::string SetIniValues(std::string_view text, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string_view eol = LineEndStyle(text);
    SectionScan scan = ScanSection(text, section);

    // Keys already present: their value spans, replaced in text order.
    struct Splice {
        size_t begin, end;
        std::string_view value;
    };
    std::vector<Splice> splices;
    std::string added;  // lines for the missing keys, each after a line end
    for (const auto& [key, value] : values) {
        if (const KeyLine* line = FindKey(scan, key))
            splices.push_back({line->value_begin, line->value_end, value});
        else
            added.append(eol).append(key).append("=").append(value);
    }
    std::sort(splices.begin(), splices.end(),
              [](const Splice& a, const Splice& b) { return a.begin < b.begin; });

    std::string out;
    out.reserve(text.size() + added.size() + 64);
    size_t pos = 0;
    for (const Splice& splice : splices) {
        out.append(text.substr(pos, splice.begin - pos)).append(splice.value);
        pos = splice.end;
    }
    if (!scan.found) {
        out.append(text.substr(pos));
        // Close an unfinished last line, then the new section and its keys.
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(eol);
        out.append("[").append(section).append("]").append(added).append(eol);
        return out;
    }
    out.append(text.substr(pos, scan.insert_at - pos));
    if (!added.empty()) {
        // Each added line brings its own line end, except that a section
        // ending the file without one stays without one.
        if (scan.insert_needs_eol)
            out.append(added);
        else
            out.append(added.substr(eol.size())).append(eol);
    }
    out.append(text.substr(scan.insert_at));
    return out;
}
