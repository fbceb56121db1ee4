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

# xfsettingsd sets the active profile once it has applied the stored one.
applied() {
    runner_has_owner session org.xfce.SettingsDaemon &&
        [ "$(xfconf-query -c displays -p /ActiveProfile 2>/dev/null)" != "" ]
}

# start: xfwm4, then xfsettingsd (as xfce4-session orders them).
start() {
    runner_start_part "$XFCE_WORK/pids" "$XFCE_LOG" "window manager" runner_wm_running \
        xfwm4 --replace --compositor=off --sm-client-disable
    runner_start_part "$XFCE_WORK/pids" "$XFCE_LOG" "xfsettingsd's displays" applied \
        xfsettingsd --no-daemon --replace
}

# stop_desktop: the parts started, and their process groups.
stop_desktop() { runner_stop_recorded "$XFCE_WORK/pids"; }

# (At --restart, xfconfd, which the session bus started, writes its
# channels as it ends, and the next one reads them back.)
runner_desktop_begin XFCE "$@"
export XFCONF_DISPLAYS="$HOME/.config/xfce4/xfconf/xfce-perchannel-xml/displays.xml"
# (xfsettingsd asks the system bus for UPower, for a laptop's lid; xfconfd
# is started by the session bus.)
runner_desktop_session XFCE
start
"$@"
