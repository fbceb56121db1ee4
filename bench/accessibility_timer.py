#!/usr/bin/python3
# Starts a program, and measures the time to its first mapped top-level
# window and to its application's appearance on the AT-SPI bus, and its peak
# memory by then (the accessibility libraries loaded and connected).
#   accessibility_timer.py RUNS TITLE PROGRAM
# prints "map_ms bus_ms bus_after_map_ms max_rss_kib", medians over RUNS.
# Needs DISPLAY and an accessibility bus (accessibility.sh starts them).
import ctypes
import signal
import statistics
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

runs, title, program = int(sys.argv[1]), sys.argv[2], sys.argv[3]

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
event = ctypes.create_string_buffer(192)  # an XEvent


def on_bus():
    return any(app is not None and app.name == title for app in pyatspi.Registry.getDesktop(0))


def one_run():
    x11.XSync(display, 1)
    start = time.monotonic()
    process = subprocess.Popen([program], cwd="/tmp")
    mapped = appeared = None
    while (mapped is None or appeared is None) and time.monotonic() - start < 30:
        while mapped is None and x11.XPending(display):
            x11.XNextEvent(display, event)
            if ctypes.c_int.from_buffer(event).value == MAP_NOTIFY:
                mapped = time.monotonic()
        GLib.MainContext.default().iteration(False)
        if appeared is None and on_bus():
            appeared = time.monotonic()
        time.sleep(0.002)
    # The peak from the kernel's count: the child's own rusage would count
    # this Python process's pages that it had before its exec.
    peak_kib = 0
    with open(f"/proc/{process.pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                peak_kib = int(line.split()[1])
    process.send_signal(signal.SIGTERM)
    process.wait()
    if mapped is None or appeared is None:
        sys.exit(f"the program did not map its window ({mapped}) or did not appear on the bus ({appeared})")
    # Gone from the bus before the next run.
    while on_bus():
        GLib.MainContext.default().iteration(False)
        time.sleep(0.01)
    return (mapped - start) * 1e3, (appeared - start) * 1e3, peak_kib


results = [one_run() for _ in range(runs)]
map_ms = statistics.median(r[0] for r in results)
bus_ms = statistics.median(r[1] for r in results)
after_ms = statistics.median(r[1] - r[0] for r in results)
print(f"{map_ms:.1f} {bus_ms:.1f} {after_ms:.1f} {max(r[2] for r in results)}")
