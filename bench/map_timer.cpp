// Starts a program, waits until it maps a top-level window on the X display,
// ends it, and prints the time to that map and the program's peak memory.
//   map_timer RUNS PROGRAM        prints "median_ms max_rss_kib" over RUNS runs
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One run: milliseconds to the first map of a child of the root window.
bool RunOnce(Display* display, char* program, double& ms, long& rss_kib) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    bool mapped = false;
    while (!mapped && Now() - start < 10000) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) mapped = true;
        }
        if (!mapped) usleep(200);
    }
    ms = Now() - start;
    kill(pid, SIGTERM);
    int status;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    rss_kib = usage.ru_maxrss;
    return mapped;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    std::vector<double> times;
    long max_rss = 0;
    for (int i = 0; i < std::atoi(argv[1]); ++i) {
        double ms;
        long rss;
        if (!RunOnce(display, argv[2], ms, rss)) return 1;
        times.push_back(ms);
        max_rss = std::max(max_rss, rss);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f %ld\n", times[times.size() / 2], max_rss);
    return 0;
}
