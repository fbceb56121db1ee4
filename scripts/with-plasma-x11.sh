#!/usr/bin/env bash
# Runs a command in KDE Plasma on X11 as its users run it, then stops it:
#   scripts/with-plasma-x11.sh COMMAND [ARGS...]
# KWin (kwin_x11) manages the tests' X server (the dummy driver) and kded
# runs its kscreen module, which notices a change of the screen's mode,
# stores it under $HOME/.local/share/kscreen/ and applies what it stored
# when it starts. kscreen waits for UPower before it does either: upowerd
# answers on a private system bus.
# Everything runs on private session and system buses, with a HOME of its
# own; nothing of the caller's own session reaches it (with-xserver.sh
# clears it). The command gets XDG_CURRENT_DESKTOP=KDE, XDG_SESSION_TYPE=x11,
# KSCREEN_STORE (kscreen's folder) and PLASMA_LOG (the desktop's log).
# Inside, `scripts/with-plasma-x11.sh --restart [COMMAND [ARGS...]]` stops
# KWin, kded and the services the session bus started for them, runs
# COMMAND while they are down (say, xrandr putting the screen in the mode a
# new X server starts in), and starts them again, as at the next log-in.
# (KWin on X11 leaves the screen's mode alone at its start; kded's kscreen
# applies the stored one.)
# Needs root for the X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

has_owner() {  # has_owner BUS NAME
    [ "$(gdbus call "--$1" -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner "$2" 2>/dev/null)" = "(true,)" ]
}
# (Asked before kded has the name, the bus would start another kded.)
kscreen_loaded() {
    has_owner session org.kde.kded5 &&
        gdbus call --session -d org.kde.kded5 -o /kded -m org.kde.kded5.loadedModules 2>/dev/null |
            grep -q "'kscreen'"
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start: KWin, then kded (as Plasma's start-up orders them), each leading a
# process group of its own so that what it forks goes with it; their
# process ids go to $PLASMA_WORK/pids.
start() {
    runner_start --group --unmanaged "$PLASMA_LOG" kwin_x11 --replace
    local kwin=$runner_pid
    echo "$kwin" >"$PLASMA_WORK/pids"
    runner_wait "window manager" "$kwin" wm_running
    runner_wait "KWin on the session bus" "$kwin" has_owner session org.kde.KWin
    runner_start --group --unmanaged "$PLASMA_LOG" kded5
    local kded=$runner_pid
    echo "$kded" >>"$PLASMA_WORK/pids"
    runner_wait "kscreen in kded" "$kded" kscreen_loaded
}

# stop_desktop: KWin, kded and their process groups; what does not end
# within ten seconds is killed.
stop_desktop() { runner_stop_recorded "$PLASMA_WORK/pids"; }

if [ "${1:-}" = --restart ]; then
    [ -n "${PLASMA_WORK:-}" ] || { echo "with-plasma-x11: --restart runs inside with-plasma-x11.sh" >&2; exit 2; }
    shift
    # (kscreen's backend, its on-screen display, kglobalaccel... go with
    # the session: kscreen's backend outlives kded otherwise and hands the
    # next kded what it saw while the desktop was down.)
    runner_new_login "$@"
    exit
fi

if [ -z "${WITH_PLASMA_INNER:-}" ]; then
    export WITH_PLASMA_INNER=1
    exec "$root/scripts/with-xserver.sh" "$0" "$@"
fi
unset WITH_PLASMA_INNER

runner_begin
runner_session_folders
export PLASMA_WORK=$work PLASMA_LOG="$work/plasma.log" KSCREEN_STORE="$HOME/.local/share/kscreen"
: >"$PLASMA_LOG"
# A private system bus for UPower, which kscreen waits for; it keeps the
# desktop off the machine's own.
runner_system_bus
runner_session_bus
runner_start "$PLASMA_LOG" /usr/libexec/upowerd
runner_wait UPower "$runner_pid" has_owner system org.freedesktop.UPower
# As Plasma's start-up sets them: kded loads its modules for a full session
# (kscreen's among them) only when told it runs in one.
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=x11 KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
# kscreen's own account of what it reads, applies and stores, in the log.
export QT_LOGGING_RULES="kscreen.kded.debug=true"
# The services that the session bus starts (kscreen's backend among them)
# get the session's display and home, as in a Plasma session.
dbus-update-activation-environment DISPLAY HOME XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR DBUS_SYSTEM_BUS_ADDRESS KDE_FULL_SESSION KDE_SESSION_VERSION
runner_at_end stop_desktop
start
"$@"
