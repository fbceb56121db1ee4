#!/usr/bin/env bash
# Runs a command in KDE Plasma on X11 as its users run it, then stops it:
#   scripts/with-plasma-x11.sh COMMAND [ARGS...]
# KWin (kwin_x11) manages the tests' X server (the dummy driver) and kded
# runs its kscreen module, which notices a change of the screen's mode,
# stores it under $HOME/.local/share/kscreen/ and applies what it stored
# when it starts. kscreen waits for UPower before it does either: upowerd
# answers on a private system bus.
# Everything runs on private session and system buses, with a HOME of its
# own; nothing of the caller's own session reaches it (with-xserver.sh
# clears it). The command gets XDG_CURRENT_DESKTOP=KDE, XDG_SESSION_TYPE=x11,
# KSCREEN_STORE (kscreen's folder) and PLASMA_LOG (the desktop's log).
# Inside, `scripts/with-plasma-x11.sh --restart [COMMAND [ARGS...]]` stops
# KWin, kded and the services the session bus started for them, runs
# COMMAND while they are down (say, xrandr putting the screen in the mode a
# new X server starts in), and starts them again, as at the next log-in.
# (KWin on X11 leaves the screen's mode alone at its start; kded's kscreen
# applies the stored one.)
# Needs root for the X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

# (Asked before kded has the name, the bus would start another kded.)
kscreen_loaded() {
    runner_has_owner session org.kde.kded5 &&
        gdbus call --session -d org.kde.kded5 -o /kded -m org.kde.kded5.loadedModules 2>/dev/null |
            grep -q "'kscreen'"
}

# start: KWin, then kded (as Plasma's start-up orders them), each leading a
# process group of its own so that what it forks goes with it; their
# process ids go to $PLASMA_WORK/pids.
start() {
    runner_start_part "$PLASMA_WORK/pids" "$PLASMA_LOG" "window manager" runner_wm_running \
        kwin_x11 --replace
    runner_wait "KWin on the session bus" "$runner_pid" runner_has_owner session org.kde.KWin
    runner_start_part "$PLASMA_WORK/pids" "$PLASMA_LOG" "kscreen in kded" kscreen_loaded kded5
}

# stop_desktop: KWin, kded and their process groups; what does not end
# within ten seconds is killed.
stop_desktop() { runner_stop_recorded "$PLASMA_WORK/pids"; }

# (At --restart, kscreen's backend, its on-screen display, kglobalaccel...
# go with the session: kscreen's backend outlives kded otherwise and hands
# the next kded what it saw while the desktop was down.)
runner_desktop_begin PLASMA "$@"
export KSCREEN_STORE="$HOME/.local/share/kscreen"
# A private system bus for UPower, which kscreen waits for; it keeps the
# desktop off the machine's own.
runner_system_bus
runner_session_bus
runner_start "$PLASMA_LOG" /usr/libexec/upowerd
runner_wait UPower "$runner_pid" runner_has_owner system org.freedesktop.UPower
# kscreen's own account of what it reads, applies and stores, in the log.
export QT_LOGGING_RULES="kscreen.kded.debug=true"
# As Plasma's start-up sets them: kded loads its modules for a full session
# (kscreen's among them) only when told it runs in one. The services that
# the session bus starts (kscreen's backend among them) get them too, as in
# a Plasma session.
runner_desktop_environment KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
start
"$@"
