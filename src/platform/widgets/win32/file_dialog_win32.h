// The record that the system's file dialogs take, made from the layer's
// request, with the buffers it points into.
#pragma once

#include "platform/widgets/win32/win32_backend.h"
// After <windows.h>: the common dialogs are not in its lean part.
#include <commdlg.h>

#include <optional>
#include <string>
#include <vector>

namespace win32_backend {

// The dialogs run in their wide form, so that a name outside the ANSI code
// page comes back as the user typed it, not as a look-alike that the ANSI
// form's best-fit conversion would make of it (ā as a, a different file).
class FileDialogRecord {
public:
    // Room for a path of MAX_PATH characters, the terminating zero included.
    // (A larger one does not keep Wine's dialog from overrunning its own
    // buffer at about 330 typed characters.)
    static constexpr DWORD kBufferSize = MAX_PATH;

    FileDialogRecord(const widgets::FileDialogRequest& request, HWND owner);
    FileDialogRecord(const FileDialogRecord&) = delete;
    FileDialogRecord& operator=(const FileDialogRecord&) = delete;

    OPENFILENAMEW record{};

    // The file-name buffer up to its first zero: the chosen path.
    std::wstring FileName() const { return file_.data(); }

private:
    std::wstring filter_;       // descriptions and patterns, each ended by a zero
    std::wstring initial_dir_;  // as the request gives them, in the wide form
    std::wstring title_;
    std::wstring default_ext_;
    std::vector<wchar_t> file_;  // the offered name; the chosen path comes back here
};

// A path in the wide form as the ANSI code page holds it, and whether it
// holds it exactly. A character that the code page lacks becomes "?",
// never a look-alike; that name reaches no file.
struct AnsiPath {
    std::string path;
    bool exact;
};
AnsiPath ToAnsiPath(const std::wstring& wide);

// What a dialog's chosen path (in the wide form) gives the program: the
// path in the ANSI code page, or nothing, as for a cancel, when the
// system's calls cannot take it.
std::optional<std::string> ChosenPath(const std::wstring& chosen, bool save);

// The ANSI code page's text in the wide form.
std::wstring FromAnsi(const std::string& text);

}  // namespace win32_backend
