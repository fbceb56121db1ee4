#!/usr/bin/env bash
# The program end to end: a real window on an X server whose modes switch,
# under a window manager, driven with xdotool and checked with xrandr. Every
# path is typed, in each file chooser the program can show: the desktop
# portal's (run here on a private session bus), GTK 2's where it is
# installed, and FLTK's own.
#   scripts/with-xserver.sh --wm dbus-run-session -- tests/app/e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
# shellcheck disable=SC2154  # $work, $main and $message are set in e2e_lib.sh
set -uo pipefail

program_built=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_keyboard_scenario.sh"
e2e_setup "$program_built"

# A home whose FLTK preferences turn the GTK file chooser off, so that the
# tests drive FLTK's own chooser, whatever the machine has installed.
make_home() {
    mkdir -p "$1/.fltk/fltk.org"
    printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
        >"$1/.fltk/fltk.org/fltk.prefs"
}
make_home "$work/home"
mkdir -p "$work/gtk-home/.local/share"
# The program finds no portal unless a section gives it the session bus.
session_bus=${DBUS_SESSION_BUS_ADDRESS:-}
no_bus=unix:path=$work/no-bus
BUS_FOR_RUN=$no_bus

# The program in FOLDER, as its user (setpriv arguments), with its home and
# session bus.
launch() {
    local folder=$1
    shift
    (cd "$folder" && exec env HOME="$HOME_FOR_RUN" DBUS_SESSION_BUS_ADDRESS="$BUS_FOR_RUN" \
        ${ENV_FOR_RUN:-} "$@" "${PROGRAM_FOR_RUN:-$program}") &
}
# The program's windows go by its title of the run; file dialogs count
# wherever they come from (the portal's belong to another program).
others() { xdotool search --onlyvisible --class "${TITLE_FOR_RUN:-$title}" 2>/dev/null | grep -vx "$main"; }
no_other() { [ "$(others | wc -l)" -eq 0 ] && [ -z "$(dialogs)" ]; }
dialogs() { xdotool search --onlyvisible --name '^(Save As|Open)$' 2>/dev/null; }
one_dialog() { [ "$(dialogs | wc -l)" -eq 1 ]; }
shot_window() { settled_picture "$shots/$1.png" -frame -window "$2"; }  # with the window manager's frame
# Types a path into the open file dialog, replacing what it offers, and
# confirms it, as a user does. CLEAR_KEYS select the offered name. The
# dialog reads its keys in order, so Return comes after the typed path.
fill_dialog() {
    eventually one_dialog || return 1
    focus_other "$(dialogs)" || return 1
    xdotool key --delay 100 ${CLEAR_KEYS:-ctrl+a}
    xdotool type --delay 15 "$1"
    [ -z "${SHOT_TYPED:-}" ] || shot_window "$SHOT_TYPED" "$(dialogs)"
    xdotool key Return
}
answer_dialog() { fill_dialog "$1" && eventually no_other; }
dialog_title_is() { eventually one_dialog && [ "$(name_of "$(dialogs)")" = "$1" ]; }
mode_is() { [ "$(mode | cut -d_ -f1)" = "${1%%_*}" ]; }
size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
# The client area is the design's 242 x 190 times one factor (the screen's
# resolution and the font's height), within a pixel of rounding.
scaled_design_size() {
    local w h
    IFS=x read -r w h <<<"$(size_of "$main")"
    scale=$((w * 100 / 242))
    [ "$w" -ge 242 ] && awk -v w="$w" -v h="$h" 'BEGIN { d = w / 242 * 190 - h; exit !(d > -2 && d < 2) }'
}
# WM_NORMAL_HINTS minimum and maximum size are equal: no resizing.
fixed_size() { xprop -id "$1" WM_NORMAL_HINTS | awk '/minimum size/ { min = $NF } /maximum size/ { max = $NF } END { exit !(min != "" && min == max) }'; }
is_dialog_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_DIALOG$'; }
# The window manager tells the actions it allows once it manages the
# window; until then there is nothing to read, which proves nothing.
no_maximize() {
    local actions
    actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS) && [[ "$actions" == *" = "* ]] &&
        ! grep -q 'MAXIMIZE\|RESIZE' <<<"$actions"
}
icon_name_is() { [ "$(xprop -id "$1" WM_ICON_NAME | sed -n 's/.* = "\(.*\)"$/\1/p')" = "$2" ]; }

xrandr --output DUMMY0 --mode 1024x768_60
mkdir -p "$work/cwd" "$work/modes"
HOME_FOR_RUN="$work/home"
scale=100

echo "== the window"
check "program starts and maps Form1" start "$work/cwd"
check "client area is the design's 242 x 190, scaled to the font as a whole" eventually scaled_design_size
base_size=$(size_of "$main")
echo "   (client area $base_size)"
check "the taskbar and icon name is the application title" icon_name_is "$main" "$title"
shot main-window
shot_window main-window-96dpi "$main"

# What the keyboard scenario leaves to this platform.
check_message_window() {
    check "it has a dialog frame" eventually is_dialog_type "$message"
    check "of a fixed size" eventually fixed_size "$message"
    check "that cannot be maximised or resized" eventually no_maximize "$message"
    shot_window message-window-96dpi "$message"
}
check_open_dialog() { check "in a dialog of its own, titled Open" dialog_title_is Open; }
keyboard_and_message_window

echo "== save, in FLTK's own chooser"
click_button 1
check "the save dialog is titled Save As" dialog_title_is "Save As"
SHOT_TYPED=fltk-save-dialog check "a name typed over the offered one" answer_dialog typed
check "is saved in the current directory, with .INI" eventually test -f "$work/cwd/typed.INI"
click_button 1
check "a typed full path" answer_dialog "$work/saved.ini"
check "holds the server's mode" eventually file_is "$work/saved.ini" \
    '[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r'
click_button 1
check "a typed path without extension" answer_dialog "$work/modes/typed"
check "gets .INI" eventually test -f "$work/modes/typed.INI"

echo "== the default file follows the dialogs' folder"
printf '[Screen]\nWidth=800\nHeight=600\n' >"$work/modes/CUR.INI"
click_button 3  # the last dialog confirmed a file in $work/modes
check "Use Default CUR.INI loads it from there" eventually mode_is 800x600_60

echo "== load, in FLTK's own chooser"
printf '[Screen]\nWidth=1280\nHeight=1024\n' >"$work/big.ini"
click_button 2
# A message window would still be open, and would keep the click from
# the main window.
check "Use Default CUR.INI showed no message: the next click opens the Open dialog" \
    dialog_title_is Open
SHOT_TYPED=fltk-open-dialog check "open dialog answered with a typed path" answer_dialog "$work/big.ini"
check "the server switched to 1280x1024" eventually mode_is 1280x1024_60
check "and its screen with it" [ "$(screen_mode)" = 1280x1024 ]
click_button 2
check "a typed name that does not exist is accepted" answer_dialog "$work/none.ini"
check "and reads as the defaults: 1024x768" eventually mode_is 1024x768_60

echo "== closing"
check "closing the window ends the program with exit code 0" close_main

echo "== a read-only file, as an unprivileged user"
mkdir -p "$work/ro" "$work/nobody"
chmod 777 "$work/ro"
make_home "$work/nobody"
chown -R nobody "$work/nobody"
printf '[Screen]\nWidth=640\n' >"$work/ro/ro.ini"
chmod 444 "$work/ro/ro.ini"
HOME_FOR_RUN="$work/nobody"
runas=()
[ "$(id -u)" -eq 0 ] && runas=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
check "program starts as another user" start "$work/ro" "${runas[@]}"
click_button 1
fill_dialog "$work/ro/ro.ini"
check "an error box follows the dialog" eventually bash -c "[ \"\$(xdotool search --onlyvisible --class $title | grep -vx $main | xargs -r -n1 xdotool getwindowname)\" = $title ]"
error_box=$(others)
check "in a fixed dialog frame" eventually bash -c "$(declare -f fixed_size is_dialog_type); is_dialog_type $error_box && fixed_size $error_box"
shot error-box
shot_window error-box-96dpi "$error_box"
check "the file is as it was" file_is "$work/ro/ro.ini" '[Screen]\nWidth=640'
xdotool key Return
check "OK closes the error box" eventually no_other
check "the program runs on" alive
check "and ends with exit code 0" close_main

echo "== scaled to the screen"
HOME_FOR_RUN="$work/home"
echo 'Xft.dpi: 144' | xrdb -merge
xrandr --output DUMMY0 --mode 800x600_60
# No icon theme here: the error box draws its own icon.
ENV_FOR_RUN="XDG_DATA_DIRS=$work/no-icons XDG_DATA_HOME=$work/no-icons" \
    check "at 144 dots per inch the program starts" start "$work/cwd"
one_and_a_half_of_base() {
    awk -v a="$base_size" -v b="$(size_of "$main")" \
        'BEGIN { split(a, x, "x"); split(b, y, "x"); exit !(y[1] - x[1] * 1.5 < 2 && x[1] * 1.5 - y[1] < 2 && y[2] - x[2] * 1.5 < 2 && x[2] * 1.5 - y[2] < 2) }'
}
check "with its client area scaled by 1.5" eventually one_and_a_half_of_base
scale=$(($(size_of "$main" | cut -dx -f1) * 100 / 242))
shot main-window-144dpi
shot_window main-window-144dpi "$main"
click_button 3
check "the message window shows" eventually one_other
shot_window message-window-144dpi "$(others)"
xdotool key Return
eventually no_other
# A long path without a blank: the error box wraps it within the screen.
long=$work/$(printf 'no_such_folder_%.0s' $(seq 13))/mode.ini
click_button 1
fill_dialog "$long"
check "a path that cannot be written gives an error box" eventually one_other
error_box=$(others)
shot_window error-box-144dpi "$error_box"
within_screen() { [ "$(size_of "$error_box" | cut -dx -f1)" -le 800 ]; }
check "no wider than the 800-pixel screen" eventually within_screen
xdotool key Return
eventually no_other
check "and closes" close_main
xrdb -remove
xrandr --output DUMMY0 --mode 1024x768_60
# Without Xft.dpi, GTK's rule: 96, whatever the server's own resolution.
xrandr --dpi 144
check "at a server's 144 dpi without Xft.dpi the program starts" start "$work/cwd"
same_as_base() { [ "$(size_of "$main")" = "$base_size" ]; }
check "unscaled, as GTK programs beside it" eventually same_as_base
check "and closes" close_main
xrandr --dpi 96
scale=$(($(cut -dx -f1 <<<"$base_size") * 100 / 242))

echo "== the desktop portal's chooser"
if [ -n "$session_bus" ] && [ -x /usr/libexec/xdg-desktop-portal ] && [ -x /usr/libexec/xdg-desktop-portal-gtk ]; then
    owns() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true; }
    # The backend first, then the portal, which looks for it as it starts.
    # (No accessibility bus: nothing here reads the screen.)
    NO_AT_BRIDGE=1 XDG_CURRENT_DESKTOP=GNOME /usr/libexec/xdg-desktop-portal-gtk >"$work/portal-gtk.log" 2>&1 &
    portal_gtk=$!
    eventually owns org.freedesktop.impl.portal.desktop.gtk
    XDG_CURRENT_DESKTOP=GNOME /usr/libexec/xdg-desktop-portal >"$work/portal.log" 2>&1 &
    portal=$!
    check "the portal is up" eventually owns org.freedesktop.portal.Desktop
    BUS_FOR_RUN=$session_bus
    CLEAR_KEYS="ctrl+a"
    check "the program starts" start "$work/cwd"
    click_button 1
    check "the portal's Save As dialog shows" dialog_title_is "Save As"
    check "as another program's window" [ -z "$(others)" ]
    SHOT_TYPED=portal-save-dialog check "a typed path without extension" answer_dialog "$work/portal"
    check "is saved with .INI" eventually test -f "$work/portal.INI"
    click_button 2
    check "the portal's Open dialog shows" dialog_title_is Open
    xdotool key Escape
    check "Esc cancels it" eventually no_other
    click_button 2
    check "the portal's Open dialog shows again" dialog_title_is Open
    # The program handles one click at a time: the cancelled load has ended.
    check "the cancelled dialog changed nothing" mode_is 1024x768_60
    CLEAR_KEYS="ctrl+l ctrl+a" SHOT_TYPED=portal-open-dialog \
        check "a typed path in the Open dialog" answer_dialog "$work/big.ini"
    check "switches the server" eventually mode_is 1280x1024_60
    printf '[Screen]\nWidth=1024\nHeight=768\n' >"$work/CUR.INI"
    click_button 3
    check "and its folder became the current directory" eventually mode_is 1024x768_60
    check "the program closes" close_main
    kill "$portal" "$portal_gtk" 2>/dev/null
    BUS_FOR_RUN=$no_bus
    unset CLEAR_KEYS
else
    echo "skipped: no session bus or no xdg-desktop-portal(-gtk) here"
fi

echo "== GTK 2's chooser"
# grep reads the whole list: with -q it could stop at the match, and the
# rest of ldconfig's writes would fail the pipe (pipefail) at random.
if ldconfig -p | grep 'libgtk-x11-2.0.so.0 ' >/dev/null; then
    HOME_FOR_RUN="$work/gtk-home"
    CLEAR_KEYS="ctrl+a"
    check "the program starts" start "$work/cwd"
    click_button 1
    check "GTK's Save As dialog shows" dialog_title_is "Save As"
    SHOT_TYPED=gtk2-save-dialog check "a typed path" answer_dialog "$work/gtk2.ini"
    check "is saved" eventually test -f "$work/gtk2.ini"
    click_button 2
    check "GTK's Open dialog shows" dialog_title_is Open
    CLEAR_KEYS="ctrl+l ctrl+a" SHOT_TYPED=gtk2-open-dialog \
        check "a typed path in the Open dialog" answer_dialog "$work/big.ini"
    check "switches the server" eventually mode_is 1280x1024_60
    check "the program closes" close_main
    xrandr --output DUMMY0 --mode 1024x768_60
    # At 192 dpi GTK 2 would open its chooser larger than the screen.
    echo 'Xft.dpi: 192' | xrdb -merge
    check "at 192 dpi the program starts" start "$work/cwd"
    scale=200
    click_button 1
    check "GTK's Save As dialog shows" dialog_title_is "Save As"
    # The chooser with its frame, within the window manager's work area.
    within_work_area() {
        local area frame
        read -r -a area < <(xprop -root _NET_WORKAREA | tr -d , | cut -d= -f2)
        frame=$(xwininfo -frame -id "$(dialogs)" | awk '/Absolute upper-left X/ { x = $4 }
            /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
            END { print x, y, x + w, y + h }')
        read -r x0 y0 x1 y1 <<<"$frame"
        [ "$x0" -ge "${area[0]}" ] && [ "$y0" -ge "${area[1]}" ] &&
            [ "$x1" -le "$((area[0] + area[2]))" ] && [ "$y1" -le "$((area[1] + area[3]))" ]
    }
    check "within the screen's work area" eventually within_work_area
    shot_window gtk2-save-dialog-192dpi "$(dialogs)"
    xdotool key Escape
    eventually no_other
    check "the program closes" close_main
    xrdb -remove
    # shellcheck disable=SC2034  # the click helpers read it
    scale=$(($(cut -dx -f1 <<<"$base_size") * 100 / 242))
    HOME_FOR_RUN="$work/home"
    unset CLEAR_KEYS
else
    echo "skipped: GTK 2 is not installed here"
fi

echo "== a new folder in FLTK's chooser"
check "the program starts" start "$work/cwd"
click_button 1
check "FLTK's Save As dialog shows" dialog_title_is "Save As"
chooser=$(dialogs)
focus_other "$chooser"
# Its "New folder" button, at the top right corner.
xdotool mousemove --window "$chooser" $(($(size_of "$chooser" | cut -dx -f1) - 22)) 22 click 1
asks_name() { [ "$(xdotool getactivewindow 2>/dev/null)" != "$chooser" ]; }
check "asks for the folder's name" eventually asks_name
xdotool type --delay 30 fresh
xdotool key Return
check "makes the folder" eventually test -d "$work/cwd/fresh"
# The keyboard is in the name field: a name typed now is the file's.
xdotool type --delay 30 typed.ini
xdotool key Return
check "a name typed next is saved in it" eventually test -f "$work/cwd/fresh/typed.ini"
eventually no_other
check "the program closes" close_main

echo "== the title follows the name the program is started by"
ln -s "$program" "$work/Renamed.Program"
PROGRAM_FOR_RUN="$work/Renamed.Program" TITLE_FOR_RUN=Renamed check "started through a link" start "$work/cwd"
click_button 3
check "the message window's caption is the link's name" \
    eventually bash -c "xdotool search --onlyvisible --name '^Renamed\$' | grep -q ."
xdotool key Return
eventually bash -c "! xdotool search --onlyvisible --name '^Renamed\$' | grep -q ."
check "the program closes" close_main

echo "== start-up failure"
nodisplay_out=$(cd "$work" && env -u DISPLAY HOME="$work/home" "$program" 2>&1)
nodisplay_rc=$?
check "without a display the program ends with exit code 1" [ "$nodisplay_rc" -eq 1 ]
check "and says why as an Application Error" \
    [ "$nodisplay_out" = "Application Error: Cannot open an X display: DISPLAY is not set." ]

finish
