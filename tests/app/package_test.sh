#!/usr/bin/env bash
# The Debian package as a user meets it: made by CPack from a build, clean
# for lintian, its metadata valid; installed, the program it installed runs
# and shows its window, and removing it leaves none of its files behind.
#   scripts/with-xserver.sh --wm tests/app/package_test.sh BUILD_FOLDER
# Installing needs root and a machine without the package: elsewhere only
# the package itself is checked.
set -uo pipefail

build=$1
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
work=$(mktemp -d)
installed=false
cleanup() {
    if $installed; then
        apt-get -o DPkg::Lock::Timeout=900 purge -y displaymode >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== the package"
check "CPack makes it" cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out"
deb=$(ls "$work"/out/displaymode_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "$passed passed, $((failed + 1)) failed"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "   Depends: $depends"
for library in libfltk1.3 libx11-6 libxrandr2 libpng16-16; do
    check "it depends on $library, which the program links" grep -q "$library" <<<"$depends"
done
# lintian's own note about root aside, nothing: no error, warning or info.
lintian_clean() {
    lintian --info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' >"$work/lintian.txt"
    [ ! -s "$work/lintian.txt" ] || { cat "$work/lintian.txt"; return 1; }
}
check "lintian finds nothing" lintian_clean
mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
check "its AppStream metadata is valid" \
    appstreamcli validate --no-net "$work/tree/usr/share/metainfo/io.github.displaymode.displaymode.metainfo.xml"
check "its desktop entry is valid" desktop-file-validate "$work/tree/usr/share/applications/displaymode.desktop"
man_clean() {
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/tree/usr/share/man/man1/displaymode.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}
check "its manual page reads without a warning" man_clean
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
    check "an icon of $size" test "$(identify -format %wx%h "$work/tree/usr/share/icons/hicolor/$size/apps/displaymode.png")" = "$size"
done
check "and a scalable one" test -s "$work/tree/usr/share/icons/hicolor/scalable/apps/displaymode.svg"

echo "== installed, run, removed"
if [ "$(id -u)" -ne 0 ] || dpkg-query -W -f='${Status}' displaymode 2>/dev/null | grep -q installed; then
    echo "skipped: not root, or the package is installed here already"
else
    # apt waits for another install in progress to end.
    apt_get() { apt-get -o DPkg::Lock::Timeout=900 "$@" >>"$work/apt.log" 2>&1 || { tail "$work/apt.log"; return 1; }; }
    check "it installs" apt_get install -y "$deb"
    installed=true
    files=$(dpkg -L displaymode | while read -r path; do [ -d "$path" ] || echo "$path"; done)
    check "with the program on the PATH" test "$(command -v displaymode)" = /usr/bin/displaymode
    mkdir "$work/cwd"
    (cd "$work/cwd" && exec env -u DBUS_SESSION_BUS_ADDRESS displaymode) &
    pid=$!
    check "which shows its window" eventually bash -c "xdotool search --onlyvisible --name '^Form1\$' | grep -q ."
    main=$(xdotool search --onlyvisible --name '^Form1$' | head -n 1)
    wmctrl -i -c "$main"
    check "and ends with exit code 0 when it is closed" eventually bash -c "! kill -0 $pid 2>/dev/null"
    wait "$pid"
    check "(exit code 0)" test $? -eq 0
    check "it is removed" apt_get purge -y displaymode
    installed=false
    left=$(for path in $files; do [ ! -e "$path" ] || echo "$path"; done)
    check "and none of its files is left" test -z "$left"
    [ -z "$left" ] || echo "   left: $left"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
