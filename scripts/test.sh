#!/usr/bin/env bash
# Sets up, builds and passes every test, in each preset named (default:
# the "default" preset). The X server tests start their own X server.
#   scripts/test.sh [PRESET...]      e.g. scripts/test.sh default asan
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default)
for preset in "${presets[@]}"; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
    ctest --preset "$preset"
done
