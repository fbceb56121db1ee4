// What the Win32 window backend's files share.
#pragma once

#include "platform/win32/win32.h"

namespace win32_backend {

// The program's module, whose resources hold MAINICON.
HINSTANCE Instance();

// The main window while it runs: the owner of the file dialogs.
HWND MainWindow();

// The screen's logical resolution in dots per inch.
int ScreenDpi();

// Moves a top-level window to the middle of the monitor that shows
// `reference` (the nearest one to it), or the primary monitor.
void CenterOnMonitorOf(HWND window, HWND reference);

// The system's text for its last error, for messages.
std::string LastErrorText();

}  // namespace win32_backend
