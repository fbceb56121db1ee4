#include "config/ini_lines.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMaxValueLength = 2047;  // what a profile read's buffer holds

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t FirstNonBlank(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

std::string_view Trim(std::string_view s) {
    s.remove_prefix(FirstNonBlank(s));
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The first CR or LF at or after `from`. Looks through a window at a time,
// small at first and doubling, so that a text with only CRs is not searched
// to its end for an LF on every line, and a long line costs few calls.
size_t FindLineEnd(std::string_view text, size_t from) {
    for (size_t window = 64; from < text.size(); window = std::min<size_t>(window * 2, 64 * 1024)) {
        const char* p = text.data() + from;
        const size_t n = std::min(window, text.size() - from);
        const void* lf = std::memchr(p, '\n', n);
        const size_t span = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
        if (const void* cr = std::memchr(p, '\r', span))
            return from + static_cast<size_t>(static_cast<const char*>(cr) - p);
        if (lf) return from + span;
        from += n;
    }
    return std::string_view::npos;
}

// The value as the profile functions hand it back: up to a NUL byte, out
// of its quotes, at most kMaxValueLength bytes. `begin` is its first byte
// in the line, which lies within the head.
std::string ValueText(const RawLine& line, uint64_t begin) {
    const uint64_t end = std::max(begin, line.trimmed);
    std::string_view text =
        line.head.substr(begin, std::min<uint64_t>(end, line.head.size()) - begin);
    uint64_t length = end - begin;
    char last = line.last_nonblank;
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
        text = text.substr(0, nul);
        length = text.size();
        last = text.empty() ? 0 : text.back();
    }
    if (length >= 2 && (text[0] == '"' || text[0] == '\'') && last == text[0]) {
        const bool closed_here = text.size() == length;
        text.remove_prefix(1);
        if (closed_here) text.remove_suffix(1);
    }
    return std::string(text.substr(0, kMaxValueLength));
}

}  // namespace

bool IsSectionLine(const RawLine& line) {
    const size_t first = FirstNonBlank(line.head);
    return first < line.head.size() && line.head[first] == '[' &&
           line.head.find(']', first + 1) != std::string_view::npos;
}

IniLine ClassifyLine(const RawLine& line) {
    IniLine out;
    const std::string_view head = line.head;
    const size_t first = FirstNonBlank(head);
    if (first == head.size() || head[first] == ';' || head[first] == '#') return out;
    if (head[first] == '[') {
        if (size_t close = head.find(']', first + 1); close != std::string_view::npos) {
            out.kind = IniLine::Kind::Section;
            out.name = Trim(head.substr(first + 1, close - first - 1));
            return out;
        }
        // Without "]" it opens nothing: an odd key line.
    }
    const size_t equals = head.find('=', first);
    if (equals == std::string_view::npos) {
        if (!line.complete()) return out;  // too long to judge: no key
        out.kind = IniLine::Kind::Key;
        out.name = Trim(head.substr(first));
        out.name_end = out.value_begin = out.value_end = line.begin + first + out.name.size();
        return out;
    }
    size_t value = equals + 1;
    while (value < line.trimmed && value < head.size() && IsBlank(head[value])) ++value;
    if (value == head.size() && !line.complete()) return out;  // the value lies past the head
    out.kind = IniLine::Kind::Key;
    out.has_equals = true;
    out.name = Trim(head.substr(first, equals - first));
    out.name_end = line.begin + first + out.name.size();
    out.value_begin = line.begin + value;
    out.value_end = line.begin + std::max<uint64_t>(value, line.trimmed);
    out.value = ValueText(line, value);
    return out;
}

void LineSplitter::Extend(std::string_view part) {
    head_.append(part.substr(0, kLineHead - std::min(kLineHead, head_.size())));
    size_t last = part.size();
    while (last > 0 && IsBlank(part[last - 1])) --last;
    if (last > 0) {
        trimmed_ = length_ + last;
        last_nonblank_ = part[last - 1];
    }
    length_ += part.size();
}

// Hands on the line that ends here, `end_length` bytes of line end after
// its `length` bytes; `head` is its start when it came in one piece.
bool LineSplitter::Emit(std::string_view head, uint64_t length, uint64_t end_length) {
    RawLine line;
    line.begin = line_begin_;
    line.length = length;
    line.next = line_begin_ + length + end_length;
    if (length_ == 0) {  // in one piece: judged straight from it
        line.head = head.substr(0, kLineHead);
        size_t last = head.size();
        while (last > 0 && IsBlank(head[last - 1])) --last;
        line.trimmed = last;
        line.last_nonblank = last > 0 ? head[last - 1] : 0;
    } else {
        line.head = head_;
        line.trimmed = trimmed_;
        line.last_nonblank = last_nonblank_;
    }
    line_begin_ = line.next;
    const bool go_on = callback_(line);
    head_.clear();
    length_ = trimmed_ = 0;
    last_nonblank_ = 0;
    stopped_ = !go_on;
    return go_on;
}

bool LineSplitter::Feed(std::string_view text) {
    if (stopped_) return false;
    size_t pos = 0;
    if (pending_cr_) {
        pending_cr_ = false;
        const bool crlf = !text.empty() && text[0] == '\n';
        if (!Emit({}, length_, crlf ? 2 : 1)) return false;
        pos = crlf ? 1 : 0;
    }
    while (pos < text.size()) {
        const size_t end = FindLineEnd(text, pos);
        if (end == std::string_view::npos) {
            Extend(text.substr(pos));
            break;
        }
        const std::string_view content = text.substr(pos, end - pos);
        if (text[end] == '\r' && end + 1 == text.size()) {
            Extend(content);  // an LF may open the next piece
            pending_cr_ = true;
            break;
        }
        const uint64_t end_length = text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1;
        bool go_on;
        if (length_ == 0) {
            go_on = Emit(content, content.size(), end_length);
        } else {
            Extend(content);
            go_on = Emit({}, length_, end_length);
        }
        if (!go_on) return false;
        pos = end + end_length;
    }
    return true;
}

bool LineSplitter::FeedZeros(uint64_t count) {
    if (stopped_) return false;
    if (pending_cr_) {
        pending_cr_ = false;
        if (!Emit({}, length_, 1)) return false;
    }
    if (count == 0) return true;
    head_.append(std::min<uint64_t>(count, kLineHead - std::min(kLineHead, head_.size())), '\0');
    length_ += count;
    trimmed_ = length_;
    last_nonblank_ = 0;
    return true;
}

bool LineSplitter::Finish() {
    if (stopped_) return false;
    if (pending_cr_) {
        pending_cr_ = false;
        return Emit({}, length_, 1);
    }
    return length_ == 0 || Emit({}, length_, 0);
}
