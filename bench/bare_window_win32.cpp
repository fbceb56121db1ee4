// The baseline for the Windows program's start-up: a bare Win32 window with
// three buttons of the same size and font, and the message loop.
#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        // Default handling of WM_CLOSE destroys the window, which leads here; without the quit
        // message the loop in main would wait on with no window left.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A class brush given as a system colour index needs one added, so that index 0 differs from a
    // null brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = "BareWindow";
    RegisterClassExA(&window_class);

    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, 242, 190};
    // Grows the 242 by 190 client area by borders and title bar; left and top turn negative, so
    // the outer size is right - left by bottom - top.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExA(0, "BareWindow", "Bare", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                  nullptr, instance, nullptr);
    // A negative height asks for 11 pixels of character height, not cell height.
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    const struct {
        int top, height;
        const char* caption;
    } buttons[] = {{8, 49, "Save Current Configuration to File"},
                   {64, 57, "Load Configuration from File"},
                   {127, 58, "Use Default CUR.INI"}};
    for (const auto& b : buttons) {
        HWND button = CreateWindowExA(0, "BUTTON", b.caption,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 8, b.top,
                                      225, b.height, window, nullptr, instance, nullptr);
        // The button keeps only the handle, so the font must outlive it.
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    ShowWindow(window, SW_SHOWNORMAL);

    MSG msg;
    // Zero means WM_QUIT and -1 an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DeleteObject(font);
    return 0;
}
