// The file dialogs: the system's own, GetOpenFileNameA and GetSaveFileNameA.
#include "platform/widgets/win32/file_dialog_win32.h"

#include <algorithm>
#include <cstring>

namespace {

// The system's file-type list: each description and pattern ended by a
// zero, and one more zero after the last.
std::string FilterList(const widgets::FileDialogRequest& request) {
    std::string list;
    for (const auto& [description, patterns] : request.filters) {
        list += description;
        list += '\0';
        list += patterns;
        list += '\0';
    }
    list += '\0';
    return list;
}

// The system's dialog call. The common-dialog library (and the libraries
// that it loads in turn) comes in when a dialog first runs, so that the
// program's start-up does not wait for it. Nothing when it cannot load.
using DialogCall = BOOL(WINAPI*)(OPENFILENAMEA*);
DialogCall FileDialogCall(bool save) {
    static HMODULE library = ::LoadLibraryA("comdlg32.dll");
    if (!library) return nullptr;
    FARPROC call = ::GetProcAddress(library, save ? "GetSaveFileNameA" : "GetOpenFileNameA");
    return reinterpret_cast<DialogCall>(reinterpret_cast<void (*)()>(call));
}

// The dialog opens in the middle of the monitor that shows the program.
UINT_PTR CALLBACK DialogHook(HWND child, UINT message, WPARAM, LPARAM lparam) {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lparam)->code == CDN_INITDONE)
        win32_backend::CenterOnMonitorOf(::GetParent(child), win32_backend::MainWindow());
    return 0;  // the dialog's own handling goes on
}

}  // namespace

namespace win32_backend {

FileDialogRecord::FileDialogRecord(const widgets::FileDialogRequest& request, HWND owner)
    : filter_(FilterList(request)) {
    std::memcpy(file_, request.file_name.data(),
                std::min<size_t>(request.file_name.size(), MAX_PATH - 1));
    record.lStructSize = sizeof record;
    record.hwndOwner = owner;
    record.hInstance = Instance();
    record.lpstrFilter = filter_.c_str();
    record.nFilterIndex = static_cast<DWORD>(request.filter_index);
    record.lpstrFile = file_;
    record.nMaxFile = MAX_PATH;
    record.lpstrInitialDir = request.initial_dir.empty() ? nullptr : request.initial_dir.c_str();
    record.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    record.lpstrDefExt = request.default_ext.empty() ? nullptr : request.default_ext.c_str();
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
    return dialog.FileName();
}

}  // namespace widgets
