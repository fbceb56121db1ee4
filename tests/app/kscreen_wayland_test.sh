#!/usr/bin/env bash
# KDE Plasma on Wayland with kded's kscreen, as far as KWin's virtual
# output (one mode, 1280x800 at 60 Hz) lets it be seen: the program's load
# of that mode applied through KWin, what kscreen stores when the layout
# changes (the mode among it) and what it applies at its next start.
#   scripts/with-kwin.sh --kscreen tests/app/kscreen_wayland_test.sh PROGRAM [SCREENSHOT_FOLDER]
# What cannot be seen here: a load of a mode other than the one in force,
# stored by kscreen and brought back; the virtual output offers no other.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program_built=$1
shots=${2:-$(mktemp -d)}
# (Its checks and waits; the program runs in wayland_e2e_test.sh.)
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$root/tests/app/e2e_lib.sh"

# The output as kscreen's backend reports it: "1280x800@60 scale 1".
outputs() { kscreen-doctor -j 2>/dev/null; }
modes_are() { [ "$(outputs | jq -c '[.outputs[0].modes[] | "\(.size.width)x\(.size.height)"]')" = "$1" ]; }
scale_is() { [ "$(outputs | jq -r '.outputs[0].scale')" = "$1" ]; }
stored_files() { find "$KSCREEN_STORE" -type f 2>/dev/null; }
nothing_stored() { [ -z "$(stored_files)" ]; }
# Both of kscreen's files (the layout, and the output's own) hold the
# scale and the output's one mode.
stored() {  # stored SCALE
    local file files=0
    for file in $(stored_files); do
        jq -e --argjson s "$1" 'any(if type == "array" then .[] else . end;
            .scale == $s and .mode.size.width == 1280 and .mode.size.height == 800 and .mode.refresh == 60)' \
            "$file" >/dev/null || return 1
        files=$((files + 1))
    done
    [ "$files" -ge 2 ]
}
kded_down() { ! kill -0 "$(cat "$KSCREEN_WORK/pid" 2>/dev/null)" 2>/dev/null; }

echo "== kscreen on KWin's virtual output"
check "kscreen's backend sees one output with one mode, 1280x800" modes_are '["1280x800"]'
check "nothing is stored before a change" nothing_stored

echo "== the program's load of that mode"
check "Use Default CUR.INI applies 1280x800 at 60 Hz through KWin" \
    "$root/tests/app/wayland_e2e_test.sh" kwin "$program_built" "$shots"
check "being no change, kscreen stores nothing" nothing_stored

echo "== a change that kscreen sees (the scale, by KDE's own kscreen-doctor)"
kscreen-doctor output.Virtual-0.scale.2 >/dev/null 2>&1
check "kscreen stores the layout, the output's mode among it" eventually stored 2

echo "== the next start of kded, the output put back while it is down"
kill -TERM -- "-$(cat "$KSCREEN_WORK/pid")"
check "kded ends" eventually kded_down
kscreen-doctor output.Virtual-0.scale.1 >/dev/null 2>&1
check "the output is at scale 1 while kded is down" eventually scale_is 1
check "kded starts again" "$root/scripts/with-kwin.sh" --restart-kscreen
check "kscreen applies what it stored" eventually scale_is 2
check "finding the stored mode among the output's modes" \
    eventually grep -q 'Found:  "0"   QSize(1280, 800) @ 60' "$KDED_LOG"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] || grep 'kscreen.kded' "$KDED_LOG" | tail -n 40
[ "$failed" -eq 0 ]
