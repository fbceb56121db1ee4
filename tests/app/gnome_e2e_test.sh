#!/usr/bin/env bash
# The program end to end in GNOME as its users run it: "Use Default
# CUR.INI" driven with xdotool, the mode checked with GNOME's DisplayConfig,
# what GNOME stores (monitors.xml) and what a restarted desktop comes back in.
#   scripts/with-gnome.sh mutter-x11 tests/app/gnome_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
#   scripts/with-gnome.sh shell-x11 tests/app/gnome_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER] [revert]
#   scripts/with-gnome.sh shell-wayland tests/app/gnome_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER] [revert]
# Under GNOME Shell a stored change waits for the user's answer to the
# shell's "Keep these display settings?"; "revert" leaves it unanswered (it
# takes the shell's 20 seconds) instead of keeping it.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

shots=${2:-$(mktemp -d)}
answer=${3:-keep}
mkdir -p "$shots"
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$root/tests/app/e2e_lib.sh"
e2e_setup "$1"
session=$GNOME_SESSION

# The mode of GNOME's monitor as DisplayConfig tells it: "800x600@75.000".
output_mode() {
    gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig \
        -m org.gnome.Mutter.DisplayConfig.GetCurrentState |
        grep -o "('[^']*', [^(]*'is-current': <true>" | cut -d"'" -f2
}
mode_is() { [ "$(output_mode)" = "$1" ]; }
screen_is() { [ "$(screen_mode)" = "$1" ]; }
# GNOME writes monitors.xml after it has answered, and a new file in place:
# it is there, empty or in part, before it is whole.
stored() {  # stored WIDTH HEIGHT
    grep -q '</monitors>' "$MONITORS_XML" 2>/dev/null &&
        grep -q "<width>$1</width>" "$MONITORS_XML" && grep -q "<height>$2</height>" "$MONITORS_XML"
}
# The colour in the middle of GNOME Shell's screen is a dark grey.
question_shown() {
    local rgb width height r b
    read -r width height < <(DISPLAY=$GNOME_XSERVER xwininfo -root |
        awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    rgb=$(DISPLAY=$GNOME_XSERVER import -window root -crop "1x1+$((width / 2))+$((height / 2))" -depth 8 txt:- |
        sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | tail -n 1)
    read -r r _ b <<<"$rgb"
    [ -n "$b" ] && [ "${r%.*}" -ge 24 ] && [ "${r%.*}" -lt 100 ] && [ "${b%.*}" -lt 100 ] && [ $((${b%.*} - ${r%.*})) -lt 16 ]
}
restarted_in() {  # restarted_in MODE: the desktop, stopped and started again, runs MODE
    "$root/scripts/with-gnome.sh" --restart && eventually mode_is "$1"
}

launch() {  # launch FOLDER [env arguments...]
    local folder=$1
    shift
    (cd "$folder" && exec env "$@" HOME="$work/home" "$program") &
}
mkdir -p "$work/home" "$work/gnome" "$work/randr"
case $session in
    mutter-x11 | shell-x11) before=1024x768@59.920 after=1280x1024@75.025 ;;
    shell-wayland) before=1280x800@60.000 after=1024x768@75.000 ;;
esac
after_size=${after%@*}
printf '[Screen]\r\nWidth=%s\r\nHeight=%s\r\nFrequency=75\r\n' "${after_size%x*}" "${after_size#*x}" \
    >"$work/gnome/CUR.INI"

echo "== the window in $session ($DISPLAY)"
check "the monitor starts at $before" eventually mode_is "$before"
# A desktop that follows GNOME among others names it in a list.
start "$work/gnome" XDG_CURRENT_DESKTOP=ubuntu:GNOME
focus_main
settled_picture "$shots/$session-window.png" -window "$main"

echo "== Use Default CUR.INI"
xdotool key Tab Tab Return  # Button1 -> Button3, Enter runs it
check "switches GNOME's monitor to $after" eventually mode_is "$after"

if [ "$session" != mutter-x11 ]; then
    echo "== GNOME Shell's question: keep these display settings?"
    # The shell draws it on the tests' X server (nested: in its window
    # there): a dark grey box in the middle of the screen (the desktop there
    # is blue, the program's window at the top left), "Keep Changes" focused.
    # (Its count-down changes the picture every second: one capture.)
    check "the shell asks" eventually question_shown
    DISPLAY=$GNOME_XSERVER import -window root -define png:exclude-chunk=date,time \
        "$shots/$session-question.png"
    if [ "$answer" = keep ]; then
        # Enter, typed into the shell's screen, answers "Keep Changes".
        DISPLAY=$GNOME_XSERVER xdotool mousemove 400 300 key Return
        check "Keep Changes: GNOME stores the mode in monitors.xml" \
            eventually stored "${after_size%x*}" "${after_size#*x}"
        check "the mode stays" mode_is "$after"
    else
        # Unanswered, the shell puts the mode back after 20 seconds.
        check "unanswered, the shell reverts to $before" eventually mode_is "$before"
        check "and stores nothing" test ! -e "$MONITORS_XML"
    fi
fi
check "without a message: the program ends on a close request" close_requested

if [ "$session" != mutter-x11 ]; then
    echo "== the next start of GNOME Shell"
    if [ "$answer" = keep ]; then
        check "it comes back in the kept $after" restarted_in "$after"
    else
        check "it comes back in $before" restarted_in "$before"
        check "and stored nothing" test ! -e "$MONITORS_XML"
    fi
fi

if [ "$session" = mutter-x11 ]; then
    check "GNOME stored the mode in monitors.xml" eventually stored 1280 1024
    echo "== a change through RandR alone, in a session that is not GNOME's"
    # What the program did on X before it asked GNOME: the mode holds for
    # the session, and GNOME does not store it.
    printf '[Screen]\r\nWidth=800\r\nHeight=600\r\nFrequency=60\r\n' >"$work/randr/CUR.INI"
    start "$work/randr" XDG_CURRENT_DESKTOP=KDE
    focus_main
    xdotool key Tab Tab Return
    check "switches the screen to 800x600" eventually screen_is 800x600
    check "without a message: the program ends on a close request" close_requested
    check "GNOME's stored mode stays 1280x1024" stored 1280 1024
    echo "== the next start of GNOME"
    check "mutter comes back in the stored $after" restarted_in "$after"
fi

echo "screenshots: $shots"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
