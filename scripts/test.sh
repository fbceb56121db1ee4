#!/usr/bin/env bash
# Sets up, builds and passes every test, in each preset named (default:
# the "default" preset). The X server tests start their own X server.
#   scripts/test.sh [PRESET...]      e.g. scripts/test.sh default asan
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Building; the X server, its window manager and the window tools; GoogleTest,
# the benchmarks, the portal and the private session buses; the compositors;
# the desktops as users run them.
bash scripts/setup.sh build virtual_display test wayland desktops cinnamon mate xfce lxqt
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default)
for preset in "${presets[@]}"; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
    ctest --preset "$preset"
done
