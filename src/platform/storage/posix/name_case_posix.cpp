// Finding a file's name whatever its letter case.
#include "platform/storage/posix/name_case_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace posix_names {
namespace {

// Only A to Z change, whatever the locale; bytes of UTF-8 letters pass through and must match
// exactly.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    // Both must end together, or "cur" would match "cur.ini".
    return i == a.size() && !b[i];
}

struct CloseDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

std::string FoundIgnoringCase(const std::string& path) {
    struct stat st;
    // An exact name wins before any search; lstat counts a link as found even when its target is
    // gone.
    if (::lstat(path.c_str(), &st) == 0) return path;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return path;
    // The slash stays on, so the entry's name can be appended directly; a bare name has an empty
    // folder and searches ".".
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::unique_ptr<DIR, CloseDirectory> directory(
        ::opendir(folder.empty() ? "." : folder.c_str()));
    if (!directory) return path;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (!SameIgnoringCase(name, entry->d_name)) continue;
        if (found) return path;  // two or more: none is the one meant
        found = entry->d_name;
    }
    // "/data/CUR.INI" becomes "/data/cur.ini" when that is the single match; the folder part keeps
    // the case it was given.
    return found ? folder + *found : path;
}

}  // namespace posix_names
