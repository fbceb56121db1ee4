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

// The content of an existing file that may be replaced: a file on disk (no
// folder, no device), not marked read-only, that we may open for reading
// and writing, and no larger than a rewrite may hold. Moving a file over it
// would otherwise pass by the read-only mark and the file's permissions; a
// file that cannot be read is refused, not taken as empty.
std::optional<std::string> ReplaceableContent(const std::string& path, DWORD attributes) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return std::nullopt;
    Handle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileSizeEx(file.get(), &size) ||
        static_cast<uint64_t>(size.QuadPart) > kMaxRewriteSize)
        return std::nullopt;
    return ReadAll(file.get());
}

// Puts the temporary file in the old one's place. ReplaceFileA keeps the
// old file's attributes, security and creation time; where it cannot work
// (another file system), a plain move over the old file does the same job.
bool PutInPlace(const std::string& temp, const std::string& path, bool exists) {
    if (!exists) return ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (::ReplaceFileA(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr))
        return true;
    return ::MoveFileExA(temp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Writes `bytes` to a temporary file in `folder` and puts it at `path`.
bool StoreBeside(const std::string& path, const std::string& bytes, bool exists) {
    char temp[MAX_PATH];
    if (!::GetTempFileNameA(FolderOf(path).c_str(), "dm", 0, temp)) return false;
    bool written;
    {
        Handle file(::CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        written = file.valid() && WriteAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
        written = (!file.valid() || file.Close()) && written;
    }
    if (!written || !PutInPlace(temp, path, exists)) {
        ::DeleteFileA(temp);
        return false;
    }
    return true;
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
    const std::optional<std::string> old = ReplaceableContent(path, attributes);
    return old && StoreBeside(path, edit(old), true);
}
