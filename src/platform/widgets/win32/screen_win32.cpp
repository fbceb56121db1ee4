// The screen as the Win32 windows see it: its resolution and where a
// window goes on it.
#include "platform/widgets/win32/win32_backend.h"

namespace win32_backend {

int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // Anything outside 24 to 960 counts as 96, so MetricAt, which divides by this result, never
    // divides by zero.
    return dpi >= 24 && dpi <= 960 ? dpi : 96;
}

void CenterOnMonitorOf(HWND window, HWND reference) {
    HMONITOR monitor = reference ? ::MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST)
                                 : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    // GetMonitorInfoA fails unless the size is filled in first.
    info.cbSize = sizeof info;
    RECT box;
    if (!::GetMonitorInfoA(monitor, &info) || !::GetWindowRect(window, &box)) return;
    // The work area leaves out the taskbar; its left and top can be negative on a secondary
    // monitor.
    const RECT& area = info.rcWork;
    // A box 500 wide in an area from 0 to 1920 lands at 710.
    const int w = box.right - box.left, h = box.bottom - box.top;
    ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win32_backend
