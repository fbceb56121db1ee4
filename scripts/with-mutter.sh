#!/usr/bin/env bash
# Runs a command against GNOME's compositor: mutter nested in a window of
# the tests' X server (the dummy driver), on its own D-Bus session bus, its
# monitor offering the modes of MUTTER_DEBUG_DUMMY_MODE_SPECS. Then stops it.
#   scripts/with-mutter.sh [--xwayland] COMMAND [ARGS...]
# The command gets WAYLAND_DISPLAY, the session bus, and a HOME of its own
# (mutter stores modes in $HOME/.config/monitors.xml), which the bus and
# the services it starts use too; DISPLAY is unset, or with --xwayland
# names mutter's Xwayland. Needs root for the X server.
# MUTTER_MONITORS_XML names a monitors.xml to start from (a stored mode).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -z "${WITH_MUTTER_INNER:-}" ]; then
    export WITH_MUTTER_INNER=1
    exec "$root/scripts/with-xserver.sh" "$0" "$@"
fi
unset WITH_MUTTER_INNER
# with-xserver.sh has left nothing of the caller's session here.
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

xwayland=false
if [ "${1:-}" = --xwayland ]; then
    xwayland=true
    shift
fi

runner_begin
runner_session_folders
runner_session_bus
if [ -n "${MUTTER_MONITORS_XML:-}" ]; then cp "$MUTTER_MONITORS_XML" "$HOME/.config/monitors.xml"; fi
export MUTTER_DEBUG_DUMMY_MODE_SPECS=${MUTTER_DEBUG_DUMMY_MODE_SPECS:-1280x800@60:1024x768@60:1024x768@59.94:1024x768@60.3:1024x768@75:800x600@75}
x11=(--no-x11)
$xwayland && x11=()
export MUTTER_LOG="$work/mutter.log"
runner_start "$MUTTER_LOG" mutter --nested --wayland "${x11[@]}" --wayland-display=wayland-test
mutter_pid=$runner_pid

state() {
    gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig \
        -m org.gnome.Mutter.DisplayConfig.GetCurrentState >/dev/null 2>&1
}
runner_wait "DisplayConfig from mutter" "$mutter_pid" state
export WAYLAND_DISPLAY=wayland-test
unset DISPLAY
if $xwayland; then
    # mutter starts Xwayland on the first free display and says which.
    xwayland_named() { grep -q 'Using public X11 display' "$MUTTER_LOG"; }
    runner_wait "Xwayland" "$mutter_pid" xwayland_named
    DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$MUTTER_LOG" | head -n 1)
    XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n 1)
    export DISPLAY XAUTHORITY
fi
"$@"
