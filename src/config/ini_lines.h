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
// goes to the callback, which returns false to stop.
class LineSplitter {
public:
    using Callback = std::function<bool(const RawLine&)>;
    explicit LineSplitter(Callback callback) : callback_(std::move(callback)) {}

    bool Feed(std::string_view text);
    bool FeedZeros(uint64_t count);
    bool Finish();

private:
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
};
