#!/usr/bin/env bash
# The program end to end: a real window on an X server whose modes switch,
# under a window manager, driven with xdotool and checked with xrandr.
#   scripts/with-xserver.sh --wm tests/app/e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail

program_built=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_setup "$program_built"

# A home whose FLTK preferences turn the GTK file chooser off, so that the
# tests drive FLTK's own chooser, whatever the machine has installed.
make_home() {
    mkdir -p "$1/.fltk/fltk.org"
    printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
        >"$1/.fltk/fltk.org/fltk.prefs"
}
make_home "$work/home"

pid=
main=
start() {  # start FOLDER [setpriv arguments...]
    local folder=$1
    shift
    (cd "$folder" && exec env HOME="$HOME_FOR_RUN" "$@" "$program") &
    pid=$!
    main=$(eventually xdotool search --onlyvisible --name '^Form1$' | head -n 1)
    if [ -z "$main" ]; then
        # Nothing after this can run without the window.
        echo "FAILED: the program did not map its window"
        echo "$passed passed, $((failed + 1)) failed"
        exit 1
    fi
}

# The program's visible windows other than the main one.
others() { xdotool search --onlyvisible --class "$title" 2>/dev/null | grep -vx "$main"; }
one_other() { [ "$(others | wc -l)" -eq 1 ]; }
no_other() { [ "$(others | wc -l)" -eq 0 ]; }
alive() { kill -0 "$pid" 2>/dev/null; }
name_of() { xdotool getwindowname "$1"; }
focus_main() { xdotool windowactivate --sync "$main" >/dev/null 2>&1 || xdotool windowfocus --sync "$main"; sleep 0.2; }
click_button() {  # click_button N: the button's middle, at its designed place
    local ys=(0 32 92 156)
    focus_main
    xdotool mousemove --window "$main" 120 "${ys[$1]}" click 1
}
# Closes the main window as its close box would; true when the program
# then ends, within ten seconds, with exit code 0.
close_main() {
    focus_main
    xdotool key alt+F4
    if ! eventually bash -c "! kill -0 $pid 2>/dev/null"; then
        kill "$pid"
        wait "$pid"
        return 1
    fi
    wait "$pid"
}
shot() { import -window root "$shots/$1.png"; }
# Puts a path into the open file dialog's name field and confirms it. The
# path is pasted: FLTK's chooser acts on each "/" typed into that field.
fill_dialog() {
    eventually one_other || return 1
    xdotool windowactivate --sync "$(others)" >/dev/null 2>&1
    sleep 0.3
    printf %s "$1" | xclip -selection clipboard
    xdotool key --clearmodifiers ctrl+v
    sleep 0.2
    xdotool key Return
}
answer_dialog() { fill_dialog "$1" && eventually no_other; }
mode() { xrandr --current | awk '/\*/ { print $1; exit }'; }
screen_mode() { xrandr --current | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
file_is() { [ "$(cat "$1" 2>/dev/null)" = "$(printf "$2")" ]; }
window_size_is() { xwininfo -id "$main" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { exit !(w "x" h == "'"$1"'") }'; }

xrandr --output DUMMY0 --mode 1024x768_60
mkdir -p "$work/cwd" "$work/modes"
HOME_FOR_RUN="$work/home"

echo "== the window"
check "program starts and maps Form1" start "$work/cwd"
sleep 0.5
check "client area is 242 x 190" window_size_is 242x190
shot main-window
check "Esc leaves the window open" bash -c "xdotool key Escape; sleep 0.4; kill -0 $pid && xdotool getwindowname $main >/dev/null"

echo "== keyboard and the message window"
focus_main
xdotool key Tab Tab Return  # Button1 -> Button3, Enter runs it
check "Tab Tab Enter runs Use Default CUR.INI: message window shown" eventually one_other
message=$(others)
check "message window's caption is the application title" [ "$(name_of "$message")" = "$title" ]
sleep 0.3
shot message-window
xdotool mousemove --window "$main" 120 32 click 1
sleep 0.5
check "the main window takes no clicks while the message is open" \
    [ "$(others)" = "$message" ]
xdotool windowactivate --sync "$message" >/dev/null 2>&1
xdotool key Return
check "Enter closes the message window" eventually no_other
focus_main
xdotool key Tab shift+Tab space  # Button3 -> Button1 (wraps) -> Button3
check "Tab wraps, Shift+Tab wraps back, Space runs the button" eventually one_other
xdotool key Escape
check "Esc closes the message window" eventually no_other
focus_main
xdotool key Down Up Up Return  # Button3 -> Button1 (wraps) -> Button3 -> Button2
check "the arrow keys move through the buttons: Load asks for a file" eventually one_other
check "in a dialog of its own" [ "$(name_of "$(others)")" != "$title" ]
xdotool key Escape
check "a cancelled dialog closes" eventually no_other
check "and changes nothing" [ "$(mode)" = 1024x768_60 ]
click_button 3
check "a click runs Use Default CUR.INI" eventually one_other
xdotool windowactivate --sync "$(others)" >/dev/null 2>&1
xdotool key alt+F4
check "the close request closes the message window" eventually no_other
check "the program runs on" alive

echo "== save"
click_button 1
check "save dialog answered with a typed path" answer_dialog "$work/saved.ini"
check "the file holds the server's mode" eventually file_is "$work/saved.ini" \
    '[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r'
click_button 1
check "a name typed without extension" answer_dialog "$work/modes/typed"
check "gets .INI" eventually test -f "$work/modes/typed.INI"

echo "== the default file follows the dialogs' folder"
printf '[Screen]\nWidth=800\nHeight=600\n' >"$work/modes/CUR.INI"
click_button 3  # the last dialog confirmed a file in $work/modes

check "Use Default CUR.INI loads it from there" eventually bash -c '[ "$(xrandr --current | awk "/\*/ { print \$1; exit }")" = 800x600_60 ]'
check "without a message" no_other

echo "== load"
printf '[Screen]\nWidth=1280\nHeight=1024\n' >"$work/big.ini"
click_button 2
check "open dialog answered" answer_dialog "$work/big.ini"
check "the server switched to 1280x1024" eventually bash -c '[ "$(xrandr --current | awk "/\*/ { print \$1; exit }")" = 1280x1024 ]'
check "and its screen with it" [ "$(screen_mode)" = 1280x1024 ]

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
sleep 0.3
shot error-box
check "the file is as it was" file_is "$work/ro/ro.ini" '[Screen]\nWidth=640'
xdotool key Return
check "OK closes the error box" eventually no_other
check "the program runs on" alive
check "and ends with exit code 0" close_main

echo "== scaled to the screen"
HOME_FOR_RUN="$work/home"
echo 'Xft.dpi: 144' | xrdb -merge
check "at 144 dots per inch the program starts" start "$work/cwd"
sleep 0.3
check "with its client area scaled by 1.5" window_size_is 363x285
shot main-window-144dpi
check "and closes" close_main
xrdb -remove

echo "== start-up failure"
nodisplay_out=$(cd "$work" && env -u DISPLAY HOME="$work/home" "$program" 2>&1)
nodisplay_rc=$?
check "without a display the program ends with exit code 1" [ "$nodisplay_rc" -eq 1 ]
check "and says why as an Application Error" \
    [ "$nodisplay_out" = "Application Error: Cannot open an X display: DISPLAY is not set." ]

echo "screenshots: $shots"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
