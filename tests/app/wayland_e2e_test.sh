#!/usr/bin/env bash
# The program end to end on a Wayland desktop: its window under the
# compositor's Xwayland, "Use Default CUR.INI" driven with xdotool, and the
# compositor's real output checked with the compositor's own tool.
#   scripts/with-mutter.sh --xwayland tests/app/wayland_e2e_test.sh mutter PROGRAM [SCREENSHOT_FOLDER]
#   scripts/with-sway.sh --xwayland tests/app/wayland_e2e_test.sh sway PROGRAM [SCREENSHOT_FOLDER]
#   scripts/with-kwin.sh tests/app/wayland_e2e_test.sh kwin PROGRAM [SCREENSHOT_FOLDER]
# KWin's virtual output lists one mode, the only one its output management
# takes: there the load applies that mode, and another size is refused.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

compositor=$1
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$root/tests/app/e2e_lib.sh"
e2e_setup "$2"

display_config() {
    gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig \
        -m org.gnome.Mutter.DisplayConfig.GetCurrentState
}
# The compositor's output mode: "800x600@75.000" (mutter), "800x600@75000"
# (sway, KWin: mHz).
output_mode() {
    case $compositor in
        kwin)
            gdbus call --session -d org.kde.KWin -o /KWin -m org.kde.KWin.supportInformation |
                sed 's/\\n/\n/g' | awk '/^Screen 0:/ { on = 1 } on && /^Geometry:/ { split($2, g, ","); size = g[3] }
                    on && /^Refresh Rate:/ { print size "@" $3; exit }' ;;
        mutter) display_config | grep -o "('[^']*', [^(]*'is-current': <true>" | cut -d"'" -f2 ;;
        sway) swaymsg -r -t get_outputs | jq -r '.[0].current_mode | "\(.width)x\(.height)@\(.refresh)"' ;;
    esac
}
mode_is() { [ "$(output_mode)" = "$1" ]; }

# X clients of sway's Xwayland must be sway's user; mutter's take root.
as_user=()
[ "$compositor" = sway ] && read -ra as_user <<<"${AS_SWAY_USER:-}"
mkdir -p "$work/cwd" "$work/home" "$shots"
chmod 777 "$work/home" "$shots"
case $compositor in
    mutter) before=1280x800@60.000 after=800x600@75.000 ;;
    sway) before=1280x720@60000 after=800x600@75000 ;;
    kwin) before=1280x800@60000 after=1280x800@60000 ;;
esac
after_size=${after%@*}
after_rate=${after#*@}
printf '[Screen]\r\nWidth=%s\r\nHeight=%s\r\nFrequency=%s\r\n' "${after_size%x*}" "${after_size#*x}" \
    "${after_rate:0:2}" >"$work/cwd/CUR.INI"

# Starts the program in a folder, with env's arguments before it; sets
# $pid and $main (empty when no window maps).
pid=
main=
start() {  # start FOLDER [env arguments...]
    local folder=$1
    shift
    (cd "$folder" && exec env "$@" HOME="$work/home" "${as_user[@]}" "$program") &
    pid=$!
    main=$(eventually "${as_user[@]}" xdotool search --onlyvisible --name '^Form1$' | head -n 1)
    [ -n "$main" ]
}
# Activates the main window and waits until it has the keyboard: keys typed
# before then go to whatever had it (the window of the program before).
main_has_keyboard() { [ "$("${as_user[@]}" xdotool getwindowfocus 2>/dev/null)" = "$main" ]; }
keyboard_to_main() {
    "${as_user[@]}" xdotool windowactivate --sync "$main" >/dev/null 2>&1 ||
        "${as_user[@]}" xdotool windowfocus --sync "$main" >/dev/null 2>&1
    eventually main_has_keyboard
}
stop() {
    kill "$pid"
    wait "$pid" 2>/dev/null
    eventually bash -c "! ${as_user[*]} xdotool search --onlyvisible --name '^Form1$' >/dev/null"
}
# The compositor's request to close the main window, as its close box
# makes it: mutter takes it as the X window manager, sway as a command.
# The program handles it after the keys before it, and ends on it only
# when no window of its own but the main one is open.
close_request() {
    case $compositor in
        mutter | kwin) close_requested ;;
        sway) swaymsg '[title="^Form1$"] kill' >/dev/null && ends ;;
    esac
}

echo "== the window under $compositor's Xwayland ($DISPLAY)"
check "the output starts at $before" mode_is "$before"
check "the program maps Form1" start "$work/cwd"
settled_picture "$shots/$compositor-window.png" -window "$main"

echo "== Use Default CUR.INI"
check "the main window has the keyboard" keyboard_to_main
"${as_user[@]}" xdotool key Tab Tab Return  # Button1 -> Button3, Enter runs it
check "switches the compositor's output to $after" eventually mode_is "$after"
check "the program runs on" kill -0 "$pid"
check "without a message: the program ends on a close request" close_request

if [ "$compositor" = kwin ]; then
    echo "== a size that KWin does not list"
    mkdir -p "$work/other"
    printf '[Screen]\r\nWidth=1024\r\nHeight=768\r\n' >"$work/other/CUR.INI"
    check "the program maps Form1" start "$work/other"
    check "the main window has the keyboard" keyboard_to_main
    xdotool key Tab Tab Return
    check "Use Default CUR.INI shows nothing: the program ends on a close request" close_request
    check "and changes nothing" mode_is "$before"
fi

if [ "$compositor" = mutter ]; then
    echo "== stored"
    # mutter writes the file after it has answered, and a new one in place:
    # it is there, empty or in part, before it is whole.
    stored_whole() {
        grep -q '</monitors>' "$HOME/.config/monitors.xml" 2>/dev/null &&
            grep -q '<width>800</width>' "$HOME/.config/monitors.xml"
    }
    check "GNOME stored the mode in monitors.xml" eventually stored_whole
    cp "$HOME/.config/monitors.xml" "$work/monitors.xml"
    check "a fresh mutter starts in it" env MUTTER_MONITORS_XML="$work/monitors.xml" \
        "$root/scripts/with-mutter.sh" bash -c \
        "source '$root/tests/app/e2e_lib.sh'; compositor=mutter; $(declare -f display_config output_mode mode_is); mode_is $after"

    echo "== a compositor without a known interface"
    # The session bus is out of reach, and mutter's Wayland display has no
    # wlroots interface: the query fails, so the actions end silently. Each
    # action is followed by a close request, and no key after the action
    # could have closed a window it opened: the program's ending shows that
    # it opened none.
    check "the program maps Form1" start "$work/cwd" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
    focus_main
    xdotool key Return  # Save Current Configuration to File
    check "saving shows no dialog: the program ends on a close request" close_request
    check "the program maps Form1" start "$work/cwd" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
    focus_main
    xdotool key Tab Tab Return
    check "Use Default CUR.INI shows nothing: the program ends on a close request" close_request
    check "and changes nothing" mode_is "$after"

    echo "== no WAYLAND_DISPLAY: the session told by Xwayland's outputs"
    mkdir -p "$work/other"
    printf '[Screen]\r\nWidth=1024\r\nHeight=768\r\nFrequency=75\r\n' >"$work/other/CUR.INI"
    check "the program maps Form1" start "$work/other" -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE
    check "the main window has the keyboard" keyboard_to_main
    xdotool key Tab Tab Return
    check "Use Default CUR.INI switches the output to 1024x768@75.000" \
        eventually mode_is 1024x768@75.000
    stop
fi

echo "screenshots: $shots"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
