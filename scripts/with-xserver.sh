#!/usr/bin/env bash
# Runs a command against a private X server on the dummy video driver (an
# X server whose display modes really switch), then stops the server.
#   scripts/with-xserver.sh [--wm] COMMAND [ARGS...]
# --wm also runs a window manager (openbox), as on a desktop.
# The command gets DISPLAY; the server's log is in $XSERVER_LOG. Nothing of
# the caller's own desktop session reaches it: no Wayland display, session
# bus or XDG session variables. It gets a HOME and XDG_RUNTIME_DIR of its
# own, removed at the end: a session bus that it starts (dbus-run-session)
# and the services which that bus starts keep to them, not the caller's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"
runner_clear_caller_session

with_wm=false
if [ "${1:-}" = --wm ]; then
    with_wm=true
    shift
fi

runner_begin
runner_session_folders
mkdir -p "$work/conf.d"
# -displayfd takes the first free display and writes its number to fd 3.
runner_start "$work/Xorg.out" Xorg -config "$root/tests/xserver/dummy.conf" -configdir "$work/conf.d" \
    -logfile "$work/Xorg.log" -displayfd 3 \
    -nolisten tcp -novtswitch -sharevts -keeptty -noreset 3>"$work/display"
runner_wait "X server display" "$runner_pid" test -s "$work/display"
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY XSERVER_LOG="$work/Xorg.log"

if $with_wm; then
    wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    runner_start "$work/openbox.log" openbox --sm-disable
    runner_wait "window manager" "$runner_pid" wm_running
fi
"$@"
