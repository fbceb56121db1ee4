#!/usr/bin/python3
# The program with the Orca screen reader, as a blind user meets it: Orca
# runs on the test's own buses, its speech written to its debug log (no
# speech server, no sound device), and the program is driven by keys typed
# with xdotool. What Orca says at each step is checked against a table, and
# so are the keys that a keystroke listener of our own sees: keys reach a
# screen reader only when the program hands them over.
#   orca_test.py PROGRAM
# Runs on an X server with a window manager and a private session bus
# (with-xserver.sh --wm dbus-run-session --); starts the accessibility bus
# itself. Prints "N passed, N failed" and the time taken.
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

from atspi_session import (check, close_window, eventually, failures, finish, fltk_chooser_home,
                           start_accessibility_bus)

MISSING = 'Please put the "CUR.INI" to the same directory!'
SAVE = "Save Current Configuration to File push button."
LOAD = "Load Configuration from File push button."
DEFAULT = "Use Default CUR.INI push button."

program = os.path.abspath(sys.argv[1])


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "100", *keys], check=True)


folder = tempfile.mkdtemp()  # no CUR.INI in it
spoken_from = 0  # what Orca said before this belongs to earlier steps

# Orca's debug log, read as it is written: Orca writes it to a terminal of
# the test's (a file would hold the last lines in Orca's buffer), which a
# thread of the test keeps reading so that Orca never waits on it.
log = bytearray()
log_lock = threading.Lock()
terminal, orca_side = pty.openpty()


def read_log():
    while True:
        try:
            data = os.read(terminal, 65536)
        except OSError:  # Orca has ended
            return
        if not data:
            return
        with log_lock:
            log.extend(data)


def spoken():
    """What Orca has said so far, line by line."""
    with log_lock:
        text = log.decode("utf-8", errors="replace").replace("\r", "")
    # "HH:MM:SS.micro - SPEECH OUTPUT: 'text'" then the voice's settings.
    return re.findall(r"SPEECH OUTPUT: '(.*?)'(?: voice=\w+)? ?\{", text)


def says_in_order(lines):
    """Orca has said the lines, in this order, since the step began."""
    def find():
        said = spoken()[spoken_from:]
        at = 0
        for line in lines:
            try:
                at = said.index(line, at) + 1
            except ValueError:
                return False
        return True
    return find


# Orca started as its launcher (/usr/bin/orca --debug-file /dev/stderr -u
# PREFS) starts it, but beside any other Orca of the same user on the
# machine (the user's own screen reader, another run of the test), which
# that launcher refuses; and named python3, so that it stops none of them.
ORCA = """
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open("/dev/stderr", "w")
from orca import orca
manager = orca.getSettingsManager()
manager.activate(sys.argv[1], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
"""

# Orca's settings of its own: speech without a speech server (its output is
# logged all the same), in a folder of the test's.
prefs = os.path.join(folder, "orca")
os.makedirs(prefs)
with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
    json.dump({"general": {"speechServerFactory": "", "enableSpeech": True},
               "profiles": {"default": {"profile": ["Default", "default"]}},
               "pronunciations": {}, "keybindings": {}}, f)

# FLTK's own file chooser, the same on every machine, and no portal (no
# session bus for the program); it finds the accessibility bus on the
# display, where X11 sessions announce it.
home = fltk_chooser_home(folder)
os.makedirs(os.path.join(folder, "cwd"))

launcher = start_accessibility_bus()
if not launcher:
    shutil.rmtree(folder, ignore_errors=True)
    finish()
orca = app_process = None
try:
    import pyatspi  # after the bus is up: it connects when imported

    # The keys that reach the screen reader's side of the bus.
    pressed = []

    MODIFIERS = {"Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R",
                 "Super_L", "Super_R", "Insert", "ISO_Level3_Shift"}

    def on_key(event):
        if event.event_string not in MODIFIERS:
            pressed.append(event.event_string)
        return False  # only listening: the key goes on

    pyatspi.Registry.registerKeystrokeListener(
        on_key, kind=(pyatspi.KEY_PRESSED_EVENT,), mask=pyatspi.allModifiers(),
        synchronous=False, preemptive=False)

    orca = subprocess.Popen(["/usr/bin/python3", "-c", ORCA, prefs],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=orca_side)
    os.close(orca_side)
    threading.Thread(target=read_log, daemon=True).start()
    if not check("Orca starts", eventually(says_in_order(["Screen reader on."]))):
        finish()

    env = dict(os.environ, HOME=home,
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    spoken_from = len(spoken())
    app_process = subprocess.Popen([program], cwd=os.path.join(folder, "cwd"), env=env)

    bad_path = os.path.join(folder, "no-such-folder", "mode.ini")
    # (what is done, the keys typed, the keys' names as the listener sees
    # them, what Orca then says, in order)
    steps = [
        ("start", [], [], ["Form1 frame.", SAVE]),
        ("Tab", ["Tab"], ["Tab"], ["tab ", LOAD]),
        ("Tab", ["Tab"], ["Tab"], ["tab ", DEFAULT]),
        ("Enter: no CUR.INI", ["Return"], ["Return"],
         ["return ", "alert Information.", MISSING, "OK push button."]),
        ("Enter closes the message", ["Return"], ["Return"], ["return ", "Form1 frame.", DEFAULT]),
        ("Tab", ["Tab"], ["Tab"], ["tab ", SAVE]),
        ("Enter: the save dialog", ["Return"], ["Return"], ["return ", "Save As dialog."]),
        ("a path that cannot be written", ["ctrl+a", bad_path, "Return"],
         ["\x01"] + list(bad_path) + ["Return"],
         ["return ", "alert Error.", f"Unable to write to {bad_path}.", "OK push button."]),
        ("Enter closes the error", ["Return"], ["Return"], ["return ", "Form1 frame.", SAVE]),
        ("Shift+Tab", ["shift+Tab"], ["ISO_Left_Tab"], [DEFAULT]),
    ]
    for what, keys, seen, lines in steps:
        if keys:
            spoken_from = len(spoken())
        pressed.clear()
        for k in keys:
            if k == bad_path:
                subprocess.run(["xdotool", "type", "--delay", "15", k], check=True)
            else:
                key(k)
        check(f"{what}: Orca says {lines}", eventually(says_in_order(lines)),
              spoken()[spoken_from:])
        if seen:
            check(f"{what}: a keystroke listener sees {seen}",
                  eventually(lambda: pressed == seen), pressed)

    # A key that Orca takes for itself goes no further: in its learn mode
    # (Orca+H) Tab is explained, not passed to the window, so the focus
    # stays where it was; Escape leaves learn mode, and the next Tab moves
    # on from there.
    spoken_from = len(spoken())
    key("Insert+h")
    check("Orca+H: Orca enters its learn mode",
          eventually(lambda: any("learn mode" in s for s in spoken()[spoken_from:])),
          spoken()[spoken_from:])
    spoken_from = len(spoken())
    key("Tab", "Escape")
    check("Escape leaves learn mode",
          eventually(lambda: any("Exiting learn mode" in s for s in spoken()[spoken_from:])),
          spoken()[spoken_from:])
    spoken_from = len(spoken())
    key("Tab")
    check("out of learn mode, Tab moves the focus again",
          eventually(says_in_order(["tab ", SAVE])), spoken()[spoken_from:])

    close_window(app_process)
finally:
    for process in (app_process, orca):
        if process and process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    launcher.terminate()
    launcher.wait()
    if failures():
        print("Orca said:", *spoken(), sep="\n  ")
    shutil.rmtree(folder, ignore_errors=True)
finish()
