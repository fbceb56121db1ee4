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


def descendants(accessible):
    for i in range(accessible.childCount):
        child = accessible[i]
        yield child
        yield from descendants(child)


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def check_chooser(dialog):
    """FLTK's own chooser as a screen reader reads it: the name field as
    editable text with its value, the file list with its lines and their
    selection, the check boxes with their state, every button named."""
    everything = list(descendants(dialog))

    def of_role(role):
        return [a for a in everything if a.getRole() == role]

    fields = of_role(pyatspi.ROLE_TEXT)
    offered = os.path.join(folder, "cwd", "CUR.INI")
    if check("the chooser has one text field", len(fields) == 1, [f.name for f in fields]):
        field = fields[0]
        check("the field is named Filename:", field.name == "Filename:", field.name)
        check("the field is editable and focusable",
              has(field, pyatspi.STATE_EDITABLE) and has(field, pyatspi.STATE_FOCUSABLE))
        check("the field's text is the name offered", text_of(field) == offered, text_of(field))
        text = field.queryText()
        start = len(os.path.join(folder, "cwd")) + 1
        word = text.getStringAtOffset(start + 1, pyatspi.TEXT_GRANULARITY_WORD)
        check("a word of it reads alone", word[0] == "CUR.INI", word)
        line = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
        check("its line (as Orca asks for it) is the whole name", line[0] == offered, line)
        run = text.getAttributeRun(0, False)
        check("it is one run of text (Orca reads a field run by run)",
              (run[1], run[2]) == (0, len(offered)), run)
    lists = of_role(pyatspi.ROLE_LIST)
    if check("the chooser has one file list", len(lists) == 1, len(lists)):
        files = lists[0]
        items = [files[i] for i in range(files.childCount)]
        names = [i.name for i in items]
        check("the list's lines are its files, folders first",
              names == ["../", "sub/", "first.ini", "second.INI"], names)
        check("every line is a list item",
              all(i.getRole() == pyatspi.ROLE_LIST_ITEM for i in items))
        check("no line is selected yet", files.querySelection().nSelectedChildren == 0)
        if len(items) == 4:
            files.querySelection().selectChild(3)
            check("a line selected is announced as selected",
                  eventually(lambda: has(items[3], pyatspi.STATE_SELECTED)))
            check("the list tells which line is selected",
                  files.querySelection().isChildSelected(3)
                  and not files.querySelection().isChildSelected(2))
            if fields:
                chosen = os.path.join(folder, "cwd", "second.INI")
                check("the field's text follows the selection",
                      eventually(lambda: text_of(fields[0]) == chosen), text_of(fields[0]))
    boxes = {b.name: b for b in of_role(pyatspi.ROLE_CHECK_BOX)}
    check("the check boxes are Preview and Show hidden files",
          sorted(boxes) == ["Preview", "Show hidden files"], sorted(boxes))
    hidden = boxes.get("Show hidden files")
    if hidden:
        check("Show hidden files is not checked", not has(hidden, pyatspi.STATE_CHECKED))
        check("its click checks it", click(hidden)
              and eventually(lambda: has(hidden, pyatspi.STATE_CHECKED)))
        check("and shows the hidden file",
              eventually(lambda: ".hidden.ini" in [lists[0][i].name
                                                   for i in range(lists[0].childCount)]))
        check("a second click clears it", click(hidden)
              and eventually(lambda: not has(hidden, pyatspi.STATE_CHECKED)))
    buttons = of_role(pyatspi.ROLE_PUSH_BUTTON)
    names = [b.name for b in buttons]
    check("every button has a name", buttons and all(names), names)
    for name in ("OK", "Cancel", "Favorites"):
        check(f"a button {name!r}", name in names, names)
    check("the new-folder button is named", any("new" in n.lower() for n in names), names)
    combos = of_role(pyatspi.ROLE_COMBO_BOX)
    check("the filter is a combo box showing the filter",
          [c.name for c in combos] == ["Configuration File(*.INI)"], [c.name for c in combos])
    if fields:
        # Back to the field for the typing that follows.
        fields[0].queryComponent().grabFocus()
        check("the field takes the focus",
              eventually(lambda: has(fields[0], pyatspi.STATE_FOCUSED)))


launcher = start_accessibility_bus()
if not launcher:
    finish()
folder = tempfile.mkdtemp()  # no CUR.INI in it
app_process = None
helpers = []
try:
    import pyatspi  # after the bus is up: it connects when imported

    # FLTK's own file chooser, the same on every machine: no GTK chooser
    # (FLTK's preferences in the program's home) and no portal (no session
    # bus); the program finds the accessibility bus on the display, where
    # X11 sessions announce it.
    home = fltk_chooser_home(folder)
    os.makedirs(os.path.join(folder, "cwd", "sub"))
    for listed in ("first.ini", "second.INI", ".hidden.ini", "other.txt"):
        open(os.path.join(folder, "cwd", listed), "w").close()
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

    dialog = eventually(window_of(pyatspi.ROLE_DIALOG))
    check("the save dialog opens, active", dialog)
    if dialog:
        check_chooser(dialog)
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

    # GTK 2's chooser is not on the bus under the program: while a screen
    # reader runs (the accessibility launcher's ScreenReaderEnabled, on the
    # session bus) the program opens FLTK's, which is; otherwise GTK 2's
    # (FLTK's default where GTK 2 is installed). A session bus of its own
    # with nothing to start on it (so no portal), the launcher on it.
    session = os.path.join(folder, "session-bus")
    with open(os.path.join(folder, "session.conf"), "w") as f:
        f.write("<busconfig><type>session</type>"
                f"<listen>unix:path={session}</listen>"
                "<policy context='default'><allow send_destination='*' eavesdrop='true'/>"
                "<allow eavesdrop='true'/><allow own='*'/></policy></busconfig>")
    bus_daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file",
                                   os.path.join(folder, "session.conf")])
    helpers.append(bus_daemon)
    address = "unix:path=" + session
    if not check("a session bus of the test's own",
                 eventually(lambda: os.path.exists(session))):
        finish()
    status_launcher = subprocess.Popen(
        ["/usr/libexec/at-spi-bus-launcher"],
        env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, GSETTINGS_BACKEND="memory"))
    helpers.append(status_launcher)

    def status(name, enabled):
        return subprocess.run(
            ["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
             "string:org.a11y.Status", f"string:{name}",
             f"variant:boolean:{'true' if enabled else 'false'}"],
            capture_output=True).returncode == 0

    check("the launcher takes the screen reader's status",
          eventually(lambda: status("ScreenReaderEnabled", True)))
    gtk_home = os.path.join(folder, "gtk-home")
    os.makedirs(gtk_home)
    app_process = subprocess.Popen(
        [program], cwd=os.path.join(folder, "cwd"),
        env=dict(os.environ, HOME=gtk_home, DBUS_SESSION_BUS_ADDRESS=address))
    app = eventually(application)
    if not check("the program runs again, on the bus", app):
        finish()
    frame = eventually(lambda: app.childCount == 1 and app[0])
    buttons = [frame[i] for i in range(frame.childCount)] if frame else []
    if not check("with its three buttons", len(buttons) == 3):
        finish()

    def gtk_chooser_shown():
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Save As$"],
                              capture_output=True, text=True).stdout.split()

    def opens_fltk_chooser(case):
        check(f"{case}: the save button's click action is accepted", click(buttons[0]))
        dialog = eventually(window_of(pyatspi.ROLE_DIALOG))
        check(f"{case}: the chooser opens in the program's tree", dialog)
        if dialog:
            fields = [a for a in descendants(dialog) if a.getRole() == pyatspi.ROLE_TEXT]
            check(f"{case}: it is FLTK's, with its name field", len(fields) == 1)
            cancel = [a for a in descendants(dialog)
                      if a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "Cancel"]
            check(f"{case}: Cancel closes it", cancel and click(cancel[0])
                  and eventually(lambda: app.childCount == 1))

    # The desktop's screen reader setting; then accessibility alone, which
    # is all that Orca sets when started by itself.
    opens_fltk_chooser("ScreenReaderEnabled")
    check("ScreenReaderEnabled off, IsEnabled on",
          status("ScreenReaderEnabled", False) and status("IsEnabled", True))
    opens_fltk_chooser("IsEnabled")
    check("both off", status("IsEnabled", False))
    check("the save button's click action is accepted", click(buttons[0]))
    shown = eventually(gtk_chooser_shown)
    check("GTK 2's chooser opens", shown)
    check("it is not in the program's tree", app.childCount == 1)
    if shown:
        subprocess.run(["xdotool", "windowactivate", "--sync", shown[0]])
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        check("Escape closes it", eventually(lambda: not gtk_chooser_shown()))
    close_window(app_process)
finally:
    for helper in reversed(helpers):
        helper.terminate()
        helper.wait()
    if app_process and app_process.poll() is None:
        app_process.send_signal(signal.SIGTERM)
        app_process.wait()
    launcher.terminate()
    launcher.wait()
    shutil.rmtree(folder, ignore_errors=True)
finish()
