#include "config/ini_text.h"

#include <algorithm>

#include "config/ini_lines.h"

namespace {

// How much of a section a reader keeps: enough for any real file, bounded
// for any other.
constexpr size_t kMaxKeptBytes = 1 << 20;

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool OpensSection(const RawLine& raw, std::string_view section) {
    if (!IsSectionLine(raw)) return false;
    return SameName(ClassifyLine(raw).name, section);
}

}  // namespace

IniSectionReader::IniSectionReader(std::string section, std::vector<std::string> wanted)
    : section_(std::move(section)),
      wanted_(std::move(wanted)),
      lines_([this](const RawLine& raw) { return Take(raw); }) {
    lines_.SkipUntilSection(section_);
}

bool IniSectionReader::Covers(std::string_view key) const {
    if (wanted_.empty()) return complete_;
    return std::any_of(wanted_.begin(), wanted_.end(),
                       [&](const std::string& name) { return SameName(name, key); });
}

bool IniSectionReader::Take(const RawLine& raw) {
    if (!in_section_) {
        in_section_ = OpensSection(raw, section_);
        if (in_section_ && wanted_.empty()) lines_.StopSkipping();
        if (in_section_ && !wanted_.empty()) {
            // Only lines that may end the section or name a key wanted.
            std::string first_bytes = "[";
            for (const std::string& key : wanted_) {
                const char c = key.empty() ? '=' : key[0];
                first_bytes +=
                    {LowerAscii(c), c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c};
            }
            lines_.FilterLines(first_bytes);
        }
        return true;
    }
    if (IsSectionLine(raw)) return false;  // the section has ended
    if (!wanted_.empty()) return TakeWanted(raw);
    IniLine line = ClassifyLine(raw);
    if (line.kind != IniLine::Kind::Key) return true;
    kept_bytes_ += line.name.size() + line.value.size() + sizeof(IniEntry);
    if (kept_bytes_ > kMaxKeptBytes) {
        complete_ = false;
        return false;
    }
    entries_.push_back({std::move(line.name), std::move(line.value)});
    return true;
}

// A key line is looked at closely only when its name is one of the keys
// wanted, and not yet found: most lines cost a search for "=".
bool IniSectionReader::TakeWanted(const RawLine& raw) {
    const std::string_view head = raw.head;
    size_t first = 0;
    while (first < head.size() && (head[first] == ' ' || head[first] == '\t')) ++first;
    if (first == head.size() || head[first] == ';' || head[first] == '#') return true;
    size_t end = head.find('=', first);
    if (end == std::string_view::npos) end = head.size();
    while (end > first && (head[end - 1] == ' ' || head[end - 1] == '\t')) --end;
    const std::string_view name = head.substr(first, end - first);
    const bool wanted = std::any_of(wanted_.begin(), wanted_.end(),
                                    [&](const std::string& key) { return SameName(key, name); });
    if (!wanted || FindIniValue(entries_, name)) return true;
    IniLine line = ClassifyLine(raw);
    if (line.kind != IniLine::Kind::Key || !SameName(line.name, name)) return true;
    entries_.push_back({std::move(line.name), std::move(line.value)});
    return ++found_ < wanted_.size();
}

bool IniSectionReader::Feed(std::string_view text) {
    return lines_.Feed(text);
}

bool IniSectionReader::FeedZeros(uint64_t count) {
    return lines_.FeedZeros(count);
}

void IniSectionReader::Finish() {
    lines_.Finish();
}

std::optional<std::string> FindIniValue(const std::vector<IniEntry>& entries,
                                        std::string_view key) {
    for (const IniEntry& entry : entries)
        if (SameName(entry.name, key)) return entry.value;
    return std::nullopt;
}

namespace {

// Where a section stands in a text: its key lines and the place for new ones.
struct SectionScan {
    bool found = false;
    std::vector<IniLine> keys;
    size_t insert_at = 0;           // just after the last key line, or the header
    bool insert_needs_eol = false;  // that line is the last one and has no line end
};

SectionScan ScanSection(std::string_view text, std::string_view section) {
    SectionScan scan;
    LineSplitter lines([&](const RawLine& raw) {
        if (!scan.found) {
            scan.found = OpensSection(raw, section);
        } else if (IsSectionLine(raw)) {
            return false;
        } else if (IniLine line = ClassifyLine(raw); line.kind == IniLine::Kind::Key) {
            scan.keys.push_back(std::move(line));
        } else {
            return true;
        }
        // The header or a key line: new keys go after it.
        scan.insert_at = raw.next;
        scan.insert_needs_eol = raw.next == raw.begin + raw.length;
        return true;
    });
    if (lines.Feed(text)) lines.Finish();
    return scan;
}

const IniLine* FindKey(const SectionScan& scan, std::string_view key) {
    for (const IniLine& line : scan.keys)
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

}  // namespace

std::string SetIniValues(std::string_view text, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string_view eol = LineEndStyle(text);
    SectionScan scan = ScanSection(text, section);

    // Keys already present: their value spans, replaced in text order. A
    // key without "=" gains one after its name.
    struct Splice {
        uint64_t begin, end;
        std::string_view equals;
        std::string_view value;
    };
    std::vector<Splice> splices;
    std::string added;  // lines for the missing keys, each after a line end
    for (const auto& [key, value] : values) {
        if (const IniLine* line = FindKey(scan, key)) {
            if (line->has_equals)
                splices.push_back({line->value_begin, line->value_end, "", value});
            else
                splices.push_back({line->name_end, line->name_end, "=", value});
        } else {
            added.append(eol).append(key).append("=").append(value);
        }
    }
    std::sort(splices.begin(), splices.end(),
              [](const Splice& a, const Splice& b) { return a.begin < b.begin; });

    std::string out;
    out.reserve(text.size() + added.size() + 64);
    size_t pos = 0;
    for (const Splice& splice : splices) {
        out.append(text.substr(pos, static_cast<size_t>(splice.begin) - pos))
            .append(splice.equals)
            .append(splice.value);
        pos = static_cast<size_t>(splice.end);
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
