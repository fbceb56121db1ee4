#!/usr/bin/env bash
# A test runner starts its command from a clean environment: nothing of the
# caller's own desktop session (its Wayland and X displays, session type and
# desktop, session and system buses, home and runtime folders) reaches the
# program under test, so that run from a desktop (say with sudo -E) the
# tests never change the caller's own displays or settings. The services
# that the session's bus starts (the desktop portal, dconf's writer, which
# stores GTK's settings) run with the session's own home and runtime
# folders too, and the caller's home is left as it was.
#   tests/scripts/runner_environment_test.sh scripts/with-RUNNER.sh [ARGS...]
# ARGS may end in a command that gives the session its bus, as the tests
# run under with-xserver.sh have it (dbus-run-session --).
set -uo pipefail

# The services asked for on the session's bus, each started by the bus.
services=(org.freedesktop.portal.Desktop ca.desrt.dconf)

# started PID: when the process PID started (another process may have its
# id later), if it runs.
started() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    read -ra stat <<<"$stat"
    [ "${stat[0]}" = Z ] || echo "${stat[19]}"
}

# Inside the runner: the command's environment, then for each service its
# process id and environment, into the folder REPORT.
if [ "${1:-}" = --inside ]; then
    report=$2
    env >"$report/command"
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no session bus" >"$report/error"; exit 0; }
    for service in "${services[@]}"; do
        # The call starts the service and waits for its answer (a minute:
        # the portal is slow to start on a loaded machine).
        if ! gdbus call --session --timeout 60 -d "$service" -o / \
            -m org.freedesktop.DBus.Peer.Ping >/dev/null 2>"$report/$service.error"; then
            continue
        fi
        pid=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.GetConnectionUnixProcessID "$service" | grep -o '[0-9]\+' | tail -n 1)
        echo "$pid $(started "$pid")" >"$report/$service.pid"
        tr '\0' '\n' <"/proc/$pid/environ" >"$report/$service"
    done
    exit 0
fi

# A caller's home with its own settings, which the run must leave alone.
caller_home=$(mktemp -d "${TMPDIR:-/tmp}/caller-home.XXXXXX")
report=$(mktemp -d "${TMPDIR:-/tmp}/runner-report.XXXXXX")
trap 'rm -rf "$caller_home" "$report"' EXIT
mkdir -p "$caller_home/.config/dconf" "$caller_home/.cache"
echo settings >"$caller_home/.config/dconf/user"
chmod 755 "$report"
listing() { (cd "$caller_home" && find . -printf '%y %m %s %T@ %p\n' | sort); }
before=$(listing)

env HOME="$caller_home" WAYLAND_DISPLAY=caller-wayland XDG_SESSION_TYPE=caller-type \
    XDG_CURRENT_DESKTOP=caller-desktop XDG_RUNTIME_DIR=/caller-runtime DISPLAY=:caller \
    XAUTHORITY=/caller-auth DBUS_SESSION_BUS_ADDRESS=unix:path=/caller-bus \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/caller-system-bus SWAYSOCK=/caller-sway \
    XDG_CONFIG_HOME="$caller_home/.config" XDG_CACHE_HOME="$caller_home/.cache" \
    XDG_DATA_HOME="$caller_home/.local/share" AT_SPI_BUS_ADDRESS=unix:path=/caller-at-spi \
    SESSION_MANAGER=local/caller:@/tmp/.ICE-unix/1 \
    "$@" "$0" --inside "$report"
status=$?

failed=0
fail() { echo "FAILED: $*"; failed=1; }
value() { sed -n "s/^$1=//p" "$2"; }  # value NAME FILE
[ "$status" -eq 0 ] || fail "$* ended with $status"
if [ ! -f "$report/command" ]; then
    fail "the command did not run under $1"
else
    if grep caller "$report/command"; then fail "the caller's session reached the command under $1"; fi
    home=$(value HOME "$report/command")
    runtime=$(value XDG_RUNTIME_DIR "$report/command")
    [ -n "$home" ] && [ -n "$runtime" ] || fail "the command has no HOME or XDG_RUNTIME_DIR of its own"
    if [ -f "$report/error" ]; then fail "$(cat "$report/error") under $1"; fi
    for service in "${services[@]}"; do
        if [ ! -f "$report/$service" ]; then
            fail "$service did not start on the session bus: $(cat "$report/$service.error" 2>/dev/null)"
            continue
        fi
        if grep caller "$report/$service"; then fail "the caller's session reached $service"; fi
        [ "$(value HOME "$report/$service")" = "$home" ] ||
            fail "$service has HOME=$(value HOME "$report/$service"), the command $home"
        [ "$(value XDG_RUNTIME_DIR "$report/$service")" = "$runtime" ] ||
            fail "$service has XDG_RUNTIME_DIR=$(value XDG_RUNTIME_DIR "$report/$service"), the command $runtime"
        # The session's services end with it (once their bus has gone).
        read -r pid start <"$report/$service.pid"
        deadline=$((SECONDS + 60))
        while [ "$(started "$pid")" = "$start" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
        [ "$(started "$pid")" != "$start" ] || fail "$service (process $pid) outlived the session"
    done
fi
after=$(listing)
if [ "$after" != "$before" ]; then
    fail "the run changed the caller's home:"
    diff <(echo "$before") <(echo "$after")
fi
[ "$failed" -eq 0 ] || exit 1
echo "ok: nothing of the caller's session reached the command or the services its bus started under $*"
