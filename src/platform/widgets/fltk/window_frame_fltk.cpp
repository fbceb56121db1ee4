// The frame that the window manager draws around a window. Window managers
// read a window's hints when it is mapped, so they are set before: under a
// short server grab, the window is created and mapped and its hints set
// before the window manager can look at it.
#include <FL/x.H>
#include <X11/Xatom.h>

#include "platform/widgets/fltk/fltk_backend.h"

namespace fltk_backend {
namespace {

// Motif window-manager hints: which functions and decorations a frame has.
constexpr long kFunctions = 1, kDecorations = 2;
constexpr long kFunctionAll = 1, kFunctionMove = 4, kFunctionClose = 32;
constexpr long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
               kDecorMaximize = 64;

void SetHints(Window xid, Frame frame, Atom motif, Atom type, Atom dialog) {
    long hints[5] = {kFunctions | kDecorations, 0, 0, 0, 0};
    if (frame == Frame::Dialog) {
        // A title and a close box; no minimise or maximise box, no resizing.
        hints[1] = kFunctionMove | kFunctionClose;
        hints[2] = kDecorBorder | kDecorTitle | kDecorMenu;
        XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dialog), 1);
    } else {
        // Every function and box, but no resize handle along the bottom
        // edge: the frame's borders resize the window.
        hints[1] = kFunctionAll;
        hints[2] = kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize | kDecorMaximize;
    }
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

}  // namespace

void ShowWithFrame(Fl_Window& window, Frame frame) {
    Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XGrabServer(fl_display);
    window.show();
    SetHints(fl_xid(&window), frame, motif, type, dialog);
    XUngrabServer(fl_display);
    XFlush(fl_display);
}

}  // namespace fltk_backend
