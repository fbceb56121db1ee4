# What the tests of the program on an accessibility bus share: their checks
# and the count of them, waiting for a state, the accessibility bus
# announced on the display, and a home in which the program uses FLTK's own
# file chooser.
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

DEADLINE = 60  # seconds: a loaded machine may take long, a broken one never gets there

_began = time.monotonic()
_counts = {"passed": 0, "failed": 0}


def check(what, ok, detail=""):
    if ok:
        _counts["passed"] += 1
        print(f"ok: {what}")
    else:
        _counts["failed"] += 1
        print(f"FAILED: {what}" + (f" ({detail})" if detail else ""))
    return ok


def failures():
    return _counts["failed"]


def finish():
    print(f"{_counts['passed']} passed, {_counts['failed']} failed,"
          f" in {time.monotonic() - _began:.1f} s")
    sys.exit(1 if _counts["failed"] else 0)


def pump():
    """Delivers what the bus has sent."""
    while GLib.MainContext.default().iteration(False):
        pass


def eventually(condition):
    """The condition's first true value within the deadline, else None."""
    end = time.monotonic() + DEADLINE
    while True:
        try:
            value = condition()
        except Exception:  # an object that went away meanwhile: ask again
            value = None
        if value:
            return value
        if time.monotonic() > end:
            return None
        pump()
        time.sleep(0.05)


def start_accessibility_bus():
    """The accessibility bus, announced on the X display as desktops do;
    the launcher's process, or None (and a failed check) without it."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    announced = eventually(
        lambda: subprocess.run(
            ["xprop", "-root", "AT_SPI_BUS"], capture_output=True, text=True
        ).stdout.count("unix:"))
    if not check("the accessibility bus is announced on the display", announced):
        launcher.terminate()
        launcher.wait()
        return None
    return launcher


def close_window(process):
    """Closes the main window as the window manager's close box does: the
    program ends as usual (a sanitizer build checks its memory then)."""
    subprocess.run(["wmctrl", "-c", "Form1"], check=True)
    try:
        code = process.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        code = None
    check("closing the window ends the program with exit code 0", code == 0, code)


def fltk_chooser_home(folder):
    """A home in `folder` whose FLTK preferences choose FLTK's own file
    chooser, the same on every machine (no GTK chooser); its path."""
    home = os.path.join(folder, "home")
    prefs = os.path.join(home, ".fltk", "fltk.org")
    os.makedirs(prefs)
    with open(os.path.join(prefs, "fltk.prefs"), "w") as f:
        f.write("; FLTK preferences file format 1.0\n; vendor: fltk.org\n"
                "; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n")
    return home
