#!/usr/bin/env bash
# Runs a command in LXQt's display parts as an LXQt session starts them,
# then stops them:
#   scripts/with-lxqt.sh COMMAND [ARGS...]
# Openbox (LXQt's window manager) manages the tests' X server (the dummy
# driver), and at log-in the session runs the user's autostart entries
# ($HOME/.config/autostart) that are shown in LXQt: among them
# lxqt-config-monitor's own, `lxqt-config-monitor -l`, which applies the
# layout saved in $HOME/.config/lxqt/lxqt-config-monitor.conf (through
# libkscreen's backend, which the session bus starts) and ends.
# Everything runs on private session and system buses, with a HOME of its
# own; nothing of the caller's own session reaches it (with-xserver.sh
# clears it). The command gets XDG_CURRENT_DESKTOP=LXQt,
# XDG_SESSION_TYPE=x11, LXQT_MONITOR_CONF (the tool's file) and LXQT_LOG
# (the desktop's log, where the autostart entries write).
# Inside, `scripts/with-lxqt.sh --restart [COMMAND [ARGS...]]` stops the
# window manager and the services that the session bus started, runs
# COMMAND while they are down (say, xrandr putting the screen in the mode a
# new X server starts in), and starts them again, as at the next log-in.
# Needs root for the X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

# entry_value FILE KEY: the key's value in the file's [Desktop Entry].
entry_value() {
    awk -v key="$2" '/^\[/ { in_entry = ($0 == "[Desktop Entry]") }
        in_entry && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}

# shown_in_lxqt FILE: the entry runs in an LXQt session.
shown_in_lxqt() {
    local only not
    [ "$(entry_value "$1" Hidden)" != true ] || return 1
    only=$(entry_value "$1" OnlyShowIn)
    not=$(entry_value "$1" NotShowIn)
    if [ -n "$only" ] && [[ ";$only;" != *";LXQt;"* ]]; then return 1; fi
    [[ ";$not;" != *";LXQt;"* ]]
}

# autostart: the user's entries, one after another, each until it ends
# (within the deadline): the one these tests need applies the saved layout
# and ends, and the session is started once it has.
autostart() {
    local entry command
    for entry in "$HOME"/.config/autostart/*.desktop; do
        [ -f "$entry" ] && shown_in_lxqt "$entry" || continue
        command=$(entry_value "$entry" Exec)
        [ -n "$command" ] || continue
        echo "with-lxqt: autostart $command" >>"$LXQT_LOG"
        local words
        read -ra words <<<"$command"
        runner_start --group --unmanaged "$LXQT_LOG" timeout "${RUNNER_DEADLINE:-60}" "${words[@]}"
        wait "$runner_pid" || echo "with-lxqt: $command failed" >>"$LXQT_LOG"
    done
}

# start: Openbox, then the autostart entries, as lxqt-session orders them.
start() {
    runner_start_part "$LXQT_WORK/pids" "$LXQT_LOG" "window manager" runner_wm_running \
        openbox --sm-disable
    autostart
}

# stop_desktop: the parts started, and their process groups.
stop_desktop() { runner_stop_recorded "$LXQT_WORK/pids"; }

runner_desktop_begin LXQT "$@"
export LXQT_MONITOR_CONF="$HOME/.config/lxqt/lxqt-config-monitor.conf"
# (libkscreen's backend, which lxqt-config-monitor asks, is started by the
# session bus.)
runner_desktop_session LXQt
start
"$@"
