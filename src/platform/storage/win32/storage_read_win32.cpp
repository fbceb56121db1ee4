// Reading a whole file on Windows, in pieces.
#include <string>
#include <vector>

#include "platform/layer/files.h"
#include "platform/storage/win32/handle_win32.h"

bool ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& bytes,
                      const std::function<bool(uint64_t)>&) {
    using win32_storage::Handle;
    // Only files on disk: a pipe or a device could block or never end.
    Handle file(::CreateFileA(path.c_str(), GENERIC_READ, win32_storage::kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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
