#!/usr/bin/env bash
# Runs a command against GNOME's compositor: mutter nested in a window of
# the tests' X server (the dummy driver), on its own D-Bus session bus, its
# monitor offering the modes of MUTTER_DEBUG_DUMMY_MODE_SPECS. Then stops it.
#   scripts/with-mutter.sh [--xwayland] COMMAND [ARGS...]
# The command gets WAYLAND_DISPLAY, the session bus, and a HOME of its own
# (mutter stores modes in $HOME/.config/monitors.xml); DISPLAY is unset, or
# with --xwayland names mutter's Xwayland. Needs root for the X server.
# MUTTER_MONITORS_XML names a monitors.xml to start from (a stored mode).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -z "${WITH_MUTTER_INNER:-}" ]; then
    export WITH_MUTTER_INNER=1
    exec "$root/scripts/with-xserver.sh" dbus-run-session -- "$0" "$@"
fi
unset WITH_MUTTER_INNER

xwayland=false
if [ "${1:-}" = --xwayland ]; then
    xwayland=true
    shift
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mutter.XXXXXX")
source "$root/scripts/session_folders.sh"
mutter_pid=
stop() {
    if [ -n "$mutter_pid" ]; then
        kill "$mutter_pid" 2>/dev/null || true
        wait "$mutter_pid" 2>/dev/null || true
    fi
    remove_session_folders
}
trap stop EXIT
trap 'exit 130' INT TERM

make_session_folders
if [ -n "${MUTTER_MONITORS_XML:-}" ]; then cp "$MUTTER_MONITORS_XML" "$HOME/.config/monitors.xml"; fi
export MUTTER_DEBUG_DUMMY_MODE_SPECS=${MUTTER_DEBUG_DUMMY_MODE_SPECS:-1280x800@60:1024x768@60:1024x768@59.94:1024x768@60.3:1024x768@75:800x600@75}
# with-xserver.sh has left nothing of the caller's session here.
x11=(--no-x11)
$xwayland && x11=()
mutter --nested --wayland "${x11[@]}" --wayland-display=wayland-test >"$work/mutter.log" 2>&1 &
mutter_pid=$!

state() {
    gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig \
        -m org.gnome.Mutter.DisplayConfig.GetCurrentState
}
# mutter and its Xwayland get a minute to start on a busy machine.
deadline=$((SECONDS + 60))
until state >/dev/null 2>&1; do
    kill -0 "$mutter_pid" 2>/dev/null || { echo "with-mutter: mutter did not start:" >&2; tail -n 20 "$work/mutter.log" >&2; exit 1; }
    [ "$SECONDS" -lt "$deadline" ] || { echo "with-mutter: mutter offers no DisplayConfig" >&2; exit 1; }
    sleep 0.05
done
export WAYLAND_DISPLAY=wayland-test MUTTER_LOG="$work/mutter.log"
unset DISPLAY
if $xwayland; then
    # mutter starts Xwayland on the first free display and says which.
    until grep -q 'Using public X11 display' "$work/mutter.log"; do
        kill -0 "$mutter_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.05
    done
    DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/mutter.log" | head -n 1)
    [ -n "$DISPLAY" ] || { echo "with-mutter: no Xwayland" >&2; exit 1; }
    XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n 1)
    export DISPLAY XAUTHORITY
fi
"$@"
