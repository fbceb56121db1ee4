#!/usr/bin/env bash
# Runs a command against a private X server on the dummy video driver (an
# X server whose display modes really switch), then stops the server.
#   scripts/with-xserver.sh COMMAND [ARGS...]
# The command gets DISPLAY; the server's log is in $XSERVER_LOG.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/xserver.XXXXXX")
xorg_pid=

stop() {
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

for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$xorg_pid" 2>/dev/null; then
        echo "with-xserver: the X server did not start:" >&2
        tail -n 20 "$work/Xorg.out" >&2
        exit 1
    fi
    sleep 0.05
done
[ -s "$work/display" ] || { echo "with-xserver: the X server gave no display" >&2; exit 1; }

export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export XSERVER_LOG="$work/Xorg.log"
"$@"
