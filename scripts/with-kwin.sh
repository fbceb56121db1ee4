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
#   scripts/with-kwin.sh --kscreen COMMAND [ARGS...]
# also runs kded with its kscreen module as a Plasma session does (kscreen
# waits for UPower: upowerd answers on a private system bus), which
# stores the outputs' layout under $HOME/.local/share/kscreen/ when it
# changes and applies what it stored when it starts; the command gets
# KSCREEN_STORE (that folder) and KDED_LOG. Inside, `scripts/with-kwin.sh
# --restart-kscreen` stops kded and kscreen's backend and starts kded
# again, as at the next log-in (KWin stays: its virtual
# output comes back the same at each start).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

kscreen_loaded() {
    [ "$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner org.kde.kded5 2>/dev/null)" = "(true,)" ] &&
        gdbus call --session -d org.kde.kded5 -o /kded -m org.kde.kded5.loadedModules 2>/dev/null |
            grep -q "'kscreen'"
}
# start_kded: kded, leading a process group of its own, until its kscreen
# module is loaded; its process id goes to $KSCREEN_WORK/pid.
start_kded() {
    runner_start --group --unmanaged "$KDED_LOG" kded5
    echo "$runner_pid" >"$KSCREEN_WORK/pid"
    runner_wait "kscreen in kded" "$runner_pid" kscreen_loaded
}
stop_kded() {
    local pid
    pid=$(cat "$KSCREEN_WORK/pid" 2>/dev/null) || return 0
    rm -f "$KSCREEN_WORK/pid"
    runner_stop "-$pid"
}
if [ "${1:-}" = --restart-kscreen ]; then
    [ -n "${KSCREEN_WORK:-}" ] || { echo "with-kwin: --restart-kscreen runs inside with-kwin.sh --kscreen" >&2; exit 2; }
    stop_kded
    # kscreen's backend, which the bus started for kded, ends with the
    # session at a log-out (KWin, which holds names on the bus too, stays).
    pid=$(runner_bus_service_pid org.kde.KScreen) && [ -n "$pid" ] && runner_stop "$pid"
    start_kded
    exit
fi
with_kscreen=false
if [ "${1:-}" = --kscreen ]; then
    with_kscreen=true
    shift
fi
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
if $with_kscreen; then
    runner_system_bus
    runner_start "$work/upower.log" /usr/libexec/upowerd
    runner_wait UPower "$runner_pid" bash -c '[ "$(gdbus call --system -d org.freedesktop.DBus \
        -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner org.freedesktop.UPower \
        2>/dev/null)" = "(true,)" ]'
    # As Plasma's start-up sets them: kded loads its modules for a full
    # session (kscreen's among them) only when told it runs in one.
    export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 KSCREEN_WORK=$work \
        KDED_LOG="$work/kded.log" KSCREEN_STORE="$HOME/.local/share/kscreen"
    # kscreen's own account of what it reads, applies and stores.
    export QT_LOGGING_RULES="kscreen.kded.debug=true"
    : >"$KDED_LOG"
    dbus-update-activation-environment DBUS_SYSTEM_BUS_ADDRESS KDE_FULL_SESSION \
        KDE_SESSION_VERSION QT_LOGGING_RULES
    runner_at_end stop_kded
    start_kded
fi
"$@"
