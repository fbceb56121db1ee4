// The main form as a Win32 window with BUTTON children: the keyboard as
// the component library has it, and the message loop.
#include <array>
#include <vector>

#include "platform/widgets/win32/win32_backend.h"

namespace win32_backend {
namespace {

const char kFormClass[] = "TForm1";
constexpr int kFirstButtonId = 100;  // clear of IDOK and IDCANCEL

// The form's sizes as designed: each new resolution scales from these, so
// that moving between monitors never adds up rounding.
struct FormDesign {
    int client_width = 0, client_height = 0, font_height = 0, pixels_per_inch = 96;
    std::vector<std::array<int, 4>> buttons;  // left, top, width, height
};

FormDesign DesignOf(const TForm& form) {
    FormDesign design{
        form.ClientWidth, form.ClientHeight, form.Font.Height, form.PixelsPerInch, {}};
    for (const TButton* button : form.Buttons())
        design.buttons.push_back({button->Left, button->Top, button->Width, button->Height});
    return design;
}

// The form as designed, scaled to `dpi` by the form's own rule.
void ScaleFromDesign(TForm& form, const FormDesign& design, int dpi) {
    form.ClientWidth = design.client_width;
    form.ClientHeight = design.client_height;
    form.Font.Height = design.font_height;
    form.PixelsPerInch = design.pixels_per_inch;
    const std::vector<TButton*> buttons = form.Buttons();
    for (size_t i = 0; i < buttons.size() && i < design.buttons.size(); ++i) {
        buttons[i]->Left = design.buttons[i][0];
        buttons[i]->Top = design.buttons[i][1];
        buttons[i]->Width = design.buttons[i][2];
        buttons[i]->Height = design.buttons[i][3];
    }
    if (form.Scaled) form.ScaleBy(dpi, 96);
}

// The window while the message loop runs. Destroyed on the way out, also
// when making it fails (no catch and rethrow on the way: a rethrown
// exception that nothing catches skips the terminate handler with MinGW's
// 64-bit unwinder).
struct FormWindow {
    FormWindow() = default;
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;
    ~FormWindow();

    HWND handle = nullptr;
    HFONT font = nullptr;
    std::vector<HWND> buttons;         // in tab order
    std::vector<TButton*> components;  // the same order
    HWND focus = nullptr;              // the button to focus on activation
    HWND shown_default = nullptr;      // the button drawn as the default one
    TForm* form = nullptr;
    FormDesign design;           // the form as designed, before any scaling
    int dpi = 96;                // the resolution the window is laid out for
    HICON small_icon = nullptr;  // the window's icons, drawn for that resolution
    HICON large_icon = nullptr;
};

FormWindow* the_form = nullptr;

FormWindow::~FormWindow() {
    if (handle && ::IsWindow(handle)) ::DestroyWindow(handle);
    if (font) ::DeleteObject(font);
    if (small_icon) ::DestroyIcon(small_icon);
    if (large_icon) ::DestroyIcon(large_icon);
    if (the_form == this) the_form = nullptr;
}

// A click through the default display of exceptions. Nothing may leave
// here: the window procedure's callers are the system's own frames. What
// could (the error box itself failing) is dropped.
void Click(TButton& button) noexcept {
    try {
        DispatchClick(button);
    } catch (...) {
    }
}

int IndexOf(const FormWindow& form, HWND button) {
    for (size_t i = 0; i < form.buttons.size(); ++i)
        if (form.buttons[i] == button) return static_cast<int>(i);
    return -1;
}

// Tab, Shift+Tab and the arrow keys: the next or previous button, from
// the last back to the first.
void MoveFocus(FormWindow& form, int step) {
    const int count = static_cast<int>(form.buttons.size());
    if (count == 0) return;
    const int current = IndexOf(form, ::GetFocus());
    const int next = current < 0 ? 0 : ((current + step) % count + count) % count;
    ::SetFocus(form.buttons[next]);
    // Keyboard use: show the focus rectangle from now on.
    ::SendMessageA(form.handle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// The keys the window handles itself, before the focused button sees them.
// Esc does nothing here: no button is the window's cancel button.
bool HandleKey(FormWindow& form, const MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    if (msg.hwnd != form.handle && ::GetParent(msg.hwnd) != form.handle) return false;
    if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
    switch (msg.wParam) {
        case VK_TAB:
            MoveFocus(form, ::GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
            return true;
        case VK_RIGHT:
        case VK_DOWN:
            MoveFocus(form, 1);
            return true;
        case VK_LEFT:
        case VK_UP:
            MoveFocus(form, -1);
            return true;
        case VK_RETURN: {
            const int index = IndexOf(form, ::GetFocus());
            if (index >= 0) Click(*form.components[index]);
            return true;
        }
        case VK_ESCAPE:
            return true;
        default:
            return false;
    }
}

// As in the component library, the focused button is drawn as the default.
void ShowFocusedAsDefault(FormWindow& form) {
    HWND focus = ::GetFocus();
    if (focus == form.shown_default || IndexOf(form, focus) < 0) return;
    if (form.shown_default) ::SendMessageA(form.shown_default, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    ::SendMessageA(focus, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    form.shown_default = focus;
}

// The system's calls for one window's resolution (Windows 10 1607 on),
// or nothing before them.
template <typename Call>
Call User32Call(const char* name) {
    FARPROC call = ::GetProcAddress(::GetModuleHandleA("user32.dll"), name);
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(call));
}

// The outer size of a window of the form's style around `client` pixels at
// `dpi`: the frame's own size follows the monitor.
SIZE FrameAround(int client_width, int client_height, int dpi) {
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, client_width, client_height};
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = User32Call<AdjustForDpi>("AdjustWindowRectExForDpi");
    if (!adjust || !adjust(&frame, style, FALSE, 0, static_cast<UINT>(dpi)))
        ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

HFONT FontFor(const TFont& font);

// A size of the system's at `dpi` (an icon's), where the system tells it
// per resolution; else the screen's, scaled.
int MetricAt(int index, int dpi) {
    using ForDpi = int(WINAPI*)(int, UINT);
    static const auto metric = User32Call<ForDpi>("GetSystemMetricsForDpi");
    const int size = metric ? metric(index, static_cast<UINT>(dpi)) : 0;
    return size > 0 ? size : ::MulDiv(::GetSystemMetrics(index), dpi, ScreenDpi());
}

// Gives the window its icon at `size` pixels (the small one for the title
// bar and taskbar, the large one for Alt+Tab), the image of MAINICON nearest
// that size, and lets go of the one it had.
void SetIcon(FormWindow& window, WPARAM which, int size, HICON& held) {
    HICON icon =
        static_cast<HICON>(::LoadImageA(Instance(), "MAINICON", IMAGE_ICON, size, size, 0));
    if (!icon) return;
    ::SendMessageA(window.handle, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    if (held) ::DestroyIcon(held);
    held = icon;
}

// The window's icons drawn for a monitor of `dpi`: the class's are the
// screen's resolution.
void SetIconsFor(FormWindow& window, int dpi) {
    SetIcon(window, ICON_SMALL, MetricAt(SM_CXSMICON, dpi), window.small_icon);
    SetIcon(window, ICON_BIG, MetricAt(SM_CXICON, dpi), window.large_icon);
}

// Lays the window out for a monitor of `dpi`: its font, its buttons' places
// and sizes, and its client area, scaled from the design as at start-up.
// `left` and `top` place the window's frame.
void LayOutFor(FormWindow& window, int dpi, int left, int top) {
    TForm& form = *window.form;
    ScaleFromDesign(form, window.design, dpi);
    HFONT font = FontFor(form.Font);
    const std::vector<TButton*> components = form.Buttons();
    for (size_t i = 0; i < window.buttons.size() && i < components.size(); ++i) {
        const TButton& b = *components[i];
        ::SetWindowPos(window.buttons[i], nullptr, b.Left, b.Top, b.Width, b.Height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageA(window.buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (window.font) ::DeleteObject(window.font);
    window.font = font;
    window.dpi = dpi;
    SetIconsFor(window, dpi);
    SIZE size = FrameAround(form.ClientWidth, form.ClientHeight, dpi);
    ::SetWindowPos(window.handle, nullptr, left, top, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame may differ from the system's estimate (a window manager's,
    // under Wine): the client area is made the designed size all the same.
    RECT client;
    if (::GetClientRect(window.handle, &client) &&
        (client.right != form.ClientWidth || client.bottom != form.ClientHeight)) {
        size.cx += form.ClientWidth - client.right;
        size.cy += form.ClientHeight - client.bottom;
        ::SetWindowPos(window.handle, nullptr, 0, 0, size.cx, size.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The resolution of the monitor that shows the window, where the system
// tells it per monitor; else the screen's.
int WindowDpi(HWND window) {
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    static const auto get = User32Call<GetDpiForWindowCall>("GetDpiForWindow");
    const int dpi = get ? static_cast<int>(get(window)) : 0;
    return dpi >= 24 && dpi <= 960 ? dpi : ScreenDpi();
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    FormWindow* form = the_form;
    if (!form || form->handle != window) return ::DefWindowProcA(window, message, wparam, lparam);
    switch (message) {
        case WM_COMMAND: {
            const int index = IndexOf(*form, reinterpret_cast<HWND>(lparam));
            if (HIWORD(wparam) == BN_CLICKED && index >= 0) {
                Click(*form->components[index]);
                return 0;
            }
            break;
        }
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE) {
                // Keep the focus to give back when the window is active again.
                if (IndexOf(*form, ::GetFocus()) >= 0) form->focus = ::GetFocus();
                return 0;
            }
            [[fallthrough]];
        case WM_SETFOCUS:
            if (!form->buttons.empty())
                ::SetFocus(form->focus ? form->focus : form->buttons.front());
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another resolution (or its setting
            // changed): scaled anew rather than stretched by the system, at
            // the place that the system suggests.
            const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
            LayOutFor(*form, HIWORD(wparam), suggested.left, suggested.top);
            return 0;
        }
        case WM_CLOSE:
            ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
    }
    return ::DefWindowProcA(window, message, wparam, lparam);
}

// The start request: maximised, minimised without activation, or normal.
int ShowCommand() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoA(&startup);
    if (startup.dwFlags & STARTF_USESHOWWINDOW) {
        if (startup.wShowWindow == SW_SHOWMAXIMIZED) return SW_SHOWMAXIMIZED;
        if (startup.wShowWindow == SW_SHOWMINNOACTIVE) return SW_SHOWMINNOACTIVE;
    }
    return SW_SHOWNORMAL;
}

HFONT FontFor(const TFont& font) {
    return ::CreateFontA(font.Height, 0, 0, 0, font.Style.contains(fsBold) ? FW_BOLD : FW_NORMAL,
                         font.Style.contains(fsItalic), font.Style.contains(fsUnderline),
                         font.Style.contains(fsStrikeOut), static_cast<BYTE>(font.Charset),
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
}

void Create(FormWindow& window, TForm& form) {
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, form.ClientWidth, form.ClientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    // No position of ours: the system places a new window.
    window.handle = ::CreateWindowExA(
        0, kFormClass, form.Caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, Instance(), nullptr);
    if (!window.handle) throw Exception("Cannot create the main window: " + LastErrorText());
    window.font = FontFor(form.Font);
    int id = kFirstButtonId;
    for (TButton* button : form.Buttons()) {
        HWND handle = ::CreateWindowExA(
            0, "BUTTON", button->Caption.c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, button->Left, button->Top,
            button->Width, button->Height, window.handle,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), Instance(), nullptr);
        if (!handle) throw Exception("Cannot create a button: " + LastErrorText());
        ::SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(window.font), FALSE);
        window.buttons.push_back(handle);
        window.components.push_back(button);
    }
}

}  // namespace

HWND MainWindow() {
    return the_form ? the_form->handle : nullptr;
}

}  // namespace win32_backend

namespace widgets {

void Open() {
    using namespace win32_backend;
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXA form_class{};
    form_class.cbSize = sizeof form_class;
    form_class.lpfnWndProc = &FormProc;
    form_class.hInstance = Instance();
    form_class.hIcon = ::LoadIconA(Instance(), "MAINICON");
    form_class.hIconSm = static_cast<HICON>(::LoadImageA(Instance(), "MAINICON", IMAGE_ICON,
                                                         ::GetSystemMetrics(SM_CXSMICON),
                                                         ::GetSystemMetrics(SM_CYSMICON), 0));
    form_class.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    form_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form_class.lpszClassName = kFormClass;
    if (!::RegisterClassExA(&form_class))
        throw Exception("Cannot register the window class: " + LastErrorText());
    registered = true;
}

void RunMainWindow(TForm& form, const std::function<void()>& shown) {
    using namespace win32_backend;
    FormWindow window;
    window.form = &form;
    window.design = DesignOf(form);
    window.dpi = ScreenDpi();
    ScaleFromDesign(form, window.design, window.dpi);
    the_form = &window;
    Create(window, form);  // a failure unwinds through ~FormWindow
    // The system placed it on a monitor of another resolution than the
    // screen's: laid out for that one before it shows.
    if (const int dpi = WindowDpi(window.handle); dpi != window.dpi) {
        RECT frame;
        ::GetWindowRect(window.handle, &frame);
        LayOutFor(window, dpi, frame.left, frame.top);
    } else {
        SetIconsFor(window, dpi);
    }
    ::ShowWindow(window.handle, ShowCommand());
    shown();

    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (HandleKey(window, msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
        ShowFocusedAsDefault(window);
    }
}

}  // namespace widgets
