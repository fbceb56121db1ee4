#!/usr/bin/env bash
# Runs a command in MATE's desktop as its users run it, then stops it:
#   scripts/with-mate.sh COMMAND [ARGS...]
# Marco manages the tests' X server (the dummy driver) and
# mate-settings-daemon runs with its display part, which applies the
# layout stored in $HOME/.config/monitors.xml when it starts and asks
# "Does the display look OK?" when told to apply a new one.
# Everything runs on private session and system buses, with a HOME of its
# own; nothing of the caller's own session reaches it (with-xserver.sh
# clears it). The command gets XDG_CURRENT_DESKTOP=MATE, XDG_SESSION_TYPE=x11,
# MONITORS_XML (the store) and MATE_LOG (the desktop's log).
# Inside, `scripts/with-mate.sh --restart [COMMAND [ARGS...]]` stops marco,
# the settings daemon and the services the session bus started for them,
# runs COMMAND while they are down (say, xrandr putting the screen in the
# mode a new X server starts in), and starts them again, as at the next
# log-in: marco, then the settings daemon, which applies the store.
# Needs root for the X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

has_owner() {  # has_owner NAME
    [ "$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null)" = "(true,)" ]
}
# The settings daemon's display part: its object on the bus. (Asked only
# once the daemon holds its name: asked before, the bus would start one.)
display_part_ready() {
    has_owner org.mate.SettingsDaemon &&
        gdbus introspect --session -d org.mate.SettingsDaemon -o /org/mate/SettingsDaemon/XRANDR \
            2>/dev/null | grep -q 'org.mate.SettingsDaemon.XRANDR_2'
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start: marco, then the settings daemon (as MATE's session manager orders
# them: the window manager first), each leading a process group of its
# own so that what it forks goes with it; their process ids go to
# $MATE_WORK/pids. The daemon is ready when its display part answers.
start() {
    runner_start --group --unmanaged "$MATE_LOG" marco --replace --sm-disable
    local marco=$runner_pid
    echo "$marco" >"$MATE_WORK/pids"
    runner_wait "window manager" "$marco" wm_running
    runner_start --group --unmanaged "$MATE_LOG" mate-settings-daemon
    local daemon=$runner_pid
    echo "$daemon" >>"$MATE_WORK/pids"
    runner_wait "settings daemon's display part" "$daemon" display_part_ready
}

# stop_desktop: marco, the settings daemon and their process groups; what
# does not end within ten seconds is killed.
stop_desktop() {
    local pids pid
    pids=$(cat "$MATE_WORK/pids" 2>/dev/null) || return 0
    rm -f "$MATE_WORK/pids"
    for pid in $pids; do runner_stop "-$pid"; done
}

if [ "${1:-}" = --restart ]; then
    [ -n "${MATE_WORK:-}" ] || { echo "with-mate: --restart runs inside with-mate.sh" >&2; exit 2; }
    shift
    stop_desktop
    # The services that the session bus started for the desktop end with
    # the session at a log-out; a new log-in starts them afresh.
    runner_stop_bus_services
    if [ $# -gt 0 ]; then "$@"; fi
    start
    exit
fi

if [ -z "${WITH_MATE_INNER:-}" ]; then
    export WITH_MATE_INNER=1
    exec "$root/scripts/with-xserver.sh" "$0" "$@"
fi
unset WITH_MATE_INNER

runner_begin
runner_session_folders
export MATE_WORK=$work MATE_LOG="$work/mate.log" MONITORS_XML="$HOME/.config/monitors.xml"
: >"$MATE_LOG"
# A private system bus: the settings daemon's parts ask it (for the
# machine's power and accounts), and must not reach the machine's own.
runner_system_bus
runner_session_bus
# As MATE's session manager sets them.
export XDG_CURRENT_DESKTOP=MATE XDG_SESSION_TYPE=x11 DESKTOP_SESSION=mate
# The services that the session bus starts (dconf's writer, which keeps the
# settings) get the session's display and home, as in a MATE session.
dbus-update-activation-environment DISPLAY HOME XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR DBUS_SYSTEM_BUS_ADDRESS
runner_at_end stop_desktop
start
"$@"
