// Rewriting a whole file on Windows: by writing a copy beside it and moving
// it over the old one where that keeps it the same file for everyone, else
// by writing the new content over the old in place.
#include <optional>
#include <string>

#include "platform/layer/files.h"
#include "platform/storage/win32/handle_win32.h"
#include "platform/storage/win32/rewrite_by_copy_win32.h"
#include "platform/storage/win32/rewrite_in_place_win32.h"
#include "platform/storage/win32/rewrite_io_win32.h"
#include "platform/storage/win32/rewrite_paths_win32.h"

namespace win32_storage {

namespace {

using Edit = std::function<std::string(const std::optional<std::string>&)>;

// Whether the file opened for a rewrite is one on disk, small enough to
// hold in memory; `info` gets what the system knows of it.
bool Rewritable(const Handle& file, BY_HANDLE_FILE_INFORMATION* info) {
    LARGE_INTEGER size;
    return file.valid() && ::GetFileType(file.get()) == FILE_TYPE_DISK &&
           ::GetFileSizeEx(file.get(), &size) &&
           static_cast<uint64_t>(size.QuadPart) <= kMaxRewriteSize &&
           ::GetFileInformationByHandle(file.get(), info);
}

// How long a file that another program holds is waited for: long enough
// for a program that reads or writes it in passing, short enough for a
// click.
constexpr ULONGLONG kWaitForOthersMs = 2000;
constexpr DWORD kRetryEveryMs = 50;

// Whether the failure is another program holding the file in a way that
// leaves no room for this call, which it may soon stop doing.
bool HeldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Calls `open` until it gives an open file or fails for another reason
// than another program holding the file, up to `deadline`.
template <typename Open>
HANDLE OpenWaiting(ULONGLONG deadline, const Open& open) {
    for (;;) {
        HANDLE handle = open();
        if (handle != INVALID_HANDLE_VALUE || !HeldByAnother(::GetLastError()) ||
            ::GetTickCount64() >= deadline)
            return handle;
        ::Sleep(kRetryEveryMs);
    }
}

// Whether the file at `path` may be replaced: no other program holds it
// without letting it be deleted. Waits up to `deadline` for one that does.
bool Replaceable(const std::string& path, ULONGLONG deadline) {
    Handle probe(OpenWaiting(deadline, [&] {
        return ::CreateFileA(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }));
    return probe.valid();
}

// Puts a finished copy of `bytes`, with the file's attributes, at the
// file's own path: whether the path holds it, or nothing when no copy can
// be made in that folder (the file is then still open, to be written in
// place).
std::optional<bool> ReplaceByCopy(Handle& file, const std::string& own_path, const std::string& old,
                                  const std::string& bytes, DWORD attributes) {
    OpenCopy copy;
    switch (copy.Make(FolderOf(own_path), bytes, CopyAttributes(attributes), Room::WithinMaxPath)) {
        case Copy::Made:
            file.Close();  // the replacing opens the file itself
            return copy.PutAt(own_path, &old);
        case Copy::Failed:
            return false;
        case Copy::CannotMake:
            break;
    }
    return std::nullopt;
}

// Rewrites an existing file. A finished copy is put in its place when that
// keeps it the same file for everyone: one name (a hard-linked file's
// other names would keep the old content), found at its own path (a
// symbolic link stays and its target is replaced), in a folder that takes
// a new file, and that no other program holds without letting it be
// replaced. Otherwise the content is written in place, whole. Another
// program holding the file is waited for, for a short time.
bool RewriteExisting(const std::string& path, DWORD attributes, const Edit& edit) {
    const ULONGLONG deadline = ::GetTickCount64() + kWaitForOthersMs;
    // Moving a file over it would pass by the read-only mark and the
    // file's permissions: it must be open for writing first. A file that
    // cannot be read is refused, not taken as empty.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    Handle file(OpenWaiting(deadline, [&] {
        return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
    BY_HANDLE_FILE_INFORMATION info;
    if (!Rewritable(file, &info)) return false;
    const std::optional<std::string> old = ReadAll(file.get());
    if (!old) return false;
    const std::string bytes = edit(old);

    const std::optional<std::string> own_path =
        info.nNumberOfLinks == 1 ? PathOfOpenFile(file.get(), info) : std::nullopt;
    RemoveAbandonedCopies(FolderOf(own_path ? *own_path : path));
    if (own_path && Replaceable(*own_path, deadline)) {
        const std::optional<bool> replaced =
            ReplaceByCopy(file, *own_path, *old, bytes, info.dwFileAttributes);
        if (replaced) return *replaced;
    }
    return WriteInPlace(file.get(), *old, bytes);
}

}  // namespace

}  // namespace win32_storage

bool RewriteFile(const std::string& path,
                 const std::function<std::string(const std::optional<std::string>&)>& edit) {
    // Wildcards name no file; "?" is also what stands for a character that
    // the ANSI code page cannot hold.
    if (path.find_first_of("?*") != std::string::npos) return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing folder is not made: only a missing file may be created.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND &&
               win32_storage::StoreBeside(path, edit(std::nullopt));
    }
    return win32_storage::RewriteExisting(path, attributes, edit);
}
