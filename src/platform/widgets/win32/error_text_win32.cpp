// The system's words for its last error, for the messages of failures.
#include "platform/widgets/win32/win32_backend.h"

namespace win32_backend {

std::string LastErrorText() {
    // Read before anything else, since later system calls may overwrite the thread's error code.
    const DWORD error = ::GetLastError();
    char* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast; LocalFree
    // must release it.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // Without a system text, code 5 gives "error 5".
    std::string message = length ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace win32_backend
