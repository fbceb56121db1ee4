// The program's module and the name it was started by.
#include "platform/widgets/win32/win32_backend.h"

namespace win32_backend {

HINSTANCE Instance() {
    return ::GetModuleHandleA(nullptr);
}

}  // namespace win32_backend

namespace widgets {

std::string ExecutableFileName() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);  // cut short: ask again with more room
    }
}

size_t CharacterSize(const std::string& text, size_t at) {
    return at + 1 < text.size() && ::IsDBCSLeadByte(static_cast<BYTE>(text[at])) ? 2 : 1;
}

}  // namespace widgets
