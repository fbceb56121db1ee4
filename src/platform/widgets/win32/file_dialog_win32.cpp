// The file dialogs: the system's own, GetOpenFileNameW and GetSaveFileNameW,
// with the paths in the ANSI code page on our side.
#include "platform/widgets/win32/file_dialog_win32.h"

#include <algorithm>

namespace {

// The system's file-type list: each description and pattern ended by a
// zero, and one more zero after the last.
std::wstring FilterList(const widgets::FileDialogRequest& request) {
    std::wstring list;
    for (const auto& [description, patterns] : request.filters) {
        list += win32_backend::FromAnsi(description);
        list += L'\0';
        list += win32_backend::FromAnsi(patterns);
        list += L'\0';
    }
    list += L'\0';
    return list;
}

// The system's dialog call. The common-dialog library (and the libraries
// that it loads in turn) comes in when a dialog first runs, so that the
// program's start-up does not wait for it. Only the system's own copy:
// never one planted in the program's or the current folder. Nothing when
// it cannot load.
HMODULE LoadCommonDialogs() {
    HMODULE library = ::LoadLibraryExA("comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library || ::GetLastError() != ERROR_INVALID_PARAMETER) return library;
    // A Vista or 7 without the update that knows the flag: the full path.
    char folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return ::LoadLibraryA((std::string(folder, length) + "\\comdlg32.dll").c_str());
}

using DialogCall = BOOL(WINAPI*)(OPENFILENAMEW*);
DialogCall FileDialogCall(bool save) {
    static HMODULE library = LoadCommonDialogs();
    if (!library) return nullptr;
    FARPROC call = ::GetProcAddress(library, save ? "GetSaveFileNameW" : "GetOpenFileNameW");
    return reinterpret_cast<DialogCall>(reinterpret_cast<void (*)()>(call));
}

// The dialog opens in the middle of the monitor that shows the program.
UINT_PTR CALLBACK DialogHook(HWND child, UINT message, WPARAM, LPARAM lparam) {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lparam)->code == CDN_INITDONE)
        win32_backend::CenterOnMonitorOf(::GetParent(child), win32_backend::MainWindow());
    return 0;  // the dialog's own handling goes on
}

const wchar_t* OrNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

namespace win32_backend {

std::wstring FromAnsi(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<size_t>(size), L'\0');  // never more characters than bytes
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
    wide.resize(static_cast<size_t>(std::max(length, 0)));
    return wide;
}

AnsiPath ToAnsiPath(const std::wstring& wide) {
    if (wide.empty()) return {std::string(), true};
    const int size = static_cast<int>(wide.size());
    // The UTF-8 code page takes neither flag nor default character; every
    // name converts there, and the round trip below still checks it.
    const bool utf8 = ::GetACP() == CP_UTF8;
    BOOL used_default = FALSE;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* used = utf8 ? nullptr : &used_default;
    const int length =
        ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, used);
    if (length <= 0) return {std::string(), false};
    std::string ansi(static_cast<size_t>(length), '\0');
    used_default = FALSE;
    ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, ansi.data(), length, "?", used);
    // A name is exact when nothing stood in for a character and it converts
    // back to the very same characters.
    return {ansi, !used_default && FromAnsi(ansi) == wide};
}

std::optional<std::string> ChosenPath(const std::wstring& chosen, bool save) {
    // The system's calls take a path of fewer than MAX_PATH characters,
    // whatever its length in bytes (a double-byte character is one).
    if (chosen.size() >= MAX_PATH) return std::nullopt;
    const AnsiPath path = ToAnsiPath(chosen);
    // A name that the code page cannot hold: the save is refused by the
    // write (its "?" names no file), so the user learns which name failed;
    // a load reads as a cancel rather than applying the defaults of a file
    // that cannot be read.
    if (!path.exact && !save) return std::nullopt;
    return path.path;
}

FileDialogRecord::FileDialogRecord(const widgets::FileDialogRequest& request, HWND owner)
    : filter_(FilterList(request)),
      initial_dir_(FromAnsi(request.initial_dir)),
      title_(FromAnsi(request.title)),
      default_ext_(FromAnsi(request.default_ext)),
      file_(kBufferSize, L'\0') {
    // The offered name, cut where the buffer of MAX_PATH characters cuts it:
    // by characters, never inside a double-byte one.
    const std::wstring offered = FromAnsi(request.file_name);
    std::copy(offered.begin(), offered.begin() + std::min<size_t>(offered.size(), kBufferSize - 1),
              file_.begin());
    record.lStructSize = sizeof record;
    record.hwndOwner = owner;
    record.hInstance = Instance();
    record.lpstrFilter = filter_.c_str();
    record.nFilterIndex = static_cast<DWORD>(request.filter_index);
    record.lpstrFile = file_.data();
    record.nMaxFile = kBufferSize;
    record.lpstrInitialDir = OrNull(initial_dir_);
    record.lpstrTitle = OrNull(title_);
    record.lpstrDefExt = OrNull(default_ext_);
    record.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING;
    record.lpfnHook = &DialogHook;
}

}  // namespace win32_backend

namespace widgets {

std::optional<std::string> RunFileDialog(const FileDialogRequest& request) {
    win32_backend::FileDialogRecord dialog(request, win32_backend::MainWindow());
    // The dialog disables its owner while it runs; the focus goes back
    // where it was afterwards.
    DialogCall run = FileDialogCall(request.save);
    if (!run) return std::nullopt;  // a dialog that cannot be shown reads as a cancel
    HWND focus = ::GetFocus();
    const BOOL chosen = run(&dialog.record);
    if (focus && ::IsWindow(focus)) ::SetFocus(focus);
    if (!chosen) return std::nullopt;
    return win32_backend::ChosenPath(dialog.FileName(), request.save);
}

}  // namespace widgets
