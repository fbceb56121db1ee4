# What the end-to-end tests of a desktop's own store share, on top of
# e2e_lib.sh: the arguments, the screen's mode as xrandr tells it, and the
# program started in the desktop's session (its HOME: the desktop's store
# is the user's).
#   source tests/app/desktop_e2e_lib.sh PROGRAM [SCREENSHOT_FOLDER]
# shellcheck shell=bash

# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_arguments "$@"

mode_is() { [ "$(rated_mode)" = "$1" ]; }
size_is() { [ "$(rated_mode | cut -d@ -f1)" = "$1" ]; }
launch() {  # launch FOLDER [env arguments...]
    local folder=$1
    shift
    # shellcheck disable=SC2154  # e2e_setup's
    (cd "$folder" && exec env "$@" "$program") &
}
# The connected output, and the mode the X server started in.
e2e_screen
export output first

# load_alone FOLDER [env arguments...]: "Use Default CUR.INI" with a file
# naming 1024x768, in FOLDER: the screen switches to it, and the program
# ends on a close request (after which anything it stored is written).
load_alone() {
    mkdir -p "$1"
    printf '[Screen]\r\nWidth=1024\r\nHeight=768\r\n' >"$1/CUR.INI"
    start "$@"
    focus_main
    xdotool key Tab Tab Return
    check "switches the screen to 1024x768" eventually size_is 1024x768
    check "the program ends on a close request" close_requested
}

# window_in DESKTOP NAME: the program started in $work/NAME, which holds its
# CUR.INI; a picture of its window ($shots/NAME-window.png) in DESKTOP.
window_in() {
    echo "== the window in $1 ($DISPLAY)"
    start "$work/$2"
    focus_main
    settled_picture "$shots/$2-window.png" -window "$main"
}

# use_default_800x600: "Use Default CUR.INI" typed, with a CUR.INI that
# names 800x600: the screen switches to it (what the desktop stores is the
# test's own to check).
use_default_800x600() {
    echo "== Use Default CUR.INI (800x600)"
    xdotool key Tab Tab Return  # Button1 -> Button3, Enter runs it
    check "switches the screen to 800x600" eventually size_is 800x600
}

# next_login RUNNER: the desktop restarted (RUNNER --restart), the screen
# put back in the mode the X server started in while it is down, as a
# new X server would; it comes back in $loaded, the mode the program left.
next_login() {
    echo "== the next log-in, on a screen back in its first mode"
    check "the desktop restarts, the screen put in $first while it is down" \
        "$1" --restart xrandr --output "$output" --mode "$first"
    # shellcheck disable=SC2154  # the test's
    check "it comes back in the loaded $loaded" eventually mode_is "$loaded"
}
