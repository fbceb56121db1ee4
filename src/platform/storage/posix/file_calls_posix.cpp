// The current directory and a path's attributes, from POSIX.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/layer/winapi.h"
#include "platform/storage/posix/name_case_posix.h"

namespace winapi {

const char PathDelim = '/';

DWORD GetCurrentDirectoryA(DWORD nBufferLength, char* lpBuffer) {
    std::string directory(256, '\0');
    // getcwd reports a buffer that is too small as ERANGE, so the size doubles from 256 until the
    // path fits; other errors end as 0.
    while (!::getcwd(directory.data(), directory.size())) {
        if (errno != ERANGE) return 0;
        directory.resize(directory.size() * 2);
    }
    const size_t length = std::strlen(directory.c_str());
    // The two results differ by the zero: "/home" in a buffer of 5 returns 6, the size needed,
    // while in a buffer of 6 it returns 5, the length.
    if (length + 1 > nBufferLength) return static_cast<DWORD>(length + 1);
    std::memcpy(lpBuffer, directory.c_str(), length + 1);
    return static_cast<DWORD>(length);
}

// As on Windows, a name in another letter case finds the file.
DWORD GetFileAttributesA(const char* lpFileName) {
    const std::string path = posix_names::FoundIgnoringCase(lpFileName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (::access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands alone, only where neither other bit is set; a writable folder
    // gives just the directory bit.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace winapi
