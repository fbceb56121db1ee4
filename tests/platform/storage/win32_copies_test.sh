#!/usr/bin/env bash
# Saving with the Windows storage under Wine: the copies a save writes
# beside the file, and what the file keeps. A copy left by a killed save is
# removed by the next save, a copy still held open is not, names that only
# look like ours are never touched; a hidden file stays hidden; a save
# killed at any moment leaves the old file or the new one.
#   tests/platform/storage/win32_copies_test.sh WRITE_MODE_HELPER.exe
set -uo pipefail
helper=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
. "$root/scripts/wine-env.sh"

work=$(mktemp -d)
holder=
cleanup() {
    exec 3>&- 2>/dev/null
    [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }
    rm -rf "$work"
}
trap cleanup EXIT

. "$root/tests/platform/storage/win32_save_checks.sh"
# Whether some process has the file open.
is_open() { { ls -l /proc/[0-9]*/fd/ 2>/dev/null || :; } | grep -qF -- "-> $1"; }
attributes() { "$wine" cmd /c attrib "$(winpath "$1")" </dev/null 2>/dev/null | tr -d '\r'; }

echo "== copies left behind, and names like them"
mkdir "$work/left"
printf '[Screen]\r\nWidth=1\r\n' >"$work/left/cur.ini"
look_alikes="./${copy}0123456789ABCDEF ./${copy}0123456789abcde ./${copy}0123456789abcdef0 \
./${copy}0123456789abcdeg ./.displaymode.1920.ini ./~displaymode-unfinished-save.0123456789abcdef"
for name in $look_alikes; do echo mine >"$work/left/$name"; done
echo left >"$work/left/${copy}0123456789abcdef"
mkdir "$work/left/${copy}fedcba9876543210"
check "saving succeeds" save "$work/left/cur.ini"
check "our abandoned copy is removed; look-alikes and a folder of that name stay" \
    listing_is "$work/left" "$(printf '%s\n' ./cur.ini $look_alikes "./${copy}fedcba9876543210" | sort | xargs)"
check "a new file beside them is saved too" save "$work/left/new.ini"
check "and nothing of ours is left" \
    listing_is "$work/left" "$(printf '%s\n' ./cur.ini ./new.ini $look_alikes "./${copy}fedcba9876543210" | sort | xargs)"

echo "== a copy held open by another program"
mkdir "$work/live"
live="$work/live/${copy}00112233445566ff"
: >"$live"
mkfifo "$work/input"
# cmd holds the copy open for its output while find reads the pipe.
"$wine" cmd /c "find \"x\" >> $(winpath "$live")" <"$work/input" >/dev/null 2>&1 &
holder=$!
exec 3>"$work/input"
check "the other program holds it open" wait_for is_open "$live"
check "saving beside it succeeds" save "$work/live/cur.ini"
check "and leaves the copy in use" [ -f "$live" ]
exec 3>&-
wait "$holder"
holder=
check "once no one holds it, the next save removes it" save "$work/live/cur.ini"
check "nothing but the file is left" listing_is "$work/live" "./cur.ini"

echo "== attributes"
mkdir "$work/attr"
printf '[Screen]\r\nWidth=1\r\n' >"$work/attr/hidden.ini"
"$wine" cmd /c attrib +h "$(winpath "$work/attr/hidden.ini")" </dev/null >/dev/null 2>&1
check "a file marked hidden" bash -c "[[ \"\$0\" == *H* ]]" "$(attributes "$work/attr/hidden.ini" | cut -c1-12)"
check "is saved" save "$work/attr/hidden.ini"
check "and is still hidden" bash -c "[[ \"\$0\" == *H* ]]" "$(attributes "$work/attr/hidden.ini" | cut -c1-12)"
check "a new file is not hidden" save "$work/attr/new.ini"
check "though its copy's name begins with a dot" \
    bash -c "[[ \"\$0\" != *H* ]]" "$(attributes "$work/attr/new.ini" | cut -c1-12)"
check "nothing else is left" listing_is "$work/attr" "./hidden.ini ./new.ini"

echo "== saves killed while they write"
mkdir "$work/kill"
# A file near the largest a save takes, so that writing its copy lasts.
{
    printf '[Screen]\r\nWidth=1\r\n[Notes]\r\n'
    head -c 45000000 /dev/zero | tr '\0' 'n' | fold -w 78 | sed 's/$/\r/'
} >"$work/big.ini"
cp "$work/big.ini" "$work/kill/cur.ini"
save "$work/kill/cur.ini"
mv "$work/kill/cur.ini" "$work/new.ini"
torn=0 left=0
for round in 1 2 3; do
    cp "$work/big.ini" "$work/kill/cur.ini"
    "$wine" "$helper" "$(winpath "$work/kill/cur.ini")" </dev/null >/dev/null 2>&1 &
    saver=$!
    # Killed as soon as its copy shows, or once more bytes of it are written.
    wait_for bash -c "[ -n \"\$(find '$work/kill' -name '${copy}*' -size +$((round * 4))M)\" ] ||
        ! kill -0 $saver 2>/dev/null"
    kill -9 "$saver" 2>/dev/null
    wait "$saver" 2>/dev/null
    left=$((left + $(find "$work/kill" -name "${copy}*" | wc -l)))
    cmp -s "$work/kill/cur.ini" "$work/big.ini" || cmp -s "$work/kill/cur.ini" "$work/new.ini" ||
        torn=$((torn + 1))
    save "$work/kill/cur.ini" || torn=$((torn + 1))
    listing_is "$work/kill" "./cur.ini" || torn=$((torn + 1))
done
echo "killed saves that left their copy: $left of 3"
check "every killed save left the old file or the new, and the next left nothing else" [ $torn = 0 ]

exit $failed
