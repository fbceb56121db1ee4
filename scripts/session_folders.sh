# Sourced by the desktop runners: a home and a runtime folder of the
# session's own in $work, so that nothing of the caller's is used or left.

# Makes them and points HOME and XDG_RUNTIME_DIR there.
make_session_folders() {
    mkdir -p "$work/home/.config" "$work/runtime"
    chmod 755 "$work" "$work/home"
    chmod 700 "$work/runtime"
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
}

# Removes $work. The desktop portal's document store is mounted in the
# runtime folder once a program has asked the portal for something.
remove_session_folders() {
    umount -l "$work/runtime/doc" 2>/dev/null || true
    rm -rf "$work"
}
