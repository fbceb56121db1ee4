#!/usr/bin/env bash
# Runs a command in Xfce's display parts as an Xfce session starts them,
# then stops them:
#   scripts/with-xfce.sh COMMAND [ARGS...]
# xfwm4 manages the tests' X server (the dummy driver) and xfsettingsd
# applies the layout stored in xfconf's "displays" channel: at its start
# (each log-in) the Default scheme, and whenever /Schemes/Apply is set.
# xfconfd, which keeps the channel in $HOME/.config/xfce4/xfconf/, is
# started by the session bus when first asked, as in a session.
# Everything runs on private session and system buses, with a HOME of its
# own; nothing of the caller's own session reaches it (with-xserver.sh
# clears it). The command gets XDG_CURRENT_DESKTOP=XFCE,
# XDG_SESSION_TYPE=x11, XFCONF_DISPLAYS (the channel's file) and XFCE_LOG
# (the desktop's log).
# Inside, `scripts/with-xfce.sh --restart [COMMAND [ARGS...]]` stops
# xfsettingsd, xfwm4 and the services that the session bus started
# (xfconfd among them, which writes the channel as it ends), runs COMMAND
# while they are down (say, xrandr putting the screen in the mode a new X
# server starts in), and starts them again, as at the next log-in.
# Needs root for the X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

has_owner() {  # has_owner NAME
    [ "$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null)" = "(true,)" ]
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# xfsettingsd sets the active profile once it has applied the stored one.
applied() {
    has_owner org.xfce.SettingsDaemon &&
        [ "$(xfconf-query -c displays -p /ActiveProfile 2>/dev/null)" != "" ]
}

# start: xfwm4, then xfsettingsd (as xfce4-session orders them).
start() {
    runner_start --group --unmanaged "$XFCE_LOG" xfwm4 --replace --compositor=off --sm-client-disable
    echo "$runner_pid" >>"$XFCE_WORK/pids"
    runner_wait "window manager" "$runner_pid" wm_running
    runner_start --group --unmanaged "$XFCE_LOG" xfsettingsd --no-daemon --replace
    echo "$runner_pid" >>"$XFCE_WORK/pids"
    runner_wait "xfsettingsd's displays" "$runner_pid" applied
}

# stop_desktop: the parts started, and their process groups.
stop_desktop() { runner_stop_recorded "$XFCE_WORK/pids"; }

if [ "${1:-}" = --restart ]; then
    [ -n "${XFCE_WORK:-}" ] || { echo "with-xfce: --restart runs inside with-xfce.sh" >&2; exit 2; }
    shift
    # (xfconfd, which the session bus started, writes its channels as it
    # ends, and the next one reads them back.)
    runner_new_login "$@"
    exit
fi

if [ -z "${WITH_XFCE_INNER:-}" ]; then
    export WITH_XFCE_INNER=1
    exec "$root/scripts/with-xserver.sh" "$0" "$@"
fi
unset WITH_XFCE_INNER

runner_begin
runner_session_folders
export XFCE_WORK=$work XFCE_LOG="$work/xfce.log"
export XFCONF_DISPLAYS="$HOME/.config/xfce4/xfconf/xfce-perchannel-xml/displays.xml"
: >"$XFCE_LOG"
# (xfsettingsd asks the system bus for UPower, for a laptop's lid; xfconfd
# is started by the session bus.)
runner_desktop_session XFCE
start
"$@"
