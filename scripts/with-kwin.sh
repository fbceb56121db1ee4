#!/usr/bin/env bash
# Runs a command against KDE Plasma's compositor on Wayland: KWin on its
# virtual backend (one 1280x800 output, drawn in software), with Xwayland,
# on its own D-Bus session bus. Then stops it.
#   scripts/with-kwin.sh COMMAND [ARGS...]
# The command gets WAYLAND_DISPLAY, DISPLAY of KWin's Xwayland,
# XDG_CURRENT_DESKTOP and XDG_SESSION_TYPE as in a Plasma session, the
# session bus, a HOME of its own (which the bus and the services it starts
# use too), and KWIN_LOG. Nothing of the caller's own desktop session
# reaches it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"
runner_clear_caller_session

runner_begin
runner_session_folders
runner_session_bus
# The installed kwin_wayland carries a file capability (to raise its own
# limits), which a container may refuse to grant: a copy runs without it.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
export KWIN_LOG="$work/kwin.log"
# Mesa's software renderer on a machine without a GPU.
runner_start "$KWIN_LOG" env LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=offscreen \
    "$work/kwin_wayland" --virtual --xwayland --width 1280 --height 800 --socket wayland-kwin
kwin_pid=$runner_pid

# KWin starts Xwayland on the first free display, named on its command line.
xwayland_display() {
    local xwayland
    xwayland=$(pgrep -P "$kwin_pid" -x Xwayland | head -n 1) || return 1
    tr '\0' '\n' <"/proc/$xwayland/cmdline" | grep -m 1 '^:[0-9]*$'
}
kwin_ready() {
    [ -S "$XDG_RUNTIME_DIR/wayland-kwin" ] && DISPLAY=$(xwayland_display) &&
        xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}
runner_wait "Xwayland from KWin" "$kwin_pid" kwin_ready
export DISPLAY WAYLAND_DISPLAY=wayland-kwin
# As in a Plasma session: its desktop named, and the displays given to the
# services that the bus starts (kscreen's among them).
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
dbus-update-activation-environment DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR
"$@"
