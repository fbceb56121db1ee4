#include "config/ini_lines.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kMaxValueLength = 2047;  // what a profile read's buffer holds

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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

// The first CR or LF at or after `from`, or npos: sixteen bytes at a look
// where the processor allows, so that short lines and long ones, with
// either line end, cost alike.
size_t FindLineEnd(std::string_view text, size_t from) {
    const char* p = text.data();
    const size_t n = text.size();
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; from + 16 <= n; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
        const int ends =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        if (ends != 0)
            return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(ends)));
    }
#endif
    for (; from < n; ++from)
        if (p[from] == '\n' || p[from] == '\r') return from;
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
    blanks_only_ = true;
    const bool go_on = callback_(line);
    head_.clear();
    length_ = trimmed_ = 0;
    last_nonblank_ = 0;
    stopped_ = !go_on;
    return go_on;
}

// The start of the first line at or after `pos` that may open the section
// skipped to (its first non-blank "[", then the name, when it lies in this
// piece), or the text's end.
size_t LineSplitter::SkipToHeader(std::string_view text, size_t pos) {
    for (size_t from = pos;;) {
        const void* hit = std::memchr(text.data() + from, '[', text.size() - from);
        if (!hit) break;
        const size_t bracket = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        from = bracket + 1;
        size_t start = bracket;
        while (start > pos && IsBlank(text[start - 1])) --start;
        if (!(start > pos ? text[start - 1] == '\r' || text[start - 1] == '\n' : blanks_only_))
            continue;
        // A header: its name decides, unless the line goes on past this
        // piece. It is compared as it is read, so that most others are
        // turned down at their first letters.
        size_t at = from;
        while (at < text.size() && IsBlank(text[at])) ++at;
        size_t matched = 0;
        while (matched < skip_to_.size() && at < text.size() &&
               LowerAscii(text[at]) == LowerAscii(skip_to_[matched])) {
            ++at;
            ++matched;
        }
        while (matched == skip_to_.size() && at < text.size() && IsBlank(text[at])) ++at;
        if (at == text.size() || (matched == skip_to_.size() && text[at] == ']')) return start;
    }
    size_t end = text.size();
    while (end > pos && IsBlank(text[end - 1])) --end;
    if (end > pos) blanks_only_ = text[end - 1] == '\r' || text[end - 1] == '\n';
    return text.size();
}

void LineSplitter::FilterLines(std::string_view first_bytes) {
    std::fill(std::begin(wanted_), std::end(wanted_), false);
    for (char c : first_bytes) wanted_[static_cast<unsigned char>(c)] = true;
    std::copy(std::begin(wanted_), std::end(wanted_), std::begin(look_));
    // A line that begins with a line end is empty: that line end's own
    // turn comes next.
    for (char c : {' ', '\t'}) look_[static_cast<unsigned char>(c)] = true;
    skipping_ = Skipping::Filter;
}

// The start of the first line at or after `pos` whose first non-blank is a
// byte wanted, or the text's end. The line ends are found sixteen bytes at
// a look, and a line whose first byte is plainly not wanted costs no more.
size_t LineSplitter::SkipToWanted(std::string_view text, size_t pos) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = pos, start = pos;
    bool at_start = blanks_only_;
    for (;;) {
        if (at_start) {
            while (i < n && IsBlank(p[i])) ++i;
            if (i == n) {
                blanks_only_ = true;
                return n;
            }
            const char c = p[i];
            if (c == '\n' || c == '\r') {
                start = ++i;
                continue;
            }
            if (wanted_[static_cast<unsigned char>(c)]) {
                blanks_only_ = true;
                return start;
            }
            at_start = false;
            ++i;
        }
        // In a line passed over: on to the next line that needs a closer look.
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        auto line_ends = [&](size_t at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)))));
        };
        for (; i + 64 <= n && !at_start; i += at_start ? 0 : 64) {
            uint64_t ends = line_ends(i) | line_ends(i + 16) << 16 | line_ends(i + 32) << 32 |
                            line_ends(i + 48) << 48;
            for (; ends != 0; ends &= ends - 1) {
                const size_t next = i + static_cast<size_t>(__builtin_ctzll(ends)) + 1;
                if (next < n && !look_[static_cast<unsigned char>(p[next])]) continue;
                start = i = next;
                at_start = true;
                break;
            }
        }
        if (at_start) continue;
#endif
        const size_t end = FindLineEnd(text, i);
        if (end == std::string_view::npos) {
            blanks_only_ = false;
            return n;
        }
        start = i = end + 1;
        at_start = true;
    }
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
        if (skipping_ != Skipping::No && length_ == 0) {
            pos = skipping_ == Skipping::ToSection ? SkipToHeader(text, pos)
                                                   : SkipToWanted(text, pos);
            if (pos == text.size()) break;
            line_begin_ = offset_ + pos;
        }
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
    offset_ += text.size();
    return true;
}

bool LineSplitter::FeedZeros(uint64_t count) {
    if (stopped_) return false;
    if (pending_cr_) {
        pending_cr_ = false;
        if (!Emit({}, length_, 1)) return false;
    }
    offset_ += count;
    if (count == 0) return true;
    if (skipping_ != Skipping::No && length_ == 0) {
        blanks_only_ = false;
        return true;
    }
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
