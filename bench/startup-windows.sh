#!/usr/bin/env bash
# Start-up to a mapped window of the Windows program under Wine, against a
# bare Win32 window with three buttons built the same way, on the tests'
# virtual X server.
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
# display. The two programs take turns, run by run, so that a change in the
# machine's load meets both alike; the medians are compared.
"$root/scripts/with-xserver.sh" bash -c '
    . "$1/scripts/wine-env.sh"
    trap wine_stop EXIT
    wine_start
    cd "$3"
    "$2" 3 ./bare_window_win32 >/dev/null  # Wine warms up
    for _ in $(seq "$4"); do
        "$2" 1 ./bare_window_win32 | cut -d" " -f1 >>bare.ms
        "$2" 1 ./displaymode | cut -d" " -f1 >>program.ms
    done
' _ "$root" "$root/build/default/bench/map_timer" "$work" "$runs"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bare=$(median "$work/bare.ms")
program=$(median "$work/program.ms")
echo "bare Win32 window under Wine: $bare ms to map (median of $runs)"
echo "displaymode.exe under Wine:   $program ms to map"
awk -v a="$program" -v b="$bare" 'BEGIN { printf "time ratio %.2f (goal <= 1.10)\n", a / b }'
