#!/usr/bin/env bash
# How soon a screen reader can see displaymode: the time from the start to
# the main window's map and to the application's appearance on the AT-SPI
# bus, and the peak memory with the accessibility libraries loaded, on the
# tests' virtual X server with a private session bus and accessibility bus.
#   bench/accessibility.sh [RUNS]      (after a build of the default preset)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-20}
build="$root/build/default"

"$root/scripts/with-xserver.sh" dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    trap "kill $launcher" EXIT
    deadline=$((SECONDS + 60))
    until xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix:; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "no accessibility bus" >&2; exit 1; }
        sleep 0.05
    done
    read -r map_ms bus_ms after_ms kib < <(
        /usr/bin/python3 "$1/bench/accessibility_timer.py" "$2" displaymode "$3/displaymode")
    echo "displaymode: ${map_ms} ms to map, ${bus_ms} ms to the AT-SPI bus" \
        "(${after_ms} ms after the map), ${kib} KiB peak"
' _ "$root" "$runs" "$build" 2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)
