// GLib's sources in FLTK's loop: GLib's descriptors are watched with
// Fl::add_fd and its next timeout becomes an FLTK timeout, so the program
// sleeps while neither has anything to do (no polling at an interval).
#include "platform/widgets/atk/glib_loop_fltk.h"

#include <FL/Fl.H>

#include <map>
#include <vector>

#include "platform/widgets/atk/atk_library.h"

namespace atk_backend {
namespace {

// Descriptor to FLTK's FL_READ / FL_WRITE, as watched now.
std::map<int, int> watched;
bool pumping = false;

void Woken(void*) {
    PumpGlib();
}

void Ready(int, void*) {
    PumpGlib();
}

}  // namespace

void PumpGlib() {
    // A GLib callback that runs a nested FLTK loop comes back here; the outer
    // call finishes the work.
    if (pumping) return;
    pumping = true;
    const Library& glib = Atk();
    GMainContext* context = glib.g_main_context_default();

    // What is ready, without blocking; bounded so that a source that is
    // always ready cannot hold the window's events back.
    for (int i = 0; i < 64 && glib.g_main_context_iteration(context, FALSE); ++i) {
    }

    // What GLib would wait for: its descriptors and its next timeout.
    gint timeout = -1;
    std::vector<GPollFD> fds(8);
    if (glib.g_main_context_acquire(context)) {
        gint priority = 0;
        glib.g_main_context_prepare(context, &priority);
        gint count;
        while ((count = glib.g_main_context_query(context, priority, &timeout, fds.data(),
                                                  static_cast<gint>(fds.size()))) >
               static_cast<gint>(fds.size()))
            fds.resize(count);
        fds.resize(count);
        glib.g_main_context_check(context, priority, fds.data(), count);
        glib.g_main_context_release(context);
    }

    std::map<int, int> wanted;
    for (const GPollFD& fd : fds) {
        int when = 0;
        if (fd.events & (G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR)) when |= FL_READ;
        if (fd.events & G_IO_OUT) when |= FL_WRITE;
        if (when) wanted[fd.fd] |= when;
    }
    if (wanted != watched) {
        for (const auto& [fd, when] : watched) Fl::remove_fd(fd);
        for (const auto& [fd, when] : wanted) Fl::add_fd(fd, when, &Ready);
        watched = std::move(wanted);
    }
    Fl::remove_timeout(&Woken);
    if (timeout >= 0) Fl::add_timeout(timeout / 1000.0, &Woken);
    pumping = false;
}

}  // namespace atk_backend
