/*
 * Splits paths by text search alone, without touching the disk, and wraps the fill-or-report-size
 * call GetCurrentDirectoryA into an optional string.
 */
#include "platform/layer/sysutils.h"

#include <vector>

#include "platform/layer/winapi.h"

std::string ExtractFileDir(const std::string& path) {
    const size_t delimiter = path.find_last_of(winapi::PathDelim);
    if (delimiter == std::string::npos) return std::string();
    // A delimiter at position 0 is kept: "/a" gives "/", as an empty result would mean no folder.
    return delimiter == 0 ? path.substr(0, 1) : path.substr(0, delimiter);
}

std::string ExtractFileName(const std::string& path) {
    // With no delimiter, npos + 1 wraps to 0 and the whole path is the name.
    return path.substr(path.find_last_of(winapi::PathDelim) + 1);
}

std::optional<std::string> GetCurrentDir() {
    std::vector<char> buffer(winapi::MAX_PATH + 1);
    winapi::DWORD length =
        winapi::GetCurrentDirectoryA(static_cast<winapi::DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        // Deeper than the usual buffer: ask again with the size it needs.
        buffer.resize(length);
        length =
            winapi::GetCurrentDirectoryA(static_cast<winapi::DWORD>(buffer.size()), buffer.data());
    }
    // The directory can change between the two calls; a length that still does not fit is a needed
    // size, not a path.
    if (length == 0 || length >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), length);
}
