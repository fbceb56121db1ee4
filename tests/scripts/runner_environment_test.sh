#!/usr/bin/env bash
# A test runner starts its command from a clean environment: nothing of the
# caller's own desktop session (its Wayland and X displays, session type and
# desktop, session and system buses) reaches the program under test, so
# that run from a desktop (say with sudo -E) the tests never change the
# caller's own displays.
#   tests/scripts/runner_environment_test.sh scripts/with-RUNNER.sh [ARGS...]
set -uo pipefail
seen=$(env WAYLAND_DISPLAY=caller-wayland XDG_SESSION_TYPE=caller-type \
    XDG_CURRENT_DESKTOP=caller-desktop XDG_RUNTIME_DIR=/caller-runtime DISPLAY=:caller \
    XAUTHORITY=/caller-auth DBUS_SESSION_BUS_ADDRESS=unix:path=/caller-bus \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/caller-system-bus SWAYSOCK=/caller-sway "$@" env)
status=$?
[ "$status" -eq 0 ] || { echo "FAILED: $* ended with $status"; exit 1; }
if grep caller <<<"$seen"; then
    echo "FAILED: the caller's session reached the command under $1"
    exit 1
fi
echo "ok: nothing of the caller's session reached the command under $1"
