#!/usr/bin/env bash
# The program end to end in MATE as its users run it: a mode stored first
# by MATE's own display settings, "Use Default CUR.INI" driven with
# xdotool under marco, the settings daemon's question "Does the display
# look OK?" answered (or left to revert), the mode checked with xrandr,
# what ~/.config/monitors.xml holds and what the next start of the desktop
# comes back in.
#   scripts/with-mate.sh tests/app/mate_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
# Run in a MATE session whose settings daemon is not there (with-xserver.sh
# --wm, a session bus, XDG_CURRENT_DESKTOP=MATE), it checks that RandR
# then switches the mode and nothing is stored:
#   scripts/with-xserver.sh --wm dbus-run-session -- env XDG_CURRENT_DESKTOP=MATE \
#       tests/app/mate_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$root/tests/app/e2e_lib.sh"
e2e_arguments "$@"
window_class=$title

# The screen's mode as xrandr tells it: "1280x1024@75.02".
current_mode() {
    xrandr --current | awk '/\*/ {
        for (i = 2; i <= NF; i++) if ($i ~ /\*/) { sub(/_.*/, "", $1); sub(/[*+]+$/, "", $i); print $1 "@" $i; exit } }'
}
mode_is() { [ "$(current_mode)" = "$1" ]; }
mode_matches() { [[ "$(current_mode)" =~ $1 ]]; }
# The mode that the store holds for the connected output, as the settings
# daemon reads it: "800x600@60".
stored_mode() {
    awk -v out="$output" '
        /<output name=/ { inside = index($0, "\"" out "\"") > 0 }
        inside && /<width>/ { gsub(/[^0-9]/, ""); w = $0 }
        inside && /<height>/ { gsub(/[^0-9]/, ""); h = $0 }
        inside && /<rate>/ { gsub(/[^0-9]/, ""); r = $0 }
        END { if (w) print w "x" h "@" r }' "$MONITORS_XML" 2>/dev/null
}
stored_is() { [ "$(stored_mode)" = "$1" ]; }
no_backup() { [ ! -e "$MONITORS_XML.backup" ]; }
# The settings daemon's question, a window of its own.
question() { xdotool search --onlyvisible --class mate-settings-daemon 2>/dev/null | head -n 1; }
question_shows() { [ -n "$(question)" ]; }
no_question() { [ -z "$(question)" ]; }
# keep: "Keep This Configuration", by its mnemonic, typed into the
# question, which then goes.
keep() {
    local dialog
    dialog=$(question) && [ -n "$dialog" ] && xdotool windowactivate --sync "$dialog" || return 1
    xdotool key alt+k
    eventually no_question
}
launch() {  # launch FOLDER [env arguments...]
    local folder=$1
    shift
    (cd "$folder" && exec env "$@" "$program") &
}
# What the settings daemon now running said: its lines of the desktop's
# log (the one before it may have said things as it ended).
daemon_pid() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.GetConnectionUnixProcessID org.mate.SettingsDaemon |
        tr -dc '0-9'
}
no_complaint() {
    local pid
    pid=$(daemon_pid) && [ -n "$pid" ] || return 1
    ! grep -E "mate-settings-daemon:$pid\)" "$MATE_LOG" |
        grep -i -E 'monitors\.xml|could not|configuration|critical|error'
}
load() {  # load FOLDER: the program in FOLDER, "Use Default CUR.INI" typed
    start "$1"
    focus_main
    xdotool key Tab Tab Return  # Button1 -> Button3, Enter runs it
}

mkdir -p "$work/mate" "$work/again"
printf '[Screen]\r\nWidth=800\r\nHeight=600\r\nFrequency=60\r\n' >"$work/mate/CUR.INI"
printf '[Screen]\r\nWidth=1024\r\nHeight=768\r\nFrequency=60\r\n' >"$work/again/CUR.INI"
e2e_screen

if [ -z "${MATE_LOG:-}" ]; then
    echo "== Use Default CUR.INI in MATE without its settings daemon ($DISPLAY)"
    MONITORS_XML=$HOME/.config/monitors.xml
    load "$work/mate"
    # (RandR takes the 800x600 mode nearest to 60 Hz.)
    check "RandR switches the screen to 800x600" eventually mode_is 800x600@59.86
    check "the program says nothing" no_other
    check "without a message: the program ends on a close request" close_requested
    check "nothing is stored" test ! -e "$MONITORS_XML" -a ! -e "$MONITORS_XML.backup"
    check "no settings daemon was started for it" no_question
    finish
    exit
fi

echo "== a mode stored by MATE's display settings ($DISPLAY)"
check "MATE's settings ask the daemon to apply 1280x1024 at 75 Hz" \
    /usr/bin/python3 "$root/tests/app/mate_store_mode.py" 1280x1024 75
check "the daemon asks whether to keep it" eventually question_shows
check "the question answered Keep" keep
check "the screen is at 1280x1024, 75 Hz" eventually mode_is 1280x1024@75.02
check "monitors.xml holds it" stored_is 1280x1024@75
check "no backup once kept" no_backup

echo "== Use Default CUR.INI, the question answered Keep"
# The store's permissions, set by its user, stay as they are.
chmod 640 "$MONITORS_XML"
load "$work/mate"
check "the daemon asks whether to keep the new mode" eventually question_shows
check "the screen switches to 800x600" eventually mode_is 800x600@60.32
check "monitors.xml holds 800x600 at 60 Hz while the question is open" stored_is 800x600@60
check "the backup holds the mode before" grep -q '<width>1280</width>' "$MONITORS_XML.backup"
shot mate-question
check "the question answered Keep" keep
check "no backup once kept" eventually no_backup
check "monitors.xml still holds 800x600" stored_is 800x600@60
check "monitors.xml keeps its permissions" test "$(stat -c %a "$MONITORS_XML")" = 640
check "the program says nothing" no_other
check "without a message: the program ends on a close request" close_requested

echo "== the next start of MATE, on a screen back in its first mode"
check "the desktop restarts, the screen put in $first while it is down" \
    "$root/scripts/with-mate.sh" --restart xrandr --output "$output" --mode "$first"
check "it comes back in the stored 800x600" eventually mode_is 800x600@60.32
check "the settings daemon reads the store without complaint" no_complaint

echo "== Use Default CUR.INI, the question left unanswered"
cp "$MONITORS_XML" "$work/store-before"
load "$work/again"
check "the daemon asks whether to keep the new mode" eventually question_shows
# (MATE keeps whole hertz: of the two 1024x768 modes whose rates round
# to 60, the daemon takes the first it finds.)
check "the screen switches to 1024x768" eventually mode_matches '^1024x768@(59.92|60.00)$'

check "unanswered, the question goes (30 s)" eventually no_question
check "the screen goes back to 800x600" eventually mode_is 800x600@60.32
check "monitors.xml is as it was" cmp "$work/store-before" "$MONITORS_XML"
check "no backup left" no_backup
check "the program says nothing" no_other
check "the program ends on a close request" close_requested

finish
