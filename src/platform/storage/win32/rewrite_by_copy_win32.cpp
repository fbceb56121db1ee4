// Our copies on Windows: named so that a copy left by a killed save is
// known as ours, written whole, then moved into the file's place. They are
// handled by their paths in the wide, unlimited form, so that a folder
// near MAX_PATH still has room for their names.
#include "platform/storage/win32/rewrite_by_copy_win32.h"

#include <cstdio>
#include <random>

#include "platform/storage/win32/rewrite_io_win32.h"
#include "platform/storage/win32/rewrite_paths_win32.h"

namespace win32_storage {

namespace {

// Our copies are named by this prefix and 16 hexadecimal digits, so that
// a copy left by a killed save is known as ours and nothing else is.
constexpr wchar_t kCopyPrefix[] = L".~displaymode-unfinished-save.";
constexpr size_t kCopyPrefixLength = sizeof kCopyPrefix / sizeof kCopyPrefix[0] - 1;
constexpr size_t kCopyNameLength = kCopyPrefixLength + 16;

bool IsCopyName(const wchar_t* name) {
    const std::wstring text(name);
    return text.size() == kCopyNameLength && text.compare(0, kCopyPrefixLength, kCopyPrefix) == 0 &&
           text.find_first_not_of(L"0123456789abcdef", kCopyPrefixLength) == std::wstring::npos;
}

std::wstring NewCopyName(std::random_device& random) {
    wchar_t digits[17];
    std::swprintf(digits, sizeof digits / sizeof digits[0], L"%08x%08x",
                  static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    return std::wstring(kCopyPrefix) + digits;
}

bool Missing(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Makes `path` anew, where no file is, holding `bytes`.
bool WriteNew(const std::wstring& path, const std::string& bytes) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    if (WriteAll(file.get(), bytes) && ::FlushFileBuffers(file.get())) return file.Close();
    file.Close();
    ::DeleteFileW(path.c_str());
    return false;
}

}  // namespace

void RemoveAbandonedCopies(const std::string& folder) {
    const std::wstring wide_folder = Unlimited(folder);
    if (wide_folder.empty()) return;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = JoinedWide(wide_folder, std::wstring(kCopyPrefix) + L"*");
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The pattern also matches short names: the long name must be ours.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsCopyName(found.cFileName))
            continue;
        Handle copy(::CreateFileW(
            JoinedWide(wide_folder, found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

DWORD CopyAttributes(DWORD old_attributes) {
    const DWORD kept =
        old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    return kept ? kept : FILE_ATTRIBUTE_NORMAL;
}

Copy OpenCopy::Make(const std::string& folder, const std::string& bytes, DWORD attributes,
                    Room room) {
    const std::wstring wide_folder = Unlimited(folder);
    if (wide_folder.empty()) return Copy::CannotMake;
    if (room == Room::WithinMaxPath &&
        CharactersIn(Joined(folder, std::string(kCopyNameLength, 'x'))) >= MAX_PATH)
        return Copy::CannotMake;
    std::random_device random;
    for (int attempt = 0; attempt < 8 && !file_.valid(); ++attempt) {
        path_ = JoinedWide(wide_folder, NewCopyName(random));
        // Others may read, write and delete it: a save is what keeps it.
        file_.Reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                  attributes, nullptr));
        if (!file_.valid() && ::GetLastError() != ERROR_FILE_EXISTS) {
            path_.clear();
            return Copy::CannotMake;
        }
    }
    if (!file_.valid()) {
        path_.clear();
        return Copy::CannotMake;
    }
    if (WriteAll(file_.get(), bytes) && ::FlushFileBuffers(file_.get())) return Copy::Made;
    Discard();
    return Copy::Failed;
}

bool OpenCopy::PutAt(const std::string& path, const std::string* old) {
    if (!file_.Close()) return false;
    const std::wstring target = Wide(path);
    if (!old) {
        kept_ = ::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        return kept_;
    }
    // ReplaceFile keeps the old file's attributes, security and creation
    // time. What it leaves when it fails is told by its error.
    if (::ReplaceFileW(target.c_str(), path_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
        kept_ = true;
        return true;
    }
    switch (::GetLastError()) {
        case ERROR_NOT_SAME_DEVICE:
            // The file is on another volume than its folder shows: only a
            // plain move gets there (the old file stays should it fail).
            kept_ = ::MoveFileExW(path_.c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            return kept_;
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            // The old file has left its name and the copy did not take it.
            // The copy goes there now; failing that the old content, which
            // this save still holds; failing both the copy stays, the one
            // thing that holds the content.
            if (!Missing(target)) return false;
            if (::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
                kept_ = true;
                return true;
            }
            kept_ = !WriteNew(target, *old);
            return false;
        default:
            // ERROR_UNABLE_TO_REMOVE_REPLACED, a file in use, and any failure
            // before these: the old file is as it was.
            return false;
    }
}

void OpenCopy::Discard() {
    if (kept_ || path_.empty()) return;
    if (file_.valid()) file_.Close();
    ::DeleteFileW(path_.c_str());
    path_.clear();
}

bool StoreBeside(const std::string& path, const std::string& bytes) {
    const std::string folder = FolderOf(path);
    RemoveAbandonedCopies(folder);
    OpenCopy copy;
    return copy.Make(folder, bytes, FILE_ATTRIBUTE_NORMAL, Room::AnyLength) == Copy::Made &&
           copy.PutAt(path, nullptr);
}

}  // namespace win32_storage
