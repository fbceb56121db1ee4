#!/usr/bin/env bash
# Saving with the Windows storage under Wine through what Wine shows as
# plain files: symbolic and hard links made on the host, and a file in a
# folder that takes no new file. Each keeps what it is; only the content
# changes, and nothing is left beside it.
#   tests/platform/storage/win32_links_test.sh WRITE_MODE_HELPER.exe
set -uo pipefail
helper=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
. "$root/scripts/wine-env.sh"

work=$(mktemp -d)
closed=
cleanup() {
    [ -z "$closed" ] || chattr -i "$closed" 2>/dev/null || chmod 755 "$closed"
    rm -rf "$work"
}
trap cleanup EXIT

. "$root/tests/platform/storage/win32_save_checks.sh"
old=$'[Screen]\r\nWidth=1\r'
new=$'[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r'

echo "== a symbolic link"
mkdir "$work/sym" "$work/elsewhere"
printf '%s\n' "$old" >"$work/sym/target.ini"
printf '%s\n' "$old" >"$work/elsewhere/far.ini"
ln -s target.ini "$work/sym/sl.ini"
ln -s ../elsewhere/far.ini "$work/sym/far-link.ini"
check "saving through it succeeds" save "$work/sym/sl.ini"
check "the link stays a link to its target" [ "$(readlink "$work/sym/sl.ini")" = target.ini ]
check "the target holds the new content" is "$work/sym/target.ini" "$new"
check "through a link to another folder" save "$work/sym/far-link.ini"
check "that link stays" [ "$(readlink "$work/sym/far-link.ini")" = ../elsewhere/far.ini ]
check "and its target there is updated" is "$work/elsewhere/far.ini" "$new"
check "nothing is left beside either" listing_is "$work/sym" "./far-link.ini ./sl.ini ./target.ini"
check "or beside the far target" listing_is "$work/elsewhere" "./far.ini"

echo "== a hard link"
mkdir "$work/hard"
printf '%s\n' "$old" >"$work/hard/h1.ini"
ln "$work/hard/h1.ini" "$work/hard/h2.ini"
inode=$(stat -c %i "$work/hard/h1.ini")
check "saving one name succeeds" save "$work/hard/h1.ini"
check "it is written in place: the same file" [ "$(stat -c %i "$work/hard/h1.ini")" = "$inode" ]
check "which keeps its two names" [ "$(stat -c %h "$work/hard/h1.ini")" = 2 ]
check "and the other name shows the new content" is "$work/hard/h2.ini" "$new"
check "nothing is left beside it" listing_is "$work/hard" "./h1.ini ./h2.ini"

echo "== a folder that takes no new file"
closed="$work/closed"
mkdir "$closed"
printf '%s\n' "$old" >"$closed/f.ini"
printf '%s\n' "$old" >"$closed/ro.ini"
chmod 444 "$closed/ro.ini"
# Root may create files in any folder it may not write: the immutable
# mark closes the folder to root too, and leaves its files writable.
if [ "$(id -u)" = 0 ]; then chattr +i "$closed"; else chmod 555 "$closed"; fi
check "the folder really takes no new file" bash -c "! touch '$closed/new' 2>/dev/null"
check "saving a file in it succeeds" save "$closed/f.ini"
check "written in place" is "$closed/f.ini" "$new"
check "a read-only file there is still refused" bash -c "! \"\$0\" \"\$1\" '$(winpath "$closed/ro.ini")' >/dev/null 2>&1" "$wine" "$helper"
check "and left as it was" is "$closed/ro.ini" "$old"
check "nothing else is in the folder" listing_is "$closed" "./f.ini ./ro.ini"

exit $failed
