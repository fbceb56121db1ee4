#!/usr/bin/env bash
# The program end to end in KDE Plasma on X11 as its users run it: "Use
# Default CUR.INI" driven with xdotool under KWin, the mode checked with
# xrandr, what kded's kscreen stores (under ~/.local/share/kscreen/) and
# what the next start of the desktop comes back in.
#   scripts/with-plasma-x11.sh tests/app/plasma_x11_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$root/tests/app/e2e_lib.sh"
e2e_arguments "$@"

# The screen's mode as xrandr tells it: "1280x1024@75.02".
mode_is() { [ "$(rated_mode)" = "$1" ]; }
# kscreen keeps one file for each set of outputs (a list of outputs) and
# one for each output in outputs/ (whose mode is the one its next start
# applies), each written whole in place of the old one: stored when both
# hold the mode.
stored() {  # stored WIDTH HEIGHT RATE
    local file files=0
    for file in "$KSCREEN_STORE"/* "$KSCREEN_STORE"/outputs/*; do
        [ -f "$file" ] || continue
        jq -e --argjson w "$1" --argjson h "$2" --argjson r "$3" \
            'any(if type == "array" then .[] else . end;
                 .mode.size.width == $w and .mode.size.height == $h and (.mode.refresh | round) == $r)' \
            "$file" >/dev/null 2>&1 || return 1
        files=$((files + 1))
    done
    [ "$files" -ge 2 ]
}
launch() {  # launch FOLDER [env arguments...]
    local folder=$1
    shift
    (cd "$folder" && exec env "$@" HOME="$work/home" "$program") &
}

mkdir -p "$work/home" "$work/plasma"
printf '[Screen]\r\nWidth=1280\r\nHeight=1024\r\nFrequency=75\r\n' >"$work/plasma/CUR.INI"
e2e_screen

echo "== the window in Plasma on X11 ($DISPLAY)"
check "the screen starts at 1024x768" eventually mode_is 1024x768@59.92
start "$work/plasma"
focus_main
settled_picture "$shots/plasma-x11-window.png" -window "$main"

echo "== Use Default CUR.INI"
xdotool key Tab Tab Return  # Button1 -> Button3, Enter runs it
check "switches the screen to 1280x1024 at 75 Hz" eventually mode_is 1280x1024@75.02
check "kscreen stores it" eventually stored 1280 1024 75
check "without a message: the program ends on a close request" close_requested

echo "== the next start of Plasma, on a screen back in its first mode"
check "the desktop restarts, the screen put in $first while it is down" \
    "$root/scripts/with-plasma-x11.sh" --restart xrandr --output "$output" --mode "$first"
check "it comes back in the stored 1280x1024 at 75 Hz" eventually mode_is 1280x1024@75.02

echo "screenshots: $shots"
echo "$passed passed, $failed failed"
# What kscreen did, for a failure: what it read, applied and stored.
[ "$failed" -eq 0 ] || grep 'kscreen.kded' "$PLASMA_LOG" | tail -n 60
[ "$failed" -eq 0 ]
