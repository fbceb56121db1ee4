// Our copies on Windows: named so that a copy left by a killed save is
// known as ours, written whole, then moved into the file's place.
#include "platform/storage/win32/rewrite_by_copy_win32.h"

#include <cstdio>
#include <random>

#include "platform/storage/win32/rewrite_io_win32.h"
#include "platform/storage/win32/rewrite_paths_win32.h"

namespace win32_storage {

namespace {

// Our copies are named by this prefix and 16 hexadecimal digits, so that
// a copy left by a killed save is known as ours and nothing else is.
constexpr char kCopyPrefix[] = ".~displaymode-unfinished-save.";
constexpr size_t kCopyPrefixLength = sizeof kCopyPrefix - 1;
constexpr size_t kCopyNameLength = kCopyPrefixLength + 16;

bool IsCopyName(const char* name) {
    const std::string text(name);
    return text.size() == kCopyNameLength && text.compare(0, kCopyPrefixLength, kCopyPrefix) == 0 &&
           text.find_first_not_of("0123456789abcdef", kCopyPrefixLength) == std::string::npos;
}

std::string NewCopyName(std::random_device& random) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08x%08x", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    return std::string(kCopyPrefix) + digits;
}

// Puts the temporary file at `path`, over the old file there if any.
// ReplaceFileA keeps the old file's attributes, security and creation
// time; where it cannot work (another file system), a plain move over the
// old file does the same job.
bool PutInPlace(const std::string& temp, const std::string& path, bool exists) {
    if (!exists) return ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (::ReplaceFileA(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr))
        return true;
    return ::MoveFileExA(temp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

void RemoveAbandonedCopies(const std::string& folder) {
    WIN32_FIND_DATAA found;
    const std::string pattern = Joined(folder, std::string(kCopyPrefix) + "*");
    HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The pattern also matches short names: the long name must be ours.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsCopyName(found.cFileName))
            continue;
        Handle copy(::CreateFileA(
            Joined(folder, found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
}

DWORD CopyAttributes(DWORD old_attributes) {
    const DWORD kept =
        old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    return kept ? kept : FILE_ATTRIBUTE_NORMAL;
}

Copy OpenCopy::Make(const std::string& folder, const std::string& bytes, DWORD attributes) {
    std::random_device random;
    for (int attempt = 0; attempt < 8 && !file_.valid(); ++attempt) {
        path_ = Joined(folder, NewCopyName(random));
        // Others may read, write and delete it: a save is what keeps it.
        file_.Reset(::CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                  attributes, nullptr));
        if (!file_.valid() && ::GetLastError() != ERROR_FILE_EXISTS) return Copy::CannotMake;
    }
    if (!file_.valid()) return Copy::CannotMake;
    if (WriteAll(file_.get(), bytes) && ::FlushFileBuffers(file_.get())) return Copy::Made;
    Discard();
    return Copy::Failed;
}

bool OpenCopy::PutAt(const std::string& path, bool exists) {
    if (!file_.Close()) return false;
    placed_ = PutInPlace(path_, path, exists);
    return placed_;
}

void OpenCopy::Discard() {
    if (placed_ || path_.empty()) return;
    if (file_.valid()) file_.Close();
    ::DeleteFileA(path_.c_str());
    path_.clear();
}

bool StoreBeside(const std::string& path, const std::string& bytes) {
    const std::string folder = FolderOf(path);
    RemoveAbandonedCopies(folder);
    OpenCopy copy;
    return copy.Make(folder, bytes, FILE_ATTRIBUTE_NORMAL) == Copy::Made && copy.PutAt(path, false);
}

}  // namespace win32_storage
