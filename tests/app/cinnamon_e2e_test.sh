#!/usr/bin/env bash
# The program end to end in Cinnamon as its users run it: "Use Default
# CUR.INI" driven with xdotool under Cinnamon's shell, the mode checked with
# xrandr, Cinnamon's question ("Does the display look ok?") left unanswered
# and then answered with the keyboard, what muffin stores
# (cinnamon-monitors.xml) and what the next start of the desktop comes back
# in.
#   scripts/with-cinnamon.sh tests/app/cinnamon_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$root/tests/app/e2e_lib.sh"
e2e_arguments "$@"
store=$CINNAMON_MONITORS_XML

# The screen's mode as xrandr tells it: "1280x1024@75.02".
mode_is() { [ "$(rated_mode)" = "$1" ]; }
# The size alone, and the rate to the nearest hertz: "800x600@60".
mode_near() { [ "$(rated_mode | awk -F@ '{ printf "%s@%.0f", $1, $2 }')" = "$1" ]; }
# muffin writes the file whole (a new file in its place) once the change is
# kept: stored when it is whole and its one mode has that size and rate.
stored() {  # stored WIDTH HEIGHT RATE
    grep -q '</monitors>' "$store" 2>/dev/null &&
        [ "$(grep -c '<mode>' "$store")" -eq 1 ] &&
        grep -q "<width>$1</width>" "$store" && grep -q "<height>$2</height>" "$store" &&
        [ "$(sed -n 's:.*<rate>\(.*\)</rate>.*:\1:p' "$store" | awk '{ printf "%.0f", $1 }')" = "$3" ]
}

# Cinnamon's question, asked by a window of its own.
question() { xdotool search --onlyvisible --name '^Confirm Display Configuration$' 2>/dev/null | head -n 1; }
question_shown() { [ -n "$(question)" ]; }
no_question() { [ -z "$(question)" ]; }
# "Keep new configuration", typed: the question opens with its first button
# ("Cancel changes") focused, Tab moves to the second.
keep() {
    local window
    window=$(question)
    [ -n "$window" ] || return 1
    xdotool windowactivate --sync "$window" >/dev/null 2>&1
    eventually has_focus "$window" && xdotool key Tab Return
}
# The mode change that Cinnamon's display settings make: muffin's
# DisplayConfig asked to apply a layout to keep (method 2), with the screen's
# monitor in its mode of that size and rate.
display_config() {  # display_config METHOD ARGUMENTS...
    gdbus call --session -d org.cinnamon.Muffin.DisplayConfig -o /org/cinnamon/Muffin/DisplayConfig \
        -m "org.cinnamon.Muffin.DisplayConfig.$1" "${@:2}"
}
apply_kept() {  # apply_kept WIDTH HEIGHT RATE
    local state serial connector mode
    state=$(display_config GetCurrentState) || return 1
    serial=$(grep -o '^(uint32 [0-9]*' <<<"$state" | grep -o '[0-9]*$')
    connector=$(grep -o "^(uint32 [0-9]*, \[(('[^']*'" <<<"$state" | cut -d"'" -f2)
    mode=$(grep -o "'$1x$2@$3[.0-9]*'" <<<"$state" | head -n 1 | tr -d "'")
    [ -n "$serial" ] && [ -n "$connector" ] && [ -n "$mode" ] || return 1
    display_config ApplyMonitorsConfig "$serial" 2 \
        "[(0, 0, 1.0, 0, true, [('$connector', '$mode', {})])]" "{}" >/dev/null
}
# What muffin says of a store it cannot read, since the shell last started.
store_complaints() {
    grep -e 'monitors config' -e 'Invalid mode' -e 'Invalid .*monitor' "$CINNAMON_LOG" | tail -n 5
}
no_complaint() {
    local said
    said=$(store_complaints)
    [ -z "$said" ] || { echo "   muffin: $said"; return 1; }
}
restarted() {  # the desktop stopped, the screen put back in its first mode, started again
    : >"$CINNAMON_LOG"
    "$root/scripts/with-cinnamon.sh" --restart xrandr --output "$output" --mode "$first"
}

launch() {  # launch FOLDER [COMMAND ARGUMENTS... (that run the program)]
    local folder=$1
    shift
    (cd "$folder" && exec "$@" env HOME="$work/home" "$program") &
}
load() {  # load FOLDER [COMMAND ARGUMENTS...]: "Use Default CUR.INI" there, typed
    start "$@"
    focus_main
    xdotool key Tab Tab Return  # Button1 -> Button3, Enter runs it
}

mkdir -p "$work/home" "$work/cinnamon"
printf '[Screen]\r\nWidth=800\r\nHeight=600\r\nFrequency=60\r\n' >"$work/cinnamon/CUR.INI"
e2e_screen

echo "== Cinnamon ($DISPLAY) without muffin: Use Default CUR.INI (800x600)"
check "the screen starts at 1024x768" eventually mode_is 1024x768@59.92
# On a session bus of its own, where muffin does not answer, the program
# changes the mode through RandR, which muffin does not store.
load "$work/cinnamon" dbus-run-session --
check "switches the screen to 800x600 at 60 Hz through RandR" eventually mode_near 800x600@60
check "without a message: the program ends on a close request" close_requested
check "Cinnamon stores nothing" test ! -e "$store"

echo "== 1280x1024 at 75 Hz kept through Cinnamon's own display settings"
check "muffin applies 1280x1024 at 75 Hz to keep" apply_kept 1280 1024 75
check "Cinnamon asks whether the display looks OK" eventually question_shown
check "kept by keys" keep
check "muffin stores it in cinnamon-monitors.xml" eventually stored 1280 1024 75
check "the screen runs it" mode_is 1280x1024@75.02

echo "== Use Default CUR.INI (800x600), the question left unanswered"
load "$work/cinnamon"
check "switches the screen to 800x600 at 60 Hz" eventually mode_near 800x600@60
check "Cinnamon asks whether the display looks OK" eventually question_shown
settled_picture "$shots/cinnamon-window.png" -window "$main"
import -window root -define png:exclude-chunk=date,time "$shots/cinnamon-question.png"
check "unanswered, Cinnamon puts 1280x1024 at 75 Hz back" eventually mode_is 1280x1024@75.02
check "the question is gone" eventually no_question
check "and the store still holds 1280x1024 at 75 Hz" stored 1280 1024 75
check "without a message: the program ends on a close request" close_requested

echo "== Use Default CUR.INI (800x600), kept"
load "$work/cinnamon"
check "switches the screen to 800x600 at 60 Hz" eventually mode_near 800x600@60
check "Cinnamon asks whether the display looks OK" eventually question_shown
check "kept by keys" keep
check "muffin stores 800x600 at 60 Hz in cinnamon-monitors.xml" eventually stored 800 600 60
check "the screen stays at 800x600" mode_near 800x600@60
check "without a message: the program ends on a close request" close_requested

echo "== the next start of Cinnamon, on a screen back in its first mode ($first)"
check "the desktop restarts" restarted
check "it comes back in the stored 800x600 at 60 Hz" eventually mode_near 800x600@60
check "muffin read the store without complaint" no_complaint
check "which still holds 800x600 at 60 Hz" stored 800 600 60

finish
