// Whole-file storage on Windows: reads a file in pieces, and rewrites one
// by writing a temporary file beside it and moving it over the old one.
#include <algorithm>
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

enum class Copy { Made, CannotMake, Failed };

// Writes `bytes` to a new temporary file in `folder`. CannotMake when the
// folder takes no new file; Failed when the writing itself failed.
Copy WriteCopy(const std::string& folder, const std::string& bytes, std::string& temp) {
    char name[MAX_PATH];
    // Wine names a temporary file even where it cannot make one: the
    // folder is closed to us when the name cannot be opened either.
    if (!::GetTempFileNameA(folder.c_str(), "dm", 0, name)) return Copy::CannotMake;
    temp = name;
    bool written;
    {
        Handle file(::CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            ::DeleteFileA(name);
            return Copy::CannotMake;
        }
        written = WriteAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
        written = file.Close() && written;
    }
    if (written) return Copy::Made;
    ::DeleteFileA(name);
    return Copy::Failed;
}

// Writes `bytes` to a temporary file beside `path` and puts it there.
bool StoreBeside(const std::string& path, const std::string& bytes, bool exists) {
    std::string temp;
    if (WriteCopy(FolderOf(path), bytes, temp) != Copy::Made) return false;
    if (!PutInPlace(temp, path, exists)) {
        ::DeleteFileA(temp.c_str());
        return false;
    }
    return true;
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
    if (own_path) {
        std::string temp;
        switch (WriteCopy(FolderOf(*own_path), bytes, temp)) {
            case Copy::Made:
                file.Close();  // the replacing opens the file itself
                if (PutInPlace(temp, *own_path, true)) return true;
                ::DeleteFileA(temp.c_str());
                return false;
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
        return ::GetLastError() == ERROR_FILE_NOT_FOUND &&
               StoreBeside(path, edit(std::nullopt), false);
    }
    return RewriteExisting(path, attributes, edit);
}
