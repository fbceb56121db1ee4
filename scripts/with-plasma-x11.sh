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

# wait_for WHAT PID COMMAND...: until COMMAND succeeds, while the process
# PID runs, for a minute (a busy machine).
wait_for() {
    local what=$1 pid=$2 deadline=$((SECONDS + 60))
    shift 2
    until "$@"; do
        kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] ||
            { echo "with-plasma-x11: no $what:" >&2; tail -n 20 "$PLASMA_LOG" >&2; return 1; }
        sleep 0.05
    done
}

# start: KWin, then kded (as Plasma's start-up orders them), each leading a
# process group of its own so that what it forks goes with it; their
# process ids go to $PLASMA_WORK/pids.
start() {
    setsid kwin_x11 --replace >>"$PLASMA_LOG" 2>&1 </dev/null &
    local kwin=$!
    echo "$kwin" >"$PLASMA_WORK/pids"
    wait_for "window manager" "$kwin" wm_running
    wait_for "KWin on the session bus" "$kwin" has_owner session org.kde.KWin
    setsid kded5 >>"$PLASMA_LOG" 2>&1 </dev/null &
    local kded=$!
    echo "$kded" >>"$PLASMA_WORK/pids"
    wait_for "kscreen in kded" "$kded" kscreen_loaded
}

# stop_desktop: KWin, kded and their process groups; what does not end
# within ten seconds is killed.
stop_desktop() {
    local pids pid
    pids=$(cat "$PLASMA_WORK/pids" 2>/dev/null) || return 0
    rm -f "$PLASMA_WORK/pids"
    for pid in $pids; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    # Not our children after a restart: wait until they have gone.
    local deadline=$((SECONDS + 10))
    for pid in $pids; do
        while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
        kill -KILL -- "-$pid" 2>/dev/null || true
    done
}

# The services that the session bus started for the desktop (kscreen's
# backend, its on-screen display, kglobalaccel...): every name on the bus
# but the bus's own.
bus_services() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.ListNames | grep -o "'[^':][^']*'" | tr -d "'" |
        grep -vx org.freedesktop.DBus || true
}
service_pid() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null | grep -o '[0-9]\+' | tail -n 1
}
no_bus_services() { [ -z "$(bus_services)" ]; }

# stop_bus_services: they end with the session at a log-out, and a new
# log-in starts them afresh. (kscreen's backend outlives kded otherwise and
# hands the next kded what it saw while the desktop was down.)
stop_bus_services() {
    local name pid
    for name in $(bus_services); do
        pid=$(service_pid "$name") && [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
    done
    local deadline=$((SECONDS + 10))
    until no_bus_services || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    for name in $(bus_services); do
        pid=$(service_pid "$name") && [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    done
}

if [ "${1:-}" = --restart ]; then
    [ -n "${PLASMA_WORK:-}" ] || { echo "with-plasma-x11: --restart runs inside with-plasma-x11.sh" >&2; exit 2; }
    shift
    stop_desktop
    stop_bus_services
    if [ $# -gt 0 ]; then "$@"; fi
    start
    exit
fi

if [ -z "${WITH_PLASMA_INNER:-}" ]; then
    export WITH_PLASMA_INNER=1
    exec "$root/scripts/with-xserver.sh" dbus-run-session -- "$0" "$@"
fi
unset WITH_PLASMA_INNER

work=$(mktemp -d "${TMPDIR:-/tmp}/plasma.XXXXXX")
source "$root/scripts/session_folders.sh"
system_bus_pid=
upower_pid=
cleanup() {
    PLASMA_WORK=$work stop_desktop
    if [ -n "$upower_pid" ]; then kill "$upower_pid" 2>/dev/null || true; fi
    if [ -n "$system_bus_pid" ]; then kill "$system_bus_pid" 2>/dev/null || true; fi
    remove_session_folders
}
trap cleanup EXIT
trap 'exit 130' INT TERM

make_session_folders
export PLASMA_WORK=$work PLASMA_LOG="$work/plasma.log" KSCREEN_STORE="$work/home/.local/share/kscreen"
# As Plasma's start-up sets them: kded loads its modules for a full session
# (kscreen's among them) only when told it runs in one.
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=x11 KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
# kscreen's own account of what it reads, applies and stores, in the log.
export QT_LOGGING_RULES="kscreen.kded.debug=true"
: >"$PLASMA_LOG"
# A private system bus for UPower, which kscreen waits for; it keeps the
# desktop off the machine's own. (It forks once it listens.)
system_bus_pid=$(dbus-daemon --session --address="unix:path=$work/system_bus" --fork --print-pid)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus"
/usr/libexec/upowerd >>"$PLASMA_LOG" 2>&1 </dev/null &
upower_pid=$!
wait_for UPower "$upower_pid" has_owner system org.freedesktop.UPower
# The services that the session bus starts (kscreen's backend among them)
# get the session's display and home, as in a Plasma session.
dbus-update-activation-environment DISPLAY HOME XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR DBUS_SYSTEM_BUS_ADDRESS KDE_FULL_SESSION KDE_SESSION_VERSION
start
"$@"
