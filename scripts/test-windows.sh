#!/usr/bin/env bash
# Builds the Windows program for both targets and tests the x86-64 build
# under Wine: the unit tests through ctest, then the program end to end on
# the virtual X server. The 32-bit build is compiled and linked only (this
# machine's Wine runs 64-bit programs).
#   scripts/test-windows.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/wine-env.sh
# Nothing of the caller's desktop session reaches Wine: the unit tests run
# without a display, the end-to-end run on the virtual X server.
mapfile -t xdg < <(compgen -e XDG_ || true)
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS "${xdg[@]}"

# CMake and make from building, and its X tools (xprop, xwininfo) for the
# end-to-end run; the cross compilers and Wine; the virtual X server.
bash scripts/setup.sh build windows virtual_display
for preset in windows-i686 windows; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
done

# The unit tests need no display; the end-to-end run starts Wine's server
# again inside its X session, so that Wine's desktop process has the display.
trap wine_stop EXIT
wine_start
ctest --preset windows
wine_stop
scripts/with-xserver.sh --wm tests/app/e2e_windows_test.sh build/windows/displaymode.exe \
    build/windows/screenshots
