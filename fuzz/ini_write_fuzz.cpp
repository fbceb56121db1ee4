// Reads a fuzzed file as a configuration file, writes a mode into it, and
// checks that the mode reads back and that no line the writer does not own
// has changed.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config/display_mode.h"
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

bool SameKeyNewValue(const std::string& before, const std::string& after) {
    size_t equals = before.find('=');
    return equals != std::string::npos && after.compare(0, equals + 1, before, 0, equals + 1) == 0;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (EncodeFileText(DecodeFileText(bytes)) != bytes) abort();

    const std::string path = Folder() + "/f.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    WriteDisplayMode(path, kMode);
    if (!(ReadDisplayMode(path) == kMode)) abort();
    CheckOnlyOwnedLinesChanged(DecodeFileText(bytes).text, DecodeFileText(Slurp(path)).text);
    return 0;
}
