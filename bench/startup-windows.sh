#!/usr/bin/env bash
# Start-up of the Windows program under Wine, to its window's map, to the
# first frame painted in it and to the window drawn in full (its buttons
# paint after the window's background), against a bare Win32 window with
# three buttons built the same way, on the tests' virtual X server.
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

{ read -r bare_map bare_paint bare_drawn _ && read -r prog_map prog_paint prog_drawn _; } <"$work/times"
echo "bare Win32 window under Wine: $bare_map ms to map, $bare_paint ms to paint," \
    "$bare_drawn ms to draw in full (medians of $runs)"
echo "displaymode.exe under Wine:   $prog_map ms to map, $prog_paint ms to paint," \
    "$prog_drawn ms to draw in full"
awk -v m="$prog_map" -v p="$prog_paint" -v d="$prog_drawn" \
    -v bm="$bare_map" -v bp="$bare_paint" -v bd="$bare_drawn" 'BEGIN {
    printf "time ratio to map %.2f, to paint %.2f, to draw in full %.2f (goal <= 1.10)\n",
        m / bm, p / bp, d / bd }'
