// Paths split and joined by characters of the ANSI code page, and the path
// that the system gives for an open file.
#include "platform/storage/win32/rewrite_paths_win32.h"

#include "platform/storage/win32/handle_win32.h"

namespace win32_storage {

namespace {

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

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The system gives a final path in its long form: \\?\C:\... or
// \\?\UNC\server\...; the ANSI calls take the short one.
std::string WithoutLongPrefix(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const size_t delimiter = LastDelimiter(path);
    if (delimiter == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
    if (delimiter == 0 || (delimiter == 2 && path[1] == ':')) return path.substr(0, delimiter + 1);
    return path.substr(0, delimiter);
}

std::string Joined(const std::string& folder, const std::string& name) {
    const char last = folder.empty() ? '\\' : folder.back();
    return last == '\\' || last == '/' || last == ':' ? folder + name : folder + "\\" + name;
}

std::optional<std::string> PathOfOpenFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
    char buffer[4 * MAX_PATH];
    const DWORD length = ::GetFinalPathNameByHandleA(file, buffer, sizeof buffer,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof buffer) return std::nullopt;
    const std::string path = WithoutLongPrefix(std::string(buffer, length));
    if (path.size() >= MAX_PATH) return std::nullopt;
    Handle named(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION named_info;
    if (!named.valid() || !::GetFileInformationByHandle(named.get(), &named_info) ||
        (named_info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !SameFile(info, named_info))
        return std::nullopt;
    return path;
}

}  // namespace win32_storage
