# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # the callers set and use these
# Sourced by the Windows storage tests: the checks they make, and a save
# through the helper under Wine. Needs $helper and the Wine of wine-env.sh.
failed=0
check() {  # check DESCRIPTION COMMAND...
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# Saves the mode to a path; the helper's exit status (3: refused).
save() { "$wine" "$helper" "$(winpath "$1")" </dev/null >/dev/null 2>&1; }
is() { [ "$(cat "$1")" = "$2" ]; }
listing_is() { [ "$(cd "$1" && find . -mindepth 1 | sort | xargs)" = "$2" ]; }
# Waits up to 60 s for a command to succeed.
wait_for() {
    local deadline=$((SECONDS + 60))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
# The names of our copies begin so.
copy=.~displaymode-unfinished-save.
