#!/usr/bin/env bash
# Saving with the Windows storage under Wine where a save can go wrong:
#  - folders whose name ends in a double-byte character with the byte of
#    "\" as its second byte (code page 932), with the file there, a volume
#    mounted on the folder, the parent closed to new files, copies left by
#    killed saves, and a save killed while it writes;
#  - the states a failed replace leaves (renames made to fail inside Wine's
#    server, which makes every rename of a Windows program);
#  - folders so long that a copy's name takes the path past MAX_PATH;
#  - a file held open by another program, with each sharing.
# Whatever fails, the file holds its old content or the new one whole, the
# user's own section stays, and nothing but the file is left.
#   tests/platform/storage/win32_saves_test.sh WRITE_MODE_HELPER.exe HOLD_FILE.exe
set -uo pipefail
helper=$1
holder_exe=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
. "$root/scripts/wine-env.sh"
export LOCPATH=${LOCPATH:-$root/build/windows/locales}

work=$(mktemp -d)
mounts=()
closed=()
holder=
cleanup() {
    exec 3>&- 2>/dev/null
    [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }
    for folder in "${closed[@]}"; do chattr -i "$folder" 2>/dev/null; done
    for mount in "${mounts[@]}"; do umount "$mount" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

. "$root/tests/platform/storage/win32_save_checks.sh"
saved() { save "$1"; }
refused() { save "$1"; [ $? = 3 ]; }
old=$'[Screen]\r\nWidth=1\r\n[Mine]\r\nkept=yes\r'
new=$'[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r\n[Mine]\r\nkept=yes\r'
fresh=$'[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r'
is_old() { is "$1" "$old"; }
is_new() { is "$1" "$new"; }
# Only root mounts a volume and closes a folder to root itself.
as_root() { [ "$(id -u)" = 0 ]; }
close_folder() { chattr +i "$1" && closed+=("$1"); }
mount_volume() { mount -t tmpfs -o size=256m tmpfs "$1" && mounts+=("$1"); }

echo "== double-byte folders whose last byte is that of \"\\\" (code page 932)"
export LC_ALL=ja_JP.UTF-8
n=0
# 表 0x95 0x5C, ソ 0x83 0x5C, 能 0x94 0x5C, 予 0x97 0x5C; and a plain one.
for name in 表 ソ 能 予 plain; do
    n=$((n + 1))
    for volume in same mounted; do
        [ $volume = same ] || as_root || continue
        case=$work/c$n-$volume
        mkdir -p "$case/p/$name"
        [ $volume = same ] || mount_volume "$case/p/$name"
        printf '%s\n' "$old" >"$case/p/$name/m.ini"
        check "$name ($volume volume): an existing file is saved" saved "$case/p/$name/m.ini"
        check "$name ($volume volume): it holds the new mode and the user's section" \
            is_new "$case/p/$name/m.ini"
        echo left >"$case/p/$name/${copy}0123456789abcdef"
        check "$name ($volume volume): saved again" saved "$case/p/$name/m.ini"
        check "$name ($volume volume): the copy a killed save left there is removed" \
            listing_is "$case/p/$name" "./m.ini"
        as_root || continue
        close_folder "$case/p"
        check "$name ($volume volume): a new file, the parent closed to new files" \
            saved "$case/p/$name/n.ini"
        check "$name ($volume volume): it is there, whole" is "$case/p/$name/n.ini" "$fresh"
        check "$name ($volume volume): nothing else in the folder" \
            listing_is "$case/p/$name" "./m.ini ./n.ini"
        chattr -i "$case/p"
        check "$name ($volume volume): nothing in the parent but the folder" \
            listing_is "$case/p" "./$name ./$name/m.ini ./$name/n.ini"
    done
done

echo "== a save killed in the folder 表"
# A file near the largest a save takes, so that writing its copy lasts.
{
    printf '%s\n' "$old"
    printf '[Notes]\r\n'
    head -c 45000000 /dev/zero | tr '\0' 'n' | fold -w 78 | sed 's/$/\r/'
} >"$work/big.ini"
for volume in same mounted; do
    [ $volume = same ] || as_root || continue
    folder=$work/k-$volume/表
    mkdir -p "$folder"
    [ $volume = same ] || mount_volume "$folder"
    cp "$work/big.ini" "$folder/m.ini"
    "$wine" "$helper" "$(winpath "$folder/m.ini")" </dev/null >/dev/null 2>&1 &
    saver=$!
    # Killed once its copy, wherever it is made, has some bytes.
    wait_for bash -c "[ -n \"\$(find '$work/k-$volume' -name '*${copy}*' -size +4M)\" ] ||
        ! kill -0 $saver 2>/dev/null"
    kill -9 "$saver" 2>/dev/null
    wait "$saver" 2>/dev/null
    check "killed ($volume volume): nothing was left in the parent" \
        [ "$(find "$work/k-$volume" -mindepth 1 -maxdepth 1 -printf "%P ")" = "表 " ]
    check "killed ($volume volume): the next save succeeds" saved "$folder/m.ini"
    check "killed ($volume volume): and leaves the file alone in its folder" listing_is "$folder" "./m.ini"
    check "killed ($volume volume): which kept the user's section" grep -q 'kept=yes' "$folder/m.ini"
done
unset LC_ALL

echo "== failed replaces"
# Wine's server, with the renames of one file made to fail, runs in a prefix
# of its own (a copy of the suite's, when there is one). Wine's ReplaceFile
# without a backup name renames the old file away (rename 1, then deletes
# it) and the copy into its place (rename 2); a save may rename once more.
prefix=$work/prefix
if [ -f "$WINEPREFIX/system.reg" ]; then cp -a "$WINEPREFIX" "$prefix"; else mkdir "$prefix"; fi
cc -shared -fPIC -o "$work/fail_renames.so" "$root/tests/platform/storage/fail_renames.c" -ldl
# replace_case RENAMES ERRNO EXIT CONTENT DESCRIPTION
replace_case() {
    local folder=$work/r-$1-$2
    mkdir "$folder"
    printf '%s\n' "$old" >"$folder/m.ini"
    (
        export WINEPREFIX=$prefix FAIL_RENAMES_OF=$folder/m.ini FAIL_RENAMES=$1 FAIL_RENAMES_ERRNO=$2
        LD_PRELOAD=$work/fail_renames.so setsid "$wineserver" -f -p0 </dev/null >/dev/null 2>&1 &
        server=$!
        [ -f "$prefix/system.reg" ] || "$wine" wineboot --init </dev/null >/dev/null 2>&1
        save "$folder/m.ini"
        echo $? >"$folder.exit"
        "$wineserver" -k 2>/dev/null
        wait $server 2>/dev/null
    )
    check "$5: exit $(cat "$folder.exit"), expected $3" [ "$(cat "$folder.exit")" = "$3" ]
    check "$5: the file holds the $4 content" "is_$4" "$folder/m.ini"
    check "$5: no copy of ours is left" bash -c "[ -z \"\$(find '$folder' -name '${copy}*')\" ]"
    echo "   left in the folder: $(find "$folder" -mindepth 1 -printf '%P ')"
}
replace_case 1 13 3 old "the old file cannot be moved away (EACCES): refused, no plain move"
replace_case 1 18 0 new "the old file is on another volume (EXDEV): the plain move"
replace_case 2 18 0 new "old file gone, the copy not moved in (ERROR_UNABLE_TO_MOVE_REPLACEMENT): moved in after"
replace_case 2,3 18 3 old "old file gone, the copy never moves in: the old content put back"
replace_case 2,3 13 3 old "the same with EACCES"

echo "== long folders"
# Folders whose Windows path is LENGTH characters; the file's path stays
# under MAX_PATH (260), its copy's does not.
base="Z:$work/"
for length in 200 214 230 245 253; do
    folder=$work/$(head -c $((length - ${#base})) /dev/zero | tr '\0' 'd')
    mkdir "$folder"
    check "$length: a new file is saved" saved "$folder/m.ini"
    check "$length: it is there, whole" is "$folder/m.ini" "$fresh"
    echo left >"$folder/${copy}0123456789abcdef"
    printf '%s\n' "$old" >"$folder/m.ini"
    check "$length: an existing file is saved" saved "$folder/m.ini"
    check "$length: it holds the new mode and the user's section" is_new "$folder/m.ini"
    check "$length: the copy a killed save left is removed" listing_is "$folder" "./m.ini"
done

echo "== a file held open by another program"
# held_case SHARING EXIT CONTENT SAME_FILE
held_case() {
    local folder=$work/h-$1
    mkdir "$folder"
    printf '%s\n' "$old" >"$folder/f.ini"
    local inode
    inode=$(stat -c %i "$folder/f.ini")
    rm -f "$work/input" "$work/held"
    mkfifo "$work/input"
    "$wine" "$holder_exe" "$(winpath "$folder/f.ini")" "$1" <"$work/input" >"$work/held" 2>/dev/null &
    holder=$!
    exec 3>"$work/input"
    check "$1: the other program holds the file" wait_for grep -q held "$work/held"
    local start=$SECONDS
    save "$folder/f.ini"
    local status=$?
    echo "   sharing $1: exit $status after $((SECONDS - start)) s"
    exec 3>&-
    wait "$holder"
    holder=
    check "$1: exit $status, expected $2" [ $status = "$2" ]
    check "$1: the file holds the $3 content" "is_$3" "$folder/f.ini"
    if [ "$4" = same ]; then
        check "$1: written in place, the same file" [ "$(stat -c %i "$folder/f.ini")" = "$inode" ]
    fi
    check "$1: nothing else is left" listing_is "$folder" "./f.ini"
}
held_case r 3 old any
held_case rw 0 new same
held_case rwd 0 new any
held_case none 3 old any

# A program that lets go while the save waits: the save's opens are seen in
# Wine's trace of file calls, and the holder lets go after the second.
folder=$work/h-released
mkdir "$folder"
printf '%s\n' "$old" >"$folder/f.ini"
rm -f "$work/input" "$work/held"
mkfifo "$work/input"
"$wine" "$holder_exe" "$(winpath "$folder/f.ini")" none <"$work/input" >"$work/held" 2>/dev/null &
holder=$!
exec 3>"$work/input"
check "released: the other program holds the file" wait_for grep -q held "$work/held"
WINEDEBUG=trace+file "$wine" "$helper" "$(winpath "$folder/f.ini")" </dev/null >/dev/null 3>&- \
    2>"$work/trace" &
saver=$!
opens() { grep -c 'CreateFileW .*f\.ini" GENERIC_READ GENERIC_WRITE' "$work/trace"; }
retried() { [ "$(opens)" -ge 2 ]; }
check "released: the save tries to open it again" wait_for retried
exec 3>&-
wait "$holder"
holder=
wait "$saver"
status=$?
echo "   released: the save opened the file $(opens) times"
check "released: exit $status, expected 0" [ $status = 0 ]
check "released: the file holds the new content" is_new "$folder/f.ini"
check "released: nothing else is left" listing_is "$folder" "./f.ini"

exit $failed
