#!/usr/bin/env bash
# Builds the fuzzer with the sanitizers and runs it for a while from the
# corpus in fuzz/corpus; a finding is saved under build/fuzz/findings.
#   scripts/fuzz.sh [SECONDS]        (default 60)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}

bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp fuzz/corpus/* "$corpus"/
mkdir -p build/fuzz/findings
build/fuzz/fuzz/ini_write_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/findings/ "$corpus" 2>&1 | tail -n 12
