#!/usr/bin/env bash
# The tests that run the desktop runners leave their caller's home as it
# was: nothing they start (a session bus, the desktop portal, dconf's
# writer, an accessibility bus) stores settings or caches there. ctest
# gives those tests HOME, a folder that this script makes and records
# before them and compares after them.
#   tests/scripts/caller_home_test.sh record HOME   makes HOME afresh, as a
#                                                   user's, and records it
#   tests/scripts/caller_home_test.sh compare HOME  fails if it changed
# The record is kept beside the folder, in HOME.listing.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 record|compare HOME" >&2; exit 2; }
home=$2

# Every entry with its type, permissions, size and time of change, and
# every file's content as a hash.
listing() {
    cd "$home"
    find . -printf '%y %m %s %T@ %p\n' | sort
    find . -type f -exec sha256sum {} + | sort -k 2
}

case $1 in
    record)
        rm -rf "$home"
        # A user's settings (GTK's, in dconf's database) and caches.
        mkdir -p "$home/.config/dconf" "$home/.cache/fontconfig" "$home/.local/share"
        echo "the caller's settings" >"$home/.config/dconf/user"
        listing >"$home.listing"
        echo "recorded $home"
        ;;
    compare)
        [ -f "$home.listing" ] || { echo "FAILED: $home was not recorded"; exit 1; }
        if ! diff "$home.listing" <(listing); then
            echo "FAILED: the tests changed their caller's home, $home (< before, > after)"
            exit 1
        fi
        echo "ok: the tests left their caller's home, $home, as it was"
        ;;
    *) echo "usage: $0 record|compare HOME" >&2; exit 2 ;;
esac
