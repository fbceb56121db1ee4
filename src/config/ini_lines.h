// An INI text's lines, one at a time, from text that may arrive in pieces,
// and what each line is. Memory stays bounded whatever the text: a line is
// judged by its first kLineHead bytes, its length and its last non-blank.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

constexpr size_t kLineHead = 64 * 1024;

// One line as the splitter saw it. Offsets count from the text's start.
struct RawLine {
    std::string_view head;   // the first bytes of the line, all of it when short
    uint64_t begin = 0;      // its first byte
    uint64_t length = 0;     // its bytes before the line end
    uint64_t next = 0;       // the first byte of the following line
    uint64_t trimmed = 0;    // its length without trailing blanks
    char last_nonblank = 0;  // the byte before `trimmed`, when that is not 0

    bool complete() const { return head.size() == length; }
};

// What a line is, by the rules in ini_text.h.
struct IniLine {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::string name;          // the section's or key's name, trimmed
    bool has_equals = false;   // a key line with "="
    uint64_t name_end = 0;     // offset just after the key's name
    uint64_t value_begin = 0;  // offsets of the key's trimmed value
    uint64_t value_end = 0;
    std::string value;  // the key's value as the profile functions give it
};

// Whether a line opens a section; cheap, for skipping lines.
bool IsSectionLine(const RawLine& line);
IniLine ClassifyLine(const RawLine& line);

// Cuts text into lines. Feed the pieces in order, then Finish; each line
// goes to the callback, which returns false to stop. While skipping to a
// section, only a line that may open it is handed on: the text is searched
// with memchr for a "[" that begins a line, at the speed of a line count,
// and other lines are not looked at (nor are the offsets of a line handed
// on then kept exact). While filtering, only lines whose first non-blank
// is one of the bytes given are handed on, the others passed over at a
// glance at each byte.
class LineSplitter {
public:
    using Callback = std::function<bool(const RawLine&)>;
    explicit LineSplitter(Callback callback) : callback_(std::move(callback)) {}

    bool Feed(std::string_view text);
    bool FeedZeros(uint64_t count);
    bool Finish();
    void SkipUntilSection(std::string name) {
        skip_to_ = std::move(name);
        skipping_ = Skipping::ToSection;
    }
    void FilterLines(std::string_view first_bytes);
    void StopSkipping() { skipping_ = Skipping::No; }

private:
    size_t SkipToHeader(std::string_view text, size_t pos);
    size_t SkipToWanted(std::string_view text, size_t pos);
    bool Emit(std::string_view head, uint64_t length, uint64_t end_length);
    void Extend(std::string_view part);

    Callback callback_;
    uint64_t line_begin_ = 0;  // of the line being gathered
    std::string head_;         // its first bytes, when it spans pieces
    uint64_t length_ = 0;
    uint64_t trimmed_ = 0;
    char last_nonblank_ = 0;
    bool pending_cr_ = false;  // a CR ended the last piece: an LF may follow
    bool stopped_ = false;
    enum class Skipping { No, ToSection, Filter } skipping_ = Skipping::No;
    std::string skip_to_;      // the section's name, while skipping to it
    bool wanted_[256] = {};    // the first bytes of lines handed on, while filtering
    bool look_[256] = {};      // those and the blanks that may come before them
    bool blanks_only_ = true;  // since the last line end, while skipping
    uint64_t offset_ = 0;      // of the piece being fed
};
