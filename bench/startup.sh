#!/usr/bin/env bash
# Start-up of displaymode against a bare FLTK window with three buttons, on
# the tests' virtual X server: the time to the window's map, the time to its
# first painted frame and to the window drawn in full (the same moment for
# these double-buffered windows), and the peak memory; then displaymode again in a session whose
# accessibility bus is up, where it loads the AT-SPI bridge once its window
# is painted.
#   bench/startup.sh [RUNS]      (after a build of the default preset)
# The two programs take turns, run by run; the medians are compared.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-30}
build="$root/build/default"

"$root/scripts/with-xserver.sh" bash -c '
    { read -r bare_map bare_paint bare_drawn bare_kib && read -r prog_map prog_paint prog_drawn prog_kib; } < <(
        cd /tmp && "$1/bench/map_timer" "$2" "$1/bench/bare_window" "$1/displaymode")
    read -r a11y_map a11y_paint a11y_drawn a11y_kib < <(dbus-run-session -- bash -c "
        # (quiet: the registry it starts writes to its output)
        /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
        launcher=\$!
        trap \"kill \$launcher\" EXIT
        deadline=\$((SECONDS + 60))
        until xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix:; do
            [ \$SECONDS -lt \$deadline ] || exit 1
            sleep 0.05
        done
        cd /tmp && \"\$1/bench/map_timer\" \"\$2\" \"\$1/displaymode\"
    " _ "$1" "$2" 2>/dev/null)
    echo "bare FLTK window: ${bare_map} ms to map, ${bare_paint} ms to paint," \
        "${bare_drawn} ms to draw in full, ${bare_kib} KiB peak"
    echo "displaymode:      ${prog_map} ms to map, ${prog_paint} ms to paint," \
        "${prog_drawn} ms to draw in full, ${prog_kib} KiB peak"
    echo "with AT-SPI bus:  ${a11y_map} ms to map, ${a11y_paint} ms to paint," \
        "${a11y_drawn} ms to draw in full, ${a11y_kib} KiB peak"
    awk -v m="$prog_map" -v p="$prog_paint" -v d="$prog_drawn" -v k="$prog_kib" \
        -v bm="$bare_map" -v bp="$bare_paint" -v bd="$bare_drawn" \
        -v am="$a11y_map" -v ap="$a11y_paint" -v ad="$a11y_drawn" -v l="$a11y_kib" "BEGIN {
        printf \"time ratio to map %.2f, %.2f with the bus (goal <= 1.10)\n\", m / bm, am / bm
        printf \"time ratio to paint %.2f, %.2f with the bus (goal <= 1.10)\n\", p / bp, ap / bp
        printf \"time ratio to draw in full %.2f, %.2f with the bus\n\", d / bd, ad / bd
        printf \"peak %.1f MB, %.1f MB with the bus (goal <= 10)\n\", k / 1024, l / 1024 }"
' _ "$build" "$runs"
