#!/usr/bin/env bash
# Runs a command against KDE Plasma's compositor on Wayland: KWin on its
# virtual backend (one 1280x800 output, drawn in software), with Xwayland,
# on its own D-Bus session bus. Then stops it.
#   scripts/with-kwin.sh COMMAND [ARGS...]
# The command gets WAYLAND_DISPLAY, DISPLAY of KWin's Xwayland,
# XDG_CURRENT_DESKTOP and XDG_SESSION_TYPE as in a Plasma session, the
# session bus, a HOME of its own, and KWIN_LOG. Nothing of the caller's own
# desktop session reaches it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -z "${WITH_KWIN_INNER:-}" ]; then
    unset WAYLAND_DISPLAY DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS \
        SWAYSOCK $(compgen -e XDG_ || true)
    export WITH_KWIN_INNER=1
    exec dbus-run-session -- "$0" "$@"
fi
unset WITH_KWIN_INNER

work=$(mktemp -d "${TMPDIR:-/tmp}/kwin.XXXXXX")
source "$root/scripts/session_folders.sh"
kwin_pid=
stop() {
    if [ -n "$kwin_pid" ]; then
        kill "$kwin_pid" 2>/dev/null || true
        wait "$kwin_pid" 2>/dev/null || true
    fi
    remove_session_folders
}
trap stop EXIT
trap 'exit 130' INT TERM

make_session_folders
# The installed kwin_wayland carries a file capability (to raise its own
# limits), which a container may refuse to grant: a copy runs without it.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
# Mesa's software renderer on a machine without a GPU.
LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=offscreen \
    "$work/kwin_wayland" --virtual --xwayland --width 1280 --height 800 --socket wayland-kwin \
    >"$work/kwin.log" 2>&1 </dev/null &
kwin_pid=$!

# KWin and its Xwayland get a minute to start on a busy machine. KWin
# starts Xwayland on the first free display, named on its command line.
xwayland_display() {
    local xwayland
    xwayland=$(pgrep -P "$kwin_pid" -x Xwayland | head -n 1) || return 1
    tr '\0' '\n' <"/proc/$xwayland/cmdline" | grep -m 1 '^:[0-9]*$'
}
deadline=$((SECONDS + 60))
until [ -S "$XDG_RUNTIME_DIR/wayland-kwin" ] && DISPLAY=$(xwayland_display) &&
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; do
    kill -0 "$kwin_pid" 2>/dev/null || { echo "with-kwin: KWin did not start:" >&2; tail -n 20 "$work/kwin.log" >&2; exit 1; }
    [ "$SECONDS" -lt "$deadline" ] || { echo "with-kwin: KWin gave no Xwayland" >&2; exit 1; }
    sleep 0.05
done
export DISPLAY WAYLAND_DISPLAY=wayland-kwin KWIN_LOG="$work/kwin.log"
# As in a Plasma session: its desktop named, and the displays given to the
# services that the bus starts (kscreen's among them).
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
dbus-update-activation-environment DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR
"$@"
