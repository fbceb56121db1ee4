#!/usr/bin/env bash
# Runs a command against a private X server on the dummy video driver (an
# X server whose display modes really switch), then stops the server.
#   scripts/with-xserver.sh [--wm] COMMAND [ARGS...]
# --wm also runs a window manager (openbox), as on a desktop.
# The command gets DISPLAY; the server's log is in $XSERVER_LOG. Nothing of
# the caller's own desktop session reaches it: no Wayland display, session
# bus or XDG session variables.
set -euo pipefail
unset WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS SWAYSOCK \
    $(compgen -e XDG_ || true)
# The server and the window manager get a minute to start on a busy machine.
deadline=$((SECONDS + 60))

with_wm=false
if [ "${1:-}" = --wm ]; then
    with_wm=true
    shift
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/xserver.XXXXXX")
xorg_pid=
wm_pid=

stop() {
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$xorg_pid" ] && kill -0 "$xorg_pid" 2>/dev/null; then
        kill "$xorg_pid" 2>/dev/null || true
        wait "$xorg_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/conf.d"
# -displayfd takes the first free display and writes its number to fd 3.
Xorg -config "$root/tests/xserver/dummy.conf" -configdir "$work/conf.d" \
    -logfile "$work/Xorg.log" -displayfd 3 \
    -nolisten tcp -novtswitch -sharevts -keeptty -noreset \
    3>"$work/display" >"$work/Xorg.out" 2>&1 &
xorg_pid=$!

until [ -s "$work/display" ]; do
    if ! kill -0 "$xorg_pid" 2>/dev/null; then
        echo "with-xserver: the X server did not start:" >&2
        tail -n 20 "$work/Xorg.out" >&2
        exit 1
    fi
    [ "$SECONDS" -lt "$deadline" ] || { echo "with-xserver: the X server gave no display" >&2; exit 1; }
    sleep 0.05
done

export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export XSERVER_LOG="$work/Xorg.log"

if $with_wm; then
    HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if ! kill -0 "$wm_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            echo "with-xserver: the window manager did not start:" >&2
            tail -n 20 "$work/openbox.log" >&2
            exit 1
        fi
        sleep 0.05
    done
fi
"$@"
