#!/usr/bin/env bash
# Runs a command in a GNOME desktop as its users run it, then stops it:
#   scripts/with-gnome.sh SESSION COMMAND [ARGS...]
# SESSION is one of
#   mutter-x11     mutter as the window manager of the tests' X server (the
#                  dummy driver), as in GNOME on X11 without its shell;
#   shell-x11      GNOME Shell as the window manager of that X server;
#   shell-wayland  GNOME Shell nested in a window of that X server, its
#                  monitor offering the modes of MUTTER_DEBUG_DUMMY_MODE_SPECS;
#                  the command gets DISPLAY of the shell's Xwayland and
#                  WAYLAND_DISPLAY.
# The shell's start-up overview is left (as a user leaves it) before the
# command runs.
# Each runs on private session and system buses, with a HOME and runtime
# folder of its own, which the buses and the services they start use too
# (GNOME stores modes in $HOME/.config/monitors.xml, and the command gets
# MONITORS_XML naming it); nothing of the caller's own session reaches it
# (with-xserver.sh clears it). The command gets XDG_CURRENT_DESKTOP=GNOME and
# XDG_SESSION_TYPE as in that session, and GNOME_LOG, the desktop's log.
# Inside, `scripts/with-gnome.sh --restart` stops the desktop and starts it
# again, as at the next log-in, and waits until it serves DisplayConfig
# (a restarted shell's Xwayland is not the command's DISPLAY).
# Needs root for the X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

state() {
    gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig \
        -m org.gnome.Mutter.DisplayConfig.GetCurrentState >/dev/null 2>&1
}

# start: the desktop in the background, until it serves DisplayConfig (a
# minute on a busy machine); its process id goes to $GNOME_WORK/pid. The
# desktop leads a process group of its own, so that what it forks goes
# with it. A loaded machine sometimes wedges GNOME Shell's start-up (a
# child it forks hangs before it runs anything, and the shell waits on it
# for ever): such a desktop is stopped and started once more.
start() {
    local status=0
    launch || status=$?
    [ "$status" -ne 0 ] || return 0
    [ "$status" -eq 1 ] || exit 1  # it ended
    echo "with-gnome: $GNOME_SESSION offers no DisplayConfig; starting it again" >&2
    stop_desktop
    launch || { echo "with-gnome: $GNOME_SESSION offers no DisplayConfig" >&2; exit 1; }
}

launch() {
    local log=$GNOME_WORK/gnome.log desktop
    : >"$log"
    case $GNOME_SESSION in
        mutter-x11) desktop=(env DISPLAY="$GNOME_XSERVER" mutter --x11 --replace --sm-disable) ;;
        shell-x11) desktop=(env DISPLAY="$GNOME_XSERVER" gnome-shell --x11 --replace --sm-disable) ;;
        shell-wayland)
            desktop=(env DISPLAY="$GNOME_XSERVER" MUTTER_DEBUG_DUMMY_MODE_SPECS="$GNOME_MODES"
                gnome-shell --nested --wayland --wayland-display=wayland-gnome) ;;
    esac
    # (Stopped by stop_desktop: a restart replaces it.)
    runner_start --group --unmanaged "$log" "${desktop[@]}"
    echo "$runner_pid" >"$GNOME_WORK/pid"
    runner_wait DisplayConfig "$runner_pid" state
}

# leave_overview: the shell ends its first start-up by showing its
# overview, which takes the keyboard; once it shows, it is left as a user
# leaves it, to the desktop.
leave_overview() {
    local pid
    pid=$(cat "$GNOME_WORK/pid")
    runner_wait "overview from the shell" "$pid" overview_is true
    runner_wait "way out of the shell's overview" "$pid" overview_left
}

overview_is() { [ "$(overview_active)" = "(<$1>,)" ]; }

# overview_left: asks the shell to leave its overview, until it has.
overview_left() {
    overview_is false && return
    gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
        -m org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "<false>" >/dev/null 2>&1
    return 1
}

overview_active() {
    gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
        -m org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>/dev/null
}

# stop_desktop: the desktop and its process group; one that does not end
# within ten seconds (a wedged one) is killed.
stop_desktop() { runner_stop_recorded "$GNOME_WORK/pid"; }

if [ "${1:-}" = --restart ]; then
    [ -n "${GNOME_WORK:-}" ] || { echo "with-gnome: --restart runs inside with-gnome.sh" >&2; exit 2; }
    stop_desktop
    start
    exit
fi

session=${1:-}
case $session in
    mutter-x11 | shell-x11 | shell-wayland) ;;
    *) echo "with-gnome: SESSION is mutter-x11, shell-x11 or shell-wayland" >&2; exit 2 ;;
esac
shift

if [ -z "${WITH_GNOME_INNER:-}" ]; then
    export WITH_GNOME_INNER=1
    exec "$root/scripts/with-xserver.sh" "$0" "$session" "$@"
fi
unset WITH_GNOME_INNER

runner_begin
runner_session_folders
export GNOME_WORK=$work GNOME_SESSION=$session GNOME_XSERVER=$DISPLAY GNOME_LOG="$work/gnome.log"
export MONITORS_XML="$HOME/.config/monitors.xml"
export GNOME_MODES=${MUTTER_DEBUG_DUMMY_MODE_SPECS:-1280x800@60:1024x768@60:1024x768@75:800x600@75}
# GNOME Shell asks the system bus (logind, accounts, UPower) and runs
# without their answers: a private bus in its place keeps it, and what the
# session bus starts, off the machine's own.
runner_system_bus
runner_session_bus
runner_at_end stop_desktop
export XDG_CURRENT_DESKTOP=GNOME
start
[ "$session" = mutter-x11 ] || leave_overview

case $session in
    mutter-x11 | shell-x11) export XDG_SESSION_TYPE=x11 ;;
    shell-wayland)
        # The shell starts Xwayland on the first free display and says which.
        xwayland_named() { grep -q 'Using public X11 display' "$GNOME_LOG"; }
        runner_wait Xwayland "$(cat "$GNOME_WORK/pid")" xwayland_named
        DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$GNOME_LOG" | head -n 1)
        XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n 1)
        export DISPLAY XAUTHORITY XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-gnome
        ;;
esac
"$@"
