// Whole-file storage on Windows: reads a file in pieces, and rewrites one
// by writing a copy beside it and moving it over the old one.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/layer/files.h"

#include "platform/win32/win32.h"

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    void Reset(HANDLE handle) {
        if (valid()) ::CloseHandle(handle_);
        handle_ = handle;
    }
    bool Close() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where the name begins in a path: after its last delimiter, found by
// characters, since in a double-byte code page (932, 936, 949, 950) the
// second byte of a character may be the byte of "\" (表 is 0x95 0x5C).
size_t LastDelimiter(const std::string& path) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (::IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size())
            ++i;  // the trail byte is part of the character
        else if (path[i] == '\\' || path[i] == '/')
            last = i;
    }
    return last;
}

// The folder that holds a path's file, where its temporary file goes. A
// drive's root keeps its backslash ("C:\"); a bare name is in ".".
std::string FolderOf(const std::string& path) {
    const size_t delimiter = LastDelimiter(path);
    if (delimiter == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
    if (delimiter == 0 || (delimiter == 2 && path[1] == ':')) return path.substr(0, delimiter + 1);
    return path.substr(0, delimiter);
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

// The whole content of an open file, when it is no larger than a rewrite
// may hold.
std::optional<std::string> ReadAll(HANDLE file) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return std::nullopt;
        if (read == 0) return bytes;
        bytes.append(buffer, read);
        if (bytes.size() > kMaxRewriteSize) return std::nullopt;
    }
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

std::string Joined(const std::string& folder, const std::string& name) {
    const char last = folder.empty() ? '\\' : folder.back();
    return last == '\\' || last == '/' || last == ':' ? folder + name : folder + "\\" + name;
}

// Deletes the copies that killed saves left in `folder`. A save in progress
// holds its copy open; the copy is deleted only through a handle that no
// one else shares, so a live copy cannot be, and a look-alike name is never
// touched.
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

// The attributes that the new content takes from the old file: given to
// the copy when it is made, they go with it into the old file's place
// (Wine's ReplaceFile does not carry them over). The read-only mark never
// gets this far; a new file takes none.
DWORD CopyAttributes(DWORD old_attributes) {
    const DWORD kept =
        old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    return kept ? kept : FILE_ATTRIBUTE_NORMAL;
}

enum class Copy { Made, CannotMake, Failed };

// A finished copy, still open so that no other save deletes it as
// abandoned. Close it only to put it in place.
class OpenCopy {
public:
    // Writes `bytes` to a new copy in `folder`. CannotMake when the folder
    // takes no new file; Failed when the writing itself failed.
    Copy Make(const std::string& folder, const std::string& bytes, DWORD attributes) {
        std::random_device random;
        for (int attempt = 0; attempt < 8 && !file_.valid(); ++attempt) {
            char digits[17];
            std::snprintf(digits, sizeof digits, "%08x%08x", static_cast<unsigned>(random()),
                          static_cast<unsigned>(random()));
            path_ = Joined(folder, std::string(kCopyPrefix) + digits);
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
    ~OpenCopy() { Discard(); }

    // Puts the copy at `path`. The copy is closed first: the system's
    // replacing opens it itself and shares it with no one. Should another
    // save take it for abandoned in that moment, this save fails and the
    // old file stays.
    bool PutAt(const std::string& path, bool exists) {
        if (!file_.Close()) return false;
        placed_ = PutInPlace(path_, path, exists);
        return placed_;
    }

private:
    void Discard() {
        if (placed_ || path_.empty()) return;
        if (file_.valid()) file_.Close();
        ::DeleteFileA(path_.c_str());
        path_.clear();
    }
    Handle file_{INVALID_HANDLE_VALUE};
    std::string path_;
    bool placed_ = false;
};

// Writes `bytes` to a temporary file beside `path` and puts it there.
bool StoreBeside(const std::string& path, const std::string& bytes) {
    const std::string folder = FolderOf(path);
    RemoveAbandonedCopies(folder);
    OpenCopy copy;
    return copy.Make(folder, bytes, FILE_ATTRIBUTE_NORMAL) == Copy::Made && copy.PutAt(path, false);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The path of the open file itself, with every link on the way followed
// (a symbolic link's target, not the link), and only when that path
// still names this very file and is no link itself.
std::optional<std::string> PathOfOpenFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
    char buffer[4 * MAX_PATH];
    const DWORD length = ::GetFinalPathNameByHandleA(file, buffer, sizeof buffer,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof buffer) return std::nullopt;
    std::string path(buffer, length);
    // The system gives it in its long form: \\?\C:\... or \\?\UNC\server\...
    if (path.rfind("\\\\?\\UNC\\", 0) == 0)
        path = "\\\\" + path.substr(8);
    else if (path.rfind("\\\\?\\", 0) == 0)
        path = path.substr(4);
    if (path.size() >= MAX_PATH) return std::nullopt;
    Handle named(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION named_info;
    if (!named.valid() || !::GetFileInformationByHandle(named.get(), &named_info) ||
        (named_info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !SameFile(info, named_info))
        return std::nullopt;
    return path;
}

// Writes the new content over the old in the same file. Room is taken
// first, so that a full disk stops it before any byte changes; should a
// write still fail, the old content is put back.
bool WriteInPlace(HANDLE file, const std::string& old, const std::string& bytes) {
    auto write_at_start = [file](const std::string& content) {
        LARGE_INTEGER start{}, size{};
        size.QuadPart = static_cast<LONGLONG>(content.size());
        return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && WriteAll(file, content) &&
               ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    };
    if (bytes.size() > old.size()) {
        LARGE_INTEGER size{};
        size.QuadPart = static_cast<LONGLONG>(bytes.size());
        if (!::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
            // Nothing of the old content changed; only its length, if that.
            size.QuadPart = static_cast<LONGLONG>(old.size());
            ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
            ::SetEndOfFile(file);
            return false;
        }
    }
    if (write_at_start(bytes) && ::FlushFileBuffers(file)) return true;
    write_at_start(old);
    ::FlushFileBuffers(file);
    return false;
}

// Rewrites an existing file. A finished copy is put in its place when that
// keeps it the same file for everyone: one name (a hard-linked file's
// other names would keep the old content), found at its own path (a
// symbolic link stays and its target is replaced), in a folder that takes
// a new file. Otherwise the content is written in place, whole.
bool RewriteExisting(const std::string& path, DWORD attributes,
                     const std::function<std::string(const std::optional<std::string>&)>& edit) {
    // Moving a file over it would pass by the read-only mark and the
    // file's permissions: it must be open for writing first. A file that
    // cannot be read is refused, not taken as empty.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    Handle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileSizeEx(file.get(), &size) ||
        static_cast<uint64_t>(size.QuadPart) > kMaxRewriteSize ||
        !::GetFileInformationByHandle(file.get(), &info))
        return false;
    const std::optional<std::string> old = ReadAll(file.get());
    if (!old) return false;
    const std::string bytes = edit(old);

    const std::optional<std::string> own_path =
        info.nNumberOfLinks == 1 ? PathOfOpenFile(file.get(), info) : std::nullopt;
    RemoveAbandonedCopies(FolderOf(own_path ? *own_path : path));
    if (own_path) {
        OpenCopy copy;
        switch (copy.Make(FolderOf(*own_path), bytes, CopyAttributes(info.dwFileAttributes))) {
            case Copy::Made:
                file.Close();  // the replacing opens the file itself
                return copy.PutAt(*own_path, true);
            case Copy::Failed:
                return false;
            case Copy::CannotMake:
                break;
        }
    }
    return WriteInPlace(file.get(), *old, bytes);
}

}  // namespace

bool ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& bytes,
                      const std::function<bool(uint64_t)>&) {
    // Only files on disk: a pipe or a device could block or never end.
    Handle file(::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                        nullptr))
            return false;
        if (read == 0 || !bytes(std::string_view(buffer.data(), read))) return true;
    }
}

bool RewriteFile(const std::string& path,
                 const std::function<std::string(const std::optional<std::string>&)>& edit) {
    // Wildcards name no file; "?" is also what stands for a character that
    // the ANSI code page cannot hold.
    if (path.find_first_of("?*") != std::string::npos) return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing folder is not made: only a missing file may be created.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND && StoreBeside(path, edit(std::nullopt));
    }
    return RewriteExisting(path, attributes, edit);
}
