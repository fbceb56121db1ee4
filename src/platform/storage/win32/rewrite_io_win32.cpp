// Reading and writing an open file whole, in pieces that one call takes.
#include "platform/storage/win32/rewrite_io_win32.h"

#include <algorithm>

namespace win32_storage {

// Both loops work from the handle's current position, which the caller sets, and a failure midway
// leaves that position moved.
bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile counts in a DWORD, so 3 GiB goes out as three 1 GiB calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
        DWORD written = 0;
        // A success that wrote nothing would otherwise loop forever.
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

std::optional<std::string> ReadAll(HANDLE file) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return std::nullopt;
        // End of file; an empty file gives an empty string, not nullopt.
        if (read == 0) return bytes;
        bytes.append(buffer, read);
        // Exactly the limit still passes.
        if (bytes.size() > kMaxRewriteSize) return std::nullopt;
    }
}

}  // namespace win32_storage
