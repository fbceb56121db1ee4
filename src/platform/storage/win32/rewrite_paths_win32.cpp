// Paths split and joined by characters of the ANSI code page, and the path
// that the system gives for an open file.
#include "platform/storage/win32/rewrite_paths_win32.h"

#include "platform/storage/win32/handle_win32.h"

namespace win32_storage {

namespace {

// Where the name begins in a path: after its last delimiter, found by
// characters, since in a double-byte code page (932, 936, 949, 950) the
// second byte of a character may be the byte of "\" (表 is 0x95 0x5C).
// Where the last character of `text` begins (npos for no character).
size_t LastCharacter(const std::string& text) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        last = i;
        if (::IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size())
            ++i;  // the trail byte is part of the character
    }
    return last;
}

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
    const size_t last = LastCharacter(folder);
    if (last == std::string::npos) return name;
    // A character of two bytes is never a delimiter, whatever its second byte.
    const char c = folder[last];
    const bool delimited = last + 1 == folder.size() && (c == '\\' || c == '/' || c == ':');
    return delimited ? folder + name : folder + "\\" + name;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    std::wstring wide(text.size(), L'\0');  // never more characters than bytes
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
    wide.resize(static_cast<size_t>(length > 0 ? length : 0));
    return wide;
}

size_t CharactersIn(const std::string& path) {
    return Wide(path).size();
}

std::wstring Unlimited(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return std::wstring();
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return std::wstring();
    full.resize(length);
    if (full.rfind(L"\\\\?\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring JoinedWide(const std::wstring& folder, const std::wstring& name) {
    return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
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
