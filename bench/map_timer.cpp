// Starts programs on the X display, each in turn, and times three moments
// of each start: the map of its first top-level window, the first frame
// painted in a window of its own, and the moment that window is drawn in
// full. Prints, for each program, the medians of the three over the runs
// and its peak memory.
//   map_timer RUNS PROGRAM...    prints "map_ms paint_ms drawn_ms
//                                max_rss_kib", one line for each PROGRAM,
//                                in their order
// The programs take turns, run by run, so that a change in the machine's
// load meets them alike. Each is started once more before the timed runs,
// so that the files it loads are in the cache for every timed run.
//
// Painted means that the window's pixels on the screen are no longer the
// background: the root window is filled with a colour that no program here
// draws, which shows through a window until the program draws over it.
// A window is painted once none of its pixels is that colour and they are
// not all of one colour (a toolkit that has the server clear its windows
// to a background of their own gets no credit for that alone). A window
// drawn piece by piece (Win32 buttons each paint their own) shows its first
// frame before all of it: it is drawn in full at its last change before
// its pixels stay the same for half a second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// How long a program may take to map and paint, and the screen to be clear
// of the program before; generous, for a loaded machine.
constexpr double kDeadlineMs = 60000;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A window that goes away while it is looked at is no fault of the timer.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The root window's children that are on the screen.
std::set<Window> ShownWindows(Display* display) {
    std::set<Window> shown;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            shown.insert(children[i]);
    }
    if (children) XFree(children);
    return shown;
}

// The window's pixels on the screen, row by row; empty when it is not
// shown.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const Frame&) const = default;
};

Frame Grab(Display* display, Window window) {
    Frame frame;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    Window child;
    int x, y;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return frame;
    // What of the window lies within the screen.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + attributes.width, DisplayWidth(display, DefaultScreen(display)));
    const int bottom =
        std::min(y + attributes.height, DisplayHeight(display, DefaultScreen(display)));
    if (right - left < 2 || bottom - top < 2) return frame;
    XImage* image =
        XGetImage(display, root, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    if (!image) return frame;
    frame.width = image->width;
    frame.height = image->height;
    frame.pixels.reserve(static_cast<size_t>(frame.width) * frame.height);
    for (int row = 0; row < image->height; ++row)
        for (int column = 0; column < image->width; ++column)
            frame.pixels.push_back(XGetPixel(image, column, row));
    XDestroyImage(image);
    return frame;
}

// Whether the frame is painted over the background pixel (see above).
bool Painted(const Frame& frame, unsigned long background) {
    if (frame.pixels.empty()) return false;
    bool one_colour = true;
    for (unsigned long pixel : frame.pixels) {
        if (pixel == background) return false;
        one_colour = one_colour && pixel == frame.pixels.front();
    }
    return !one_colour;
}

struct Run {
    bool done = false;
    double map_ms = 0, paint_ms = 0, drawn_ms = 0;
    long rss_kib = 0;
};

// How long a window's pixels stay the same once it is drawn in full.
constexpr double kQuietMs = 500;

// One run of the program: from its start to its first map of a child of
// the root window, on to the first painted frame in one of the windows
// that it maps, and to that window's last change.
Run RunOnce(Display* display, char* program, unsigned long background,
            const std::set<Window>& before) {
    Run run;
    // The previous program's windows are gone from the screen, so that no
    // pixel of theirs passes for this program's.
    const double clear_by = Now() + kDeadlineMs;
    for (;;) {
        const std::set<Window> shown = ShownWindows(display);
        if (std::includes(before.begin(), before.end(), shown.begin(), shown.end())) break;
        if (Now() > clear_by) {
            std::fprintf(stderr, "map_timer: the screen kept a window of the last run\n");
            return run;
        }
        usleep(1000);
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<Window> mapped;
    Window painted = None;
    Frame last;
    double changed = 0;
    while (Now() - start < kDeadlineMs) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.event != DefaultRootWindow(display)) continue;
            if (mapped.empty()) run.map_ms = Now() - start;
            mapped.push_back(event.xmap.window);
        }
        if (painted == None) {
            for (Window window : mapped) {
                Frame frame = Grab(display, window);
                if (!Painted(frame, background)) continue;
                changed = Now();
                run.paint_ms = changed - start;
                painted = window;
                last = std::move(frame);
                break;
            }
        } else {
            Frame frame = Grab(display, painted);
            const double now = Now();
            if (!(frame == last)) {
                changed = now;
                last = std::move(frame);
            } else if (now - changed >= kQuietMs) {
                run.drawn_ms = changed - start;
                run.done = true;
                break;
            }
        }
        // Finer before the map and the first frame, whose times are the
        // ones compared; a grab every 2 ms then tells when drawing ends.
        usleep(mapped.empty() ? 200 : painted == None ? 1000 : 2000);
    }
    if (!run.done)
        std::fprintf(stderr, "map_timer: %s %s within %.0f s\n", program,
                     mapped.empty()    ? "mapped no window"
                     : painted == None ? "painted no window"
                                       : "kept changing its window",
                     kDeadlineMs / 1e3);
    kill(pid, SIGTERM);
    int status;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    run.rss_kib = usage.ru_maxrss;
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: map_timer RUNS PROGRAM...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    if (runs < 1) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    XSetErrorHandler(&IgnoreErrors);

    // The background that shows through a window until it is painted.
    const Window root = DefaultRootWindow(display);
    XColor colour, exact;
    if (!XAllocNamedColor(display, DefaultColormap(display, DefaultScreen(display)), "magenta",
                          &colour, &exact))
        return 1;
    XSetWindowBackground(display, root, colour.pixel);
    XClearWindow(display, root);
    XSync(display, False);
    const std::set<Window> before = ShownWindows(display);

    const int programs = argc - 2;
    std::vector<std::vector<double>> maps(programs), paints(programs), drawn(programs);
    std::vector<long> rss(programs, 0);
    for (int i = 0; i <= runs; ++i) {
        for (int p = 0; p < programs; ++p) {
            const Run run = RunOnce(display, argv[2 + p], colour.pixel, before);
            if (!run.done) return 1;
            if (i == 0) continue;  // the cache warms up
            maps[p].push_back(run.map_ms);
            paints[p].push_back(run.paint_ms);
            drawn[p].push_back(run.drawn_ms);
            rss[p] = std::max(rss[p], run.rss_kib);
        }
    }
    for (int p = 0; p < programs; ++p)
        std::printf("%.1f %.1f %.1f %ld\n", Median(maps[p]), Median(paints[p]), Median(drawn[p]),
                    rss[p]);
    return 0;
}
