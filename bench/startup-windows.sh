#!/usr/bin/env bash
# Start-up of the Windows program under Wine, to its window's map and to
# the first frame painted in it, against a bare Win32 window with three
# buttons built the same way, on the tests' virtual X server.
#   bench/startup-windows.sh [RUNS]
# (after bash scripts/test.sh, for the timer, and bash scripts/test-windows.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both without their debugging symbols, as a release is; the timer starts
# a program without arguments: one small script for each.
for exe in "$root/build/windows/displaymode.exe" "$root/build/windows/bench/bare_window_win32.exe"; do
    name=$(basename "$exe" .exe)
    x86_64-w64-mingw32-strip -o "$work/$name.exe" "$exe"
    printf '#!/bin/sh\nexec /usr/lib/wine/wine64 %s\n' "$work/$name.exe" >"$work/$name"
    chmod +x "$work/$name"
done

# Wine's server starts inside the X session, so that its desktop has the
# display. The two programs take turns, run by run (the timer's own order),
# so that a change in the machine's load meets both alike; the medians are
# compared.
"$root/scripts/with-xserver.sh" bash -c '
    . "$1/scripts/wine-env.sh"
    trap wine_stop EXIT
    wine_start
    cd "$3"
    "$2" 3 ./bare_window_win32 >/dev/null  # Wine warms up
    "$2" "$4" ./bare_window_win32 ./displaymode >times
' _ "$root" "$root/build/default/bench/map_timer" "$work" "$runs"

{ read -r bare_map bare_paint _ && read -r prog_map prog_paint _; } <"$work/times"
echo "bare Win32 window under Wine: $bare_map ms to map, $bare_paint ms to paint (medians of $runs)"
echo "displaymode.exe under Wine:   $prog_map ms to map, $prog_paint ms to paint"
awk -v m="$prog_map" -v p="$prog_paint" -v bm="$bare_map" -v bp="$bare_paint" \
    'BEGIN { printf "time ratio to map %.2f, to paint %.2f (goal <= 1.10)\n", m / bm, p / bp }'
