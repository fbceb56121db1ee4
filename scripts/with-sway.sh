#!/usr/bin/env bash
# Runs a command against a wlroots compositor: sway on its headless
# backend (one output, HEADLESS-1), then stops it. sway refuses to run as
# root, so as root it runs as nobody, in home and runtime folders of its
# own.
#   scripts/with-sway.sh [--xwayland] COMMAND [ARGS...]
# The command gets WAYLAND_DISPLAY and SWAYSOCK (for swaymsg), and sway's
# HOME and XDG_RUNTIME_DIR; with --xwayland also DISPLAY, sway's Xwayland,
# which takes clients of sway's user only (run them with $AS_SWAY_USER in
# front). Nothing of the caller's own desktop session reaches it: no X or
# Wayland display, session bus or XDG session variables.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"
runner_clear_caller_session

xwayland=false
if [ "${1:-}" = --xwayland ]; then
    xwayland=true
    shift
fi

runner_begin
as_user=()
sway_user=
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    sway_user=nobody
fi
runner_session_folders "$sway_user"
export AS_SWAY_USER="${as_user[*]}"
if $xwayland; then echo 'xwayland enable' >"$work/config"; else echo 'xwayland disable' >"$work/config"; fi

export SWAY_LOG="$work/sway.log"
runner_start "$SWAY_LOG" "${as_user[@]}" env -i HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH="$PATH" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$work/config"
sway_pid=$runner_pid

export SWAYSOCK=
sway_ready() {
    SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n 1)
    [ -n "$SWAYSOCK" ] && swaymsg -t get_outputs >/dev/null 2>&1
}
runner_wait "IPC socket from sway" "$sway_pid" sway_ready
export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-1"
if $xwayland; then
    # sway hands its clients the Xwayland display; ask it which that is.
    # (Written by sway's user, in its runtime folder.)
    swaymsg exec "echo \$DISPLAY >$XDG_RUNTIME_DIR/display" >/dev/null
    runner_wait "Xwayland from sway" "$sway_pid" test -s "$XDG_RUNTIME_DIR/display"
    DISPLAY=$(cat "$XDG_RUNTIME_DIR/display")
    [ -n "$DISPLAY" ] || { echo "with-sway: no Xwayland" >&2; exit 1; }
    export DISPLAY
fi
"$@"
