#!/usr/bin/env bash
# Start-up to a mapped window and peak memory of displaymode, against a bare
# FLTK window with three buttons, on the tests' virtual X server.
#   bench/startup.sh [RUNS]      (after a build of the default preset)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-30}
build="$root/build/default"

"$root/scripts/with-xserver.sh" bash -c '
    read -r bare_ms bare_kib < <("$1/bench/map_timer" "$2" "$1/bench/bare_window")
    read -r prog_ms prog_kib < <(cd /tmp && "$1/bench/map_timer" "$2" "$1/displaymode")
    echo "bare FLTK window: ${bare_ms} ms to map, ${bare_kib} KiB peak"
    echo "displaymode:      ${prog_ms} ms to map, ${prog_kib} KiB peak"
    awk -v a="$prog_ms" -v b="$bare_ms" -v k="$prog_kib" "BEGIN {
        printf \"time ratio %.2f (goal <= 1.10), peak %.1f MB (goal <= 10)\n\", a / b, k / 1024 }"
' _ "$build" "$runs"
