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

# The settings daemon's display part: its object on the bus. (Asked only
# once the daemon holds its name: asked before, the bus would start one.)
display_part_ready() {
    runner_has_owner session org.mate.SettingsDaemon &&
        gdbus introspect --session -d org.mate.SettingsDaemon -o /org/mate/SettingsDaemon/XRANDR \
            2>/dev/null | grep -q 'org.mate.SettingsDaemon.XRANDR_2'
}

# start: marco, then the settings daemon (as MATE's session manager orders
# them: the window manager first), each leading a process group of its
# own so that what it forks goes with it; their process ids go to
# $MATE_WORK/pids. The daemon is ready when its display part answers.
start() {
    runner_start_part "$MATE_WORK/pids" "$MATE_LOG" "window manager" runner_wm_running \
        marco --replace --sm-disable
    runner_start_part "$MATE_WORK/pids" "$MATE_LOG" "settings daemon's display part" \
        display_part_ready mate-settings-daemon
}

# stop_desktop: marco, the settings daemon and their process groups; what
# does not end within ten seconds is killed.
stop_desktop() { runner_stop_recorded "$MATE_WORK/pids"; }

runner_desktop_begin MATE "$@"
export MONITORS_XML="$HOME/.config/monitors.xml"
# A private system bus: the settings daemon's parts ask it (for the
# machine's power and accounts), and must not reach the machine's own. The
# services that the session bus starts (dconf's writer, which keeps the
# settings) get the session's display and home, as in a MATE session.
runner_desktop_session MATE
# As MATE's session manager sets it (for the desktop, not the bus's services).
export DESKTOP_SESSION=mate
start
"$@"
