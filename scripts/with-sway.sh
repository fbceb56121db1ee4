#!/usr/bin/env bash
# Runs a command against a wlroots compositor: sway on its headless
# backend (one output, HEADLESS-1), then stops it. sway refuses to run as
# root, so as root it runs as nobody, with a runtime folder of its own.
#   scripts/with-sway.sh [--xwayland] COMMAND [ARGS...]
# The command gets WAYLAND_DISPLAY and SWAYSOCK (for swaymsg); with
# --xwayland also DISPLAY, sway's Xwayland, which takes clients of sway's
# user only (run them with $AS_SWAY_USER in front). Nothing of the
# caller's own desktop session reaches it: no X or Wayland display, session
# bus or XDG session variables.
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS SWAYSOCK \
    $(compgen -e XDG_ || true)
# sway and its Xwayland get a minute to start on a busy machine.
deadline=$((SECONDS + 60))

xwayland=false
if [ "${1:-}" = --xwayland ]; then
    xwayland=true
    shift
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sway.XXXXXX")
sway_pid=
stop() {
    if [ -n "$sway_pid" ]; then
        kill "$sway_pid" 2>/dev/null || true
        wait "$sway_pid" 2>/dev/null || true
    fi
    # The desktop portal's document store, mounted in the runtime folder once
    # a program has asked the portal for something.
    umount -l "$work/doc" 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chown nobody:nogroup "$work"
fi
chmod 700 "$work"
export AS_SWAY_USER="${as_user[*]}"
if $xwayland; then echo 'xwayland enable' >"$work/config"; else echo 'xwayland disable' >"$work/config"; fi

"${as_user[@]}" env -i HOME="$work" XDG_RUNTIME_DIR="$work" PATH="$PATH" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$work/config" >"$work/sway.log" 2>&1 &
sway_pid=$!
export SWAYSOCK=
until [ -n "$SWAYSOCK" ] && swaymsg -t get_outputs >/dev/null 2>&1; do
    kill -0 "$sway_pid" 2>/dev/null || { echo "with-sway: sway did not start:" >&2; tail -n 20 "$work/sway.log" >&2; exit 1; }
    [ "$SECONDS" -lt "$deadline" ] || { echo "with-sway: sway gave no IPC socket" >&2; exit 1; }
    sleep 0.05
    SWAYSOCK=$(ls "$work"/sway-ipc.*.sock 2>/dev/null | head -n 1 || true)
done
export WAYLAND_DISPLAY="$work/wayland-1" XDG_RUNTIME_DIR="$work" SWAY_LOG="$work/sway.log"
unset DISPLAY
if $xwayland; then
    # sway hands its clients the Xwayland display; ask it which that is.
    swaymsg exec "echo \$DISPLAY >$work/display" >/dev/null
    until [ -s "$work/display" ]; do
        kill -0 "$sway_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.05
    done
    DISPLAY=$(cat "$work/display" 2>/dev/null || true)
    [ -n "$DISPLAY" ] || { echo "with-sway: no Xwayland" >&2; exit 1; }
    export DISPLAY
fi
"$@"
