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

