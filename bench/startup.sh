#!/usr/bin/env bash
# Start-up to a mapped window and peak memory of displaymode, against a bare
# FLTK window with three buttons, on the tests' virtual X server; then
# displaymode again in a session whose accessibility bus is up, where it
# loads the AT-SPI bridge once its window is painted.
#   bench/startup.sh [RUNS]      (after a build of the default preset)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-30}
build="$root/build/default"

"$root/scripts/with-xserver.sh" bash -c '
    read -r bare_ms bare_kib < <("$1/bench/map_timer" "$2" "$1/bench/bare_window")
    read -r prog_ms prog_kib < <(cd /tmp && "$1/bench/map_timer" "$2" "$1/displaymode")
    read -r a11y_ms a11y_kib < <(dbus-run-session -- bash -c "
        /usr/libexec/at-spi-bus-launcher --launch-immediately &
        launcher=\$!
        trap \"kill \$launcher\" EXIT
        deadline=\$((SECONDS + 60))
        until xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix:; do
            [ \$SECONDS -lt \$deadline ] || exit 1
            sleep 0.05
        done
        cd /tmp && \"\$1/bench/map_timer\" \"\$2\" \"\$1/displaymode\"
    " _ "$1" "$2" 2>/dev/null)
    echo "bare FLTK window: ${bare_ms} ms to map, ${bare_kib} KiB peak"
    echo "displaymode:      ${prog_ms} ms to map, ${prog_kib} KiB peak"
    echo "with AT-SPI bus:  ${a11y_ms} ms to map, ${a11y_kib} KiB peak"
    awk -v a="$prog_ms" -v b="$bare_ms" -v c="$a11y_ms" -v k="$prog_kib" -v l="$a11y_kib" "BEGIN {
        printf \"time ratio %.2f, %.2f with the bus (goal <= 1.10), peak %.1f MB, %.1f MB with the bus (goal <= 10)\n\", a / b, c / b, k / 1024, l / 1024 }"
' _ "$build" "$runs"
