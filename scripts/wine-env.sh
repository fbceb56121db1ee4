# shellcheck shell=bash
# Sourced by the Windows scripts: the Wine that runs the x86-64 build, and
# one prefix per build tree, the same that ctest's "windows" preset uses.
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=${WINEPREFIX:-$root/build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No offers to install Mono or Gecko into a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Starts a persistent wineserver, detached, so that Wine's helper processes
# do not keep the callers' output pipes open; and makes the prefix (about
# 12 s the first time). Wine's desktop process takes the display that is
# set at this point. wine_stop ends Wine's processes and that server (by
# its process id).
wine_server_pid=
wine_start() {
    mkdir -p "$WINEPREFIX"
    setsid "$wineserver" -f -p </dev/null >/dev/null 2>&1 &
    wine_server_pid=$!
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
}
wine_stop() {
    if [ -n "$wine_server_pid" ]; then
        # Wine's own processes (services, desktop, devices) outlive their
        # server and keep the callers' pipes open: the server ends them first.
        "$wineserver" -k 2>/dev/null || true
        kill "$wine_server_pid" 2>/dev/null || true
        wait "$wine_server_pid" 2>/dev/null || true
        wine_server_pid=
    fi
}
