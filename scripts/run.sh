#!/usr/bin/env bash
# Sets up, builds and starts displaymode on your X display, in the folder
# you run it from (where "Use Default CUR.INI" looks for CUR.INI).
# Without a display it starts the tests' virtual X server, runs the program
# there, saves a screenshot of its window, says where, and stops.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Only what building and running need; the virtual X server only when
# there is no display to run on.
bash "$root/scripts/setup.sh" build
build="$root/build/run"
(cd "$root" && cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build "$build" -j"$(nproc)" --target displaymode)
program="$build/displaymode"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$program"
fi
bash "$root/scripts/setup.sh" virtual_display

shot=${SCREENSHOT:-$root/build/displaymode-window.png}
echo "run: no X display here, so the program runs on a virtual X server"
"$root/scripts/with-xserver.sh" --wm bash -c '
    "$1" & pid=$!
    window=$(xdotool search --sync --onlyvisible --name "^Form1$" | head -n 1)
    sleep 0.5
    import -window "$window" -frame "$2"
    kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$program" "$shot"
echo "run: a screenshot of the window is in $shot"
