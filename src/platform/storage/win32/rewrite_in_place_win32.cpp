// Writing the new content over the old, whole, from the file's start.
#include "platform/storage/win32/rewrite_in_place_win32.h"

#include "platform/storage/win32/rewrite_io_win32.h"

namespace win32_storage {

namespace {

LARGE_INTEGER At(size_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return at;
}

// Moves the file's end to `size`.
bool SetSize(HANDLE file, size_t size) {
    return ::SetFilePointerEx(file, At(size), nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

bool WriteAtStart(HANDLE file, const std::string& content) {
    return ::SetFilePointerEx(file, At(0), nullptr, FILE_BEGIN) && WriteAll(file, content) &&
           SetSize(file, content.size());
}

}  // namespace

bool WriteInPlace(HANDLE file, const std::string& old, const std::string& bytes) {
    if (bytes.size() > old.size() && !SetSize(file, bytes.size())) {
        // Nothing of the old content changed; only its length, if that.
        ::SetFilePointerEx(file, At(old.size()), nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
        return false;
    }
    if (WriteAtStart(file, bytes) && ::FlushFileBuffers(file)) return true;
    WriteAtStart(file, old);
    ::FlushFileBuffers(file);
    return false;
}

}  // namespace win32_storage
