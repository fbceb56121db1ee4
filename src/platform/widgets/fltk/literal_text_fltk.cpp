// Text drawn as it stands, in lines that fit a width.
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cmath>

#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

// Breaks text into lines that fit a pixel width and paints such lines one below the other.
// WrapLines cuts the text at newlines, and WrapParagraph fills one shared list of lines from each
// piece, which a LiteralText then holds for drawing. Measuring uses whatever font fl_font last
// selected, so callers select the drawing font and size before wrapping.
int Width(const std::string& text) {
    return static_cast<int>(std::ceil(fl_width(text.data(), static_cast<int>(text.size()))));
}

// The length of the longest start of `word` (whole characters, at least
// one) that fits the width.
size_t FittingPrefix(const std::string& word, int width) {
    size_t fits = 0;
    for (size_t end = 0; end < word.size();) {
        const int length = fl_utf8len1(word[end]);
        end = std::min(word.size(), end + static_cast<size_t>(length > 0 ? length : 1));
        // The first character is taken even when it is too wide; otherwise WrapParagraph's loop
        // would erase nothing and never end.
        if (fits > 0 && Width(word.substr(0, end)) > width) break;
        fits = end;
    }
    return fits;
}

void WrapParagraph(const std::string& paragraph, int width, std::vector<std::string>& lines) {
    std::string line;
    bool first = true;
    // With "<=", an empty paragraph still gives one empty line, and a trailing blank adds a last
    // empty word.
    for (size_t start = 0; start <= paragraph.size();) {
        size_t blank = paragraph.find(' ', start);
        if (blank == std::string::npos) blank = paragraph.size();
        std::string word = paragraph.substr(start, blank - start);
        start = blank + 1;
        // Testing the flag, not an empty line, keeps leading blanks: " a" gives the words "" and
        // "a", joined again as " a".
        const std::string joined = first ? word : line + " " + word;
        first = false;
        if (Width(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // A word wider than the line is broken where the width ends.
        while (Width(word) > width) {
            const size_t fits = FittingPrefix(word, width);
            lines.push_back(word.substr(0, fits));
            word.erase(0, fits);
        }
        // The remainder stays open, so the next word can join it.
        line = word;
    }
    lines.push_back(line);
}

}  // namespace

std::vector<std::string> WrapLines(const std::string& text, int width) {
    std::vector<std::string> lines;
    // "a\n" gives "a" and an empty line.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        WrapParagraph(text.substr(start, end - start), width, lines);
        start = end + 1;
    }
    return lines;
}

int WidestLine(const std::vector<std::string>& lines) {
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, Width(line));
    return widest;
}

LiteralText::LiteralText(int x, int y, int w, int h, std::string text,
                         std::vector<std::string> lines, Fl_Font font, int size)
    : Fl_Box(x, y, w, h), text_(std::move(text)), lines_(std::move(lines)) {
    labelfont(font);
    labelsize(size);
}

void LiteralText::SetLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    redraw();
}

void LiteralText::draw() {
    draw_box();
    fl_font(labelfont(), labelsize());
    fl_color(labelcolor());
    fl_push_clip(x(), y(), w(), h());
    // fl_draw places text by its baseline: with y 10, height 14 and descent 3, lines sit at 21, 35
    // and so on.
    int baseline = y() + fl_height() - fl_descent();
    for (const std::string& line : lines_) {
        fl_draw(line.data(), static_cast<int>(line.size()), x(), baseline);
        baseline += fl_height();
    }
    fl_pop_clip();
}

}  // namespace fltk_backend
