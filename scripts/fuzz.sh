#!/usr/bin/env bash
# Builds the fuzzer with the sanitizers and runs it for a while from the
# corpus in fuzz/corpus, plus two files of about 1 MB with CR-only and mixed
# line ends made here; a finding is saved under build/fuzz/findings.
#   scripts/fuzz.sh [SECONDS]        (default 60)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}

# Building, and clang with its sanitizer and fuzzer runtimes.
bash scripts/setup.sh build test
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

corpus=$(mktemp -d)
large=$(mktemp -d)
trap 'rm -rf "$corpus" "$large"' EXIT
cp fuzz/corpus/* "$corpus"/
# $2: the line ends used in turn, as awk escapes, separated by commas.
make_large() {
    awk -v ends="$2" 'BEGIN {
        count = split(ends, end, ",")
        for (n = 0; size < 1000000; n++) {
            kind = n % 4
            line = kind == 0 ? "[S" n "]" : kind == 1 ? "k=" n : kind == 2 ? "; note" : ""
            line = line end[n % count + 1]
            printf "%s", line
            size += length(line)
        }
        printf "[Screen]%sWidth=1%s", end[1], end[count]
    }' >"$large/$1"
}
make_large large-cr.ini '\r'
make_large large-mixed.ini '\r\n,\r,\n'
cp "$corpus"/* "$large"/

# run CORPUS MAX_LEN SECONDS
run() {
    build/fuzz/fuzz/ini_write_fuzz -max_total_time="$3" -max_len="$2" -print_final_stats=1 \
        -artifact_prefix=build/fuzz/findings/ "$1" 2>&1 | tail -n 6
}
mkdir -p build/fuzz/findings
# A quarter of the time on inputs up to 1 MB (slow under the sanitizers),
# the rest on small ones.
run "$large" 1048576 $((seconds / 4))
run "$corpus" 4096 $((seconds - seconds / 4))
