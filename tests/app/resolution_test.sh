#!/usr/bin/env bash
# The resolution changed while the program runs, as a desktop's settings
# do it: the XSETTINGS manager (xsettingsd) announces a new Xft/DPI. The
# main window, FLTK's own file chooser and the message window, open at the
# time, are laid out again from their design size: the main window and the
# message window as large as a fresh start at that resolution makes them,
# the chooser as it opens at that resolution.
# Table: 96 -> 144 -> 192 -> 96 dpi. Screenshots of each step.
#   scripts/with-xserver.sh --wm tests/app/resolution_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_arguments "$@"
window_class=$title
mkdir -p "$work/cwd"
# FLTK's own chooser, the same on every machine: not GTK's (FLTK's
# preferences), not the portal's (no session bus).
fltk_own_chooser_home "$work/home"
xsettingsd_pid=
stop_helpers() {
    [ -n "$xsettingsd_pid" ] && kill "$xsettingsd_pid" 2>/dev/null
    rm -rf "$work"
}
trap stop_helpers EXIT
launch() {
    (cd "$1" && exec env HOME="$work/home" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$program") &
}

size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
size_is() { [ "$(size_of "$1")" = "$2" ]; }
set_dpi() {
    echo "Xft/DPI $(($1 * 1024))" >"$work/xsettingsd.conf"
    if [ -z "$xsettingsd_pid" ]; then
        xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
        xsettingsd_pid=$!
        check "xsettingsd runs" eventually grep -q "Took ownership of selection" "$work/xsettingsd.log"
    else
        kill -HUP "$xsettingsd_pid"  # it reads its file again and announces the change
    fi
}
# A window whole on the screen, its frame (title bar) too.
screen_w=$(xwininfo -root | awk '/Width:/ { print $2 }')
screen_h=$(xwininfo -root | awk '/Height:/ { print $2 }')
fits_screen() {
    local geometry
    geometry=$(xwininfo -frame -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
    read -r x y w h <<<"$geometry"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ]
}

dpis=(96 144 192 96)
echo "== the main window at each resolution from the start"
declare -A at_start box_at_start
for dpi in 96 144 192; do
    set_dpi "$dpi"
    start "$work/cwd"
    at_start[$dpi]=$(size_of "$main")
    focus_main
    xdotool key Up space  # the last button: no CUR.INI here, the message window
    check "$dpi dpi: the message window opens" eventually one_other
    box_at_start[$dpi]=$(size_of "$(others)")
    echo "   ($dpi dpi: main window ${at_start[$dpi]}, message window ${box_at_start[$dpi]})"
    xdotool key Return
    check "$dpi dpi: it closes" eventually no_other
    close_main >/dev/null
done
check "144 dpi makes the window larger than 96" \
    [ "${at_start[144]%x*}" -gt "${at_start[96]%x*}" ]
check "192 dpi makes it about twice as wide as 96" \
    [ $((${at_start[192]%x*} * 10 / ${at_start[96]%x*})) -ge 19 ]

echo "== changed while it runs, with FLTK's chooser open"
set_dpi 96
start "$work/cwd"
focus_main
xdotool key space  # the first button: the save dialog
check "the chooser opens" eventually one_other
chooser=$(others)
chooser_at_96=$(size_of "$chooser")
echo "   (chooser at 96 dpi: $chooser_at_96)"
previous_chooser=$chooser_at_96
for step in 1 2 3; do
    from=${dpis[step - 1]}
    dpi=${dpis[step]}
    set_dpi "$dpi"
    check "$from -> $dpi dpi: the main window as at start, ${at_start[$dpi]}" \
        eventually size_is "$main" "${at_start[$dpi]}"
    case $dpi in
        96) check "$from -> $dpi dpi: the chooser as it opened, $chooser_at_96" \
            eventually size_is "$chooser" "$chooser_at_96" ;;
        144) check "$from -> $dpi dpi: the chooser one and a half times its size" \
            eventually size_is "$chooser" "$((${chooser_at_96%x*} * 3 / 2))x$((${chooser_at_96#*x} * 3 / 2))"
            check "   and on the screen whole (${screen_w}x$screen_h)" eventually fits_screen "$chooser" ;;
        192) check "$from -> $dpi dpi: the chooser larger still, within the screen" \
            eventually bash -c "[ \$(xwininfo -id $chooser | awk '/Width:/ { print \$2 }') -gt ${previous_chooser%x*} ]"
            check "   and on the screen whole (${screen_w}x$screen_h)" eventually fits_screen "$chooser" ;;
    esac
    previous_chooser=$(size_of "$chooser")
    echo "   ($dpi dpi: main window $(size_of "$main"), chooser $previous_chooser)"
    settled_picture "$shots/resolution-$step-$dpi-dpi.png" -window root
done
focus_other "$chooser"
xdotool key Escape
check "the chooser closes" eventually no_other

focus_main
xdotool key Up space  # the message window, at 96 dpi
check "the message window opens" eventually one_other
box=$(others)
check "96 dpi: the message window as at start, ${box_at_start[96]}" size_is "$box" "${box_at_start[96]}"
set_dpi 192
check "96 -> 192 dpi: the message window as at start, ${box_at_start[192]}" \
    eventually size_is "$box" "${box_at_start[192]}"
settled_picture "$shots/resolution-message-192-dpi.png" -window root
set_dpi 96
check "192 -> 96 dpi: the message window as it opened, ${box_at_start[96]}" \
    eventually size_is "$box" "${box_at_start[96]}"
focus_other "$box"
xdotool key Return
check "it closes" eventually no_other
close_main >/dev/null
finish
