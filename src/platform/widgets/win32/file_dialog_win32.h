// The record that the system's file dialogs take, made from the layer's
// request, with the buffers it points into.
#pragma once

#include "platform/widgets/win32/win32_backend.h"
// After <windows.h>: the common dialogs are not in its lean part.
#include <commdlg.h>

#include <string>

namespace win32_backend {

class FileDialogRecord {
public:
    FileDialogRecord(const widgets::FileDialogRequest& request, HWND owner);
    FileDialogRecord(const FileDialogRecord&) = delete;
    FileDialogRecord& operator=(const FileDialogRecord&) = delete;

    OPENFILENAMEA record{};

    // The file-name buffer up to its first zero: the chosen path.
    std::string FileName() const { return file_; }

private:
    std::string filter_;     // descriptions and patterns, each ended by a zero
    char file_[MAX_PATH]{};  // the offered name; the chosen path comes back here
};

}  // namespace win32_backend
