// The message window and the error boxes: the system's message box, modal,
// with one "OK" button that Enter and Esc answer, centred on the monitor
// of the active window.
#include "platform/widgets/win32/win32_backend.h"

namespace {

HHOOK centring_hook = nullptr;
HWND centre_reference = nullptr;

// Moves the box to its place as it is first activated, before it shows.
LRESULT CALLBACK CentreBox(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE && centring_hook) {
        win32_backend::CenterOnMonitorOf(reinterpret_cast<HWND>(wparam), centre_reference);
        ::UnhookWindowsHookEx(centring_hook);
        centring_hook = nullptr;
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// Zero or less when the box could not be shown (Wine gives -1).
int ShowBox(const std::string& caption, const std::string& text, UINT type, HWND owner) {
    centre_reference = ::GetActiveWindow();
    centring_hook = ::SetWindowsHookExA(WH_CBT, &CentreBox, nullptr, ::GetCurrentThreadId());
    // Without an owner every window of the program is disabled meanwhile.
    const int result =
        ::MessageBoxA(owner, text.c_str(), caption.c_str(), type | (owner ? 0 : MB_TASKMODAL));
    if (centring_hook) ::UnhookWindowsHookEx(centring_hook);
    centring_hook = nullptr;
    return result;
}

}  // namespace

namespace widgets {

void ShowMessageWindow(const std::string& caption, const std::string& text) {
    ShowBox(caption, text, MB_OK, ::GetActiveWindow());
}

void ShowErrorBox(const std::string& caption, const std::string& text, bool owned) {
    // Without a display this fails; the caller then writes to standard error.
    if (ShowBox(caption, text, MB_OK | MB_ICONERROR, owned ? ::GetActiveWindow() : nullptr) <= 0)
        throw Exception("Cannot show a message box: " + win32_backend::LastErrorText());
}

}  // namespace widgets
