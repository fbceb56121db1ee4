#!/usr/bin/python3
# The program with the Orca screen reader, as a blind user meets it: Orca
# runs on the test's own buses, its speech written to its debug log (no
# speech server, no sound device), and the program is driven by keys typed
# with xdotool. What Orca says at each step is checked against a table, and
# so are the keys that a keystroke listener of our own sees (keys reach a
# screen reader only when the program hands them over) and what the step
# leads to: a file saved in FLTK's chooser and loaded again, all by keys.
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
NAME_FIELD = "Filename: text."  # FLTK's chooser's name field, focused
# "spoken.ini" typed: Orca echoes each key as it is typed.
ECHO = ["s ", "p ", "o ", "k ", "e ", "n ", "dot ", "i ", "n ", "i "]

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


def says_in_a_row(lines):
    """Orca has said the lines one after another since the step began."""
    def find():
        said = spoken()[spoken_from:]
        return any(said[at:at + len(lines)] == lines for at in range(len(said)))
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
    saved = os.path.join(folder, "spoken.ini")

    def screen():
        """The X server's screen size, "1024x768"."""
        text = subprocess.run(["xrandr", "--current"], capture_output=True, text=True).stdout
        return "x".join(re.search(r"current (\d+) x (\d+),", text).groups())

    def content(path):
        try:
            with open(path, newline="") as f:
                return f.read()
        except OSError:
            return None

    def xrandr(mode):
        return lambda: subprocess.run(["xrandr", "--output", "DUMMY0", "--mode", mode],
                                      check=True)

    class Typed(str):
        """Text typed as a user types it, character by character."""

    xrandr("1024x768_60")()  # the mode the file will hold
    SAVED_MODE = "[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r\n"
    # (what is done, the keys typed (text typed, or an action of the test's
    # own), the keys' names as the listener sees them, what Orca then says,
    # in order, and the state it leads to: (what, condition) or None)
    steps = [
        ("start", [], [], ["Form1 frame.", SAVE], None),
        ("Tab", ["Tab"], ["Tab"], ["tab ", LOAD], None),
        ("Tab", ["Tab"], ["Tab"], ["tab ", DEFAULT], None),
        ("Enter: no CUR.INI", ["Return"], ["Return"],
         ["return ", "alert Information.", MISSING, "OK push button."], None),
        ("Enter closes the message", ["Return"], ["Return"],
         ["return ", "Form1 frame.", DEFAULT], None),
        ("Tab", ["Tab"], ["Tab"], ["tab ", SAVE], None),
        ("Enter: the save dialog", ["Return"], ["Return"],
         ["return ", "Save As dialog.", NAME_FIELD], None),
        ("a path that cannot be written", ["ctrl+a", Typed(bad_path), "Return"],
         ["\x01"] + list(bad_path) + ["Return"],
         ["return ", "alert Error.", f"Unable to write to {bad_path}.", "OK push button."],
         None),
        ("Enter closes the error", ["Return"], ["Return"], ["return ", "Form1 frame.", SAVE],
         None),
        ("Enter: the save dialog again", ["Return"], ["Return"],
         ["return ", "Save As dialog.", NAME_FIELD], None),
        ("a name typed", ["ctrl+a", Typed(saved)], ["\x01"] + list(saved), ECHO,
         ("each key of its last word is echoed, nothing between", says_in_a_row(ECHO))),
        ("Enter saves", ["Return"], ["Return"], ["return ", "Form1 frame.", SAVE],
         ("the file holds the mode", lambda: content(saved) == SAVED_MODE)),
        ("another program changes the mode", [xrandr("800x600_60")], [], [],
         ("the server shows 800x600", lambda: screen() == "800x600")),
        ("Tab", ["Tab"], ["Tab"], ["tab ", LOAD], None),
        ("Enter: the open dialog", ["Return"], ["Return"],
         ["return ", "Open dialog.", NAME_FIELD], None),
        ("the saved file's name typed, Enter", ["ctrl+a", Typed(saved), "Return"],
         ["\x01"] + list(saved) + ["Return"], ["return ", "Form1 frame.", LOAD],
         ("the mode is loaded: the server shows 1024x768", lambda: screen() == "1024x768")),
        ("Shift+Tab", ["shift+Tab"], ["ISO_Left_Tab"], [SAVE], None),
    ]
    for what, keys, seen, lines, state in steps:
        if keys:
            spoken_from = len(spoken())
        pressed.clear()
        for k in keys:
            if callable(k):
                k()
            elif isinstance(k, Typed):
                subprocess.run(["xdotool", "type", "--delay", "15", k], check=True)
            else:
                key(k)
        if lines:
            check(f"{what}: Orca says {lines}", eventually(says_in_order(lines)),
                  spoken()[spoken_from:])
        if seen:
            check(f"{what}: a keystroke listener sees {seen}",
                  eventually(lambda: pressed == seen), pressed)
        if state:
            check(f"{what}: {state[0]}", eventually(state[1]))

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
          eventually(says_in_order(["tab ", LOAD])), spoken()[spoken_from:])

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
