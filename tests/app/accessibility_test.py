#!/usr/bin/python3
# The program as a screen reader sees it, through a real AT-SPI bus: the
# tree of the application, its roles, names and states, the focus moved by
# Tab, and the click action of a button.
#   accessibility_test.py PROGRAM
# Runs on an X server with a window manager and a private session bus
# (with-xserver.sh --wm dbus-run-session --); starts the accessibility bus
# itself. Prints "N passed, N failed".
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from atspi_session import (check, close_window, eventually, finish, fltk_chooser_home,
                           start_accessibility_bus)

BUTTONS = [
    "Save Current Configuration to File",
    "Load Configuration from File",
    "Use Default CUR.INI",
]
MISSING = 'Please put the "CUR.INI" to the same directory!'

program = os.path.abspath(sys.argv[1])
# The application title: the executable's name up to its first full stop,
# all but its first character in lower case.
name = os.path.basename(program).split(".")[0]
title = name[:1] + name[1:].lower()


def has(accessible, state):
    return accessible.getState().contains(state)


def read_by_parts(label, text):
    """The label's text, read whole, by character and by word."""
    reader = label.queryText()
    check(f"{text!r}: its text is read whole",
          (reader.characterCount, reader.getText(0, -1)) == (len(text), text),
          (reader.characterCount, reader.getText(0, -1)))
    chars = [reader.getTextAtOffset(i, pyatspi.TEXT_BOUNDARY_CHAR)[0]
             for i in range(len(text))]
    check(f"{text!r}: character by character", chars == list(text), chars)
    # Word by word, each from its start to the next word's start.
    words, offset = [], 0
    while offset < len(text):
        word, start, end = reader.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_WORD_START)
        if end <= offset:
            break
        words.append(word)
        offset = end
    starts = [0] + [m.start() for m in re.finditer(r"(?<!\w)\w", text) if m.start() > 0]
    expected = [text[a:b] for a, b in zip(starts, starts[1:] + [len(text)])]
    check(f"{text!r}: word by word", words == expected, words)


def click(accessible):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    return "click" in names and action.doAction(names.index("click"))


launcher = start_accessibility_bus()
if not launcher:
    finish()
folder = tempfile.mkdtemp()  # no CUR.INI in it
app_process = None
try:
    import pyatspi  # after the bus is up: it connects when imported

    # FLTK's own file chooser, the same on every machine: no GTK chooser
    # (FLTK's preferences in the program's home) and no portal (no session
    # bus); the program finds the accessibility bus on the display, where
    # X11 sessions announce it.
    home = fltk_chooser_home(folder)
    os.makedirs(os.path.join(folder, "cwd"))
    env = dict(os.environ, HOME=home,
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    app_process = subprocess.Popen([program], cwd=os.path.join(folder, "cwd"), env=env)

    def application():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == title:
                return app
        return None

    app = eventually(application)
    if not check(f"the application {title!r} is on the bus", app):
        finish()
    check("its role is application", app.getRole() == pyatspi.ROLE_APPLICATION)
    frame = eventually(lambda: app.childCount == 1 and app[0])
    if not check("it has one window", frame, f"{app.childCount} children"):
        finish()
    check("the window is the frame Form1",
          (frame.getRole(), frame.name) == (pyatspi.ROLE_FRAME, "Form1"),
          f"{frame.getRoleName()} {frame.name!r}")
    buttons = [frame[i] for i in range(frame.childCount)]
    check("its children are the three buttons, in tab order",
          [(b.getRole(), b.name) for b in buttons]
          == [(pyatspi.ROLE_PUSH_BUTTON, n) for n in BUTTONS],
          [(b.getRoleName(), b.name) for b in buttons])
    if len(buttons) != 3:
        finish()
    for button in buttons:
        for state in (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SHOWING,
                      pyatspi.STATE_VISIBLE, pyatspi.STATE_ENABLED,
                      pyatspi.STATE_SENSITIVE):
            check(f"{button.name!r} is {pyatspi.stateToString(state)}", has(button, state))
        extents = button.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        check(f"{button.name!r} has its place in the window",
              extents.x >= 0 and extents.y >= 0 and extents.width > 0 and extents.height > 0,
              extents)
    check("the window is showing", has(frame, pyatspi.STATE_SHOWING))
    check("the window becomes active", eventually(lambda: has(frame, pyatspi.STATE_ACTIVE)))
    check("the first button has the focus",
          eventually(lambda: has(buttons[0], pyatspi.STATE_FOCUSED)))

    # Tab moves the focus, and a screen reader hears of it.
    focus_events = []
    pyatspi.Registry.registerEventListener(
        lambda event: focus_events.append((event.source.name, event.detail1)),
        "object:state-changed:focused")
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    check("Tab announces the focus on the second button",
          eventually(lambda: (BUTTONS[1], 1) in focus_events), focus_events)
    check("the second button is focused, the first no longer",
          has(buttons[1], pyatspi.STATE_FOCUSED) and not has(buttons[0], pyatspi.STATE_FOCUSED))

    # The click action runs the button's handler: without CUR.INI in the
    # current folder, the message window.
    check("the third button's click action is accepted", click(buttons[2]))

    def alert():
        for i in range(app.childCount):
            if app[i].getRole() == pyatspi.ROLE_ALERT:
                return app[i]
        return None

    box = eventually(alert)
    if not check("the message window opens as an alert", box):
        finish()
    check("the alert is named as information, as GTK's message dialogs are",
          box.name == "Information", box.name)
    parts = [(box[i].getRole(), box[i].name) for i in range(box.childCount)]
    check("the alert holds the message and an OK button",
          parts == [(pyatspi.ROLE_LABEL, MISSING), (pyatspi.ROLE_PUSH_BUTTON, "OK")], parts)
    if box.childCount == 2:
        read_by_parts(box[0], MISSING)
    check("the alert is modal and active",
          has(box, pyatspi.STATE_MODAL) and eventually(lambda: has(box, pyatspi.STATE_ACTIVE)))
    check("OK has the focus", eventually(lambda: has(box[box.childCount - 1], pyatspi.STATE_FOCUSED)))
    check("the main window's buttons take no input meanwhile",
          not any(has(b, pyatspi.STATE_SENSITIVE) for b in buttons))

    check("OK's click action is accepted", click(box[box.childCount - 1]))
    check("the alert closes", eventually(lambda: app.childCount == 1 and alert() is None))
    check("the buttons take input again",
          eventually(lambda: all(has(b, pyatspi.STATE_SENSITIVE) for b in buttons)))

    # A failure shows the error box: a path that cannot be written, typed
    # into the save dialog.
    check("the first button's click action is accepted", click(buttons[0]))

    def window_of(role):
        def find():
            for i in range(app.childCount):
                if app[i].getRole() == role and has(app[i], pyatspi.STATE_ACTIVE):
                    return app[i]
            return None
        return find

    check("the save dialog opens, active", eventually(window_of(pyatspi.ROLE_DIALOG)))
    path = os.path.join(folder, "no-such-folder", "mode.ini")
    subprocess.run(["xdotool", "key", "--delay", "100", "ctrl+a"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "15", path], check=True)
    subprocess.run(["xdotool", "key", "Return"], check=True)
    box = eventually(window_of(pyatspi.ROLE_ALERT))
    if not check("the error box opens as an alert", box):
        finish()
    check("the error box is named as an error", box.name == "Error", box.name)
    error = f"Unable to write to {path}."
    parts = [(box[i].getRole(), box[i].name) for i in range(box.childCount)]
    check("the error box holds the error icon, the error and an OK button",
          parts == [(pyatspi.ROLE_ICON, "Error"), (pyatspi.ROLE_LABEL, error),
                    (pyatspi.ROLE_PUSH_BUTTON, "OK")], parts)
    if box.childCount == 3:
        image = box[0].queryImage()
        check("the icon is a picture with its description and size",
              image.imageDescription == "Error" and image.getImageSize()[0] > 0,
              (image.imageDescription, image.getImageSize()))
        read_by_parts(box[1], error)
    check("OK closes it", click(box[box.childCount - 1])
          and eventually(lambda: app.childCount == 1))
    check("the program runs on", app_process.poll() is None)

    # Closed by the window manager's close request, the program ends as
    # usual (a sanitizer build checks its memory then), and leaves the bus.
    close_window(app_process)
    check("the application leaves the bus", eventually(lambda: application() is None))
finally:
    if app_process and app_process.poll() is None:
        app_process.send_signal(signal.SIGTERM)
        app_process.wait()
    launcher.terminate()
    launcher.wait()
    shutil.rmtree(folder, ignore_errors=True)
finish()
