// Reads a fuzzed file as a configuration file, writes a mode into it, and
// checks that the mode reads back and that no line the writer does not own
// has changed; and that text read in pieces reads as the whole does.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/display_mode.h"
#include "config/ini_text.h"
#include "config/text_encoding.h"

namespace {

const TDisplayMode kMode{800, -600, 16, 2147483647};

std::string Folder() {
    static std::string folder = [] {
        std::string pattern =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/inifuzz.XXXXXX" : "/tmp/inifuzz.XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        return pattern;
    }();
    return folder;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every piece between line-end characters, empty pieces included.
std::vector<std::string> Pieces(const std::string& text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '\r' || c == '\n')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

bool IsAddedLine(const std::string& piece) {
    static const std::regex added(R"(|\[Screen\]|(Width|Height|BitsperPel|Frequency)=-?\d+)");
    return std::regex_match(piece, added);
}

// The same key line with a new value; a key line without "=" gains one
// after its name.
bool SameKeyNewValue(const std::string& before, const std::string& after) {
    size_t equals = before.find('=');
    if (equals != std::string::npos)
        return after.compare(0, equals + 1, before, 0, equals + 1) == 0;
    equals = after.find('=');
    if (equals == std::string::npos) return false;
    size_t value_end = after.find_first_not_of("-0123456789", equals + 1);
    if (value_end == std::string::npos) value_end = after.size();
    return after.substr(0, equals) + after.substr(value_end) == before;
}

// The old pieces stand in order in the new text, but for at most four whose
// value changed; what is new is only lines of the writer's own.
void CheckOnlyOwnedLinesChanged(const std::string& before, const std::string& after) {
    std::vector<std::string> old_pieces = Pieces(before), new_pieces = Pieces(after);
    size_t i = 0, j = 0;
    int changed = 0;
    while (i < old_pieces.size() && j < new_pieces.size()) {
        if (old_pieces[i] == new_pieces[j]) {
            ++i, ++j;
        } else if (SameKeyNewValue(old_pieces[i], new_pieces[j]) && ++changed <= 4) {
            ++i, ++j;
        } else if (IsAddedLine(new_pieces[j])) {
            ++j;
        } else {
            abort();
        }
    }
    if (i != old_pieces.size()) abort();
    for (; j < new_pieces.size(); ++j)
        if (!IsAddedLine(new_pieces[j])) abort();
}

bool SameEntries(const std::vector<IniEntry>& a, const std::vector<IniEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
    return true;
}

// The Screen entries of `bytes`, decoded and read in pieces cut at `cuts`
// (offsets in order), a run of NULs fed as a count.
std::vector<IniEntry> ReadInPieces(const std::string& bytes, const std::vector<size_t>& cuts) {
    TextDecoder decoder;
    IniSectionReader reader("Screen");
    std::string text;
    size_t from = 0;
    for (size_t cut : cuts) {
        std::string_view piece = std::string_view(bytes).substr(from, cut - from);
        text.clear();
        if (!piece.empty() && piece.find_first_not_of('\0') == std::string_view::npos) {
            uint64_t zeros = decoder.FeedZeros(piece.size(), text);
            reader.Feed(text);
            reader.FeedZeros(zeros);
        } else {
            decoder.Feed(piece, text);
            reader.Feed(text);
        }
        from = cut;
    }
    text.clear();
    decoder.Feed(std::string_view(bytes).substr(from), text);
    decoder.Finish(text);
    reader.Feed(text);
    reader.Finish();
    return reader.entries();
}

}  // namespace

// The file's text as a save keeps it: a mark that a killed save of a new
// file left at its end (a NUL, the file's name, a NUL and a fixed line, in
// the file's encoding) is the save's own, and the next save takes it off.
std::string WithoutLeftMark(const std::string& bytes, const std::string& name) {
    std::string mark =
        std::string(1, '\0') + name + '\0' + "displaymode: copy of an unfinished save\n";
    const bool le = bytes.starts_with("\xFF\xFE"), be = bytes.starts_with("\xFE\xFF");
    if (le || be) {
        std::string wide;
        for (char c : mark) wide += le ? std::string{c, '\0'} : std::string{'\0', c};
        mark = wide;
    }
    if (!std::string_view(bytes).ends_with(mark)) return bytes;
    return bytes.substr(0, bytes.size() - mark.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (EncodeFileText(DecodeFileText(bytes)) != bytes) abort();

    // Cuts where the input has its NUL runs and at a few places its bytes pick.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < size; ++i)
        if ((bytes[i] == '\0') != (i > 0 && bytes[i - 1] == '\0') || (i > 0 && data[i - 1] == 0xA5))
            cuts.push_back(i);
    if (!SameEntries(ReadInPieces(bytes, cuts), ReadInPieces(bytes, {}))) abort();

    const std::string path = Folder() + "/f.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    WriteDisplayMode(path, kMode);
    if (!(ReadDisplayMode(path) == kMode)) abort();
    CheckOnlyOwnedLinesChanged(DecodeFileText(WithoutLeftMark(bytes, "f.ini")).text,
                               DecodeFileText(Slurp(path)).text);
    return 0;
}
