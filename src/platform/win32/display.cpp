// What the Win32 windows share: the module, the screen, placement, errors.
#include "platform/win32/win32_backend.h"

namespace win32_backend {

HINSTANCE Instance() {
    return ::GetModuleHandleA(nullptr);
}

// Falls back to 96 when there is no screen context or the reading lies outside 24 to 960, so the
// result is never zero.
int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi >= 24 && dpi <= 960 ? dpi : 96;
}

// Centres in the work area, which leaves out the taskbar: with an area from 0 to 1920 and a window
// 400 wide, the left edge lands at (1920 - 400) / 2 = 760. If either query fails, the window stays
// where it is.
void CenterOnMonitorOf(HWND window, HWND reference) {
    HMONITOR monitor = reference ? ::MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST)
                                 : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT box;
    if (!::GetMonitorInfoA(monitor, &info) || !::GetWindowRect(window, &box)) return;
    const RECT& area = info.rcWork;
    const int w = box.right - box.left, h = box.bottom - box.top;
    ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string LastErrorText() {
    // Read before any other call, which could replace the thread's last error.
    const DWORD error = ::GetLastError();
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // With no system text the length is 0 and the number is used, as in "error 5".
    std::string message = length ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace win32_backend

namespace widgets {

std::string ExecutableFileName() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        // A path that fits gives a length below the buffer's size, because the count leaves out
        // the closing NUL.
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);  // cut short: ask again with more room
    }
}

}  // namespace widgets
