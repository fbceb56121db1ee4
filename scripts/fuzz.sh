#!/usr/bin/env bash
# Builds the fuzzers with the sanitizers and runs each for a while: the
# configuration-file writer from the corpus in fuzz/corpus/ini, plus two
# files of about 1 MB with CR-only and mixed line ends made here, and the
# XSETTINGS parser from fuzz/corpus/xsettings. A finding is saved under
# build/fuzz/findings.
#   scripts/fuzz.sh [SECONDS]        (default 60; each fuzzer gets that long)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}

# Building, and clang with its sanitizer and fuzzer runtimes.
bash scripts/setup.sh build test
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

# Each fuzzer adds what it finds to a copy of its corpus, not to the tree.
corpus=$(mktemp -d)
large=$(mktemp -d)
xsettings=$(mktemp -d)
trap 'rm -rf "$corpus" "$large" "$xsettings"' EXIT
cp fuzz/corpus/ini/* "$corpus"/
cp fuzz/corpus/xsettings/* "$xsettings"/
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

# run FUZZER CORPUS MAX_LEN SECONDS
run() {
    echo "== $1, ${4}s, inputs up to $3 bytes"
    "build/fuzz/fuzz/$1" -max_total_time="$4" -max_len="$3" -print_final_stats=1 \
        -artifact_prefix=build/fuzz/findings/ "$2" 2>&1 | tail -n 6
}
mkdir -p build/fuzz/findings
# The writer: a quarter of its time on inputs up to 1 MB (slow under the
# sanitizers), the rest on small ones.
run ini_write_fuzz "$large" 1048576 $((seconds / 4))
run ini_write_fuzz "$corpus" 4096 $((seconds - seconds / 4))
# The parser: a property of a few settings is some hundred bytes; 4 KB
# leaves room for many.
run xsettings_fuzz "$xsettings" 4096 "$seconds"
