#!/usr/bin/env bash
# Runs a command in Cinnamon as its users run it, then stops it:
#   scripts/with-cinnamon.sh COMMAND [ARGS...]
# Cinnamon's shell (cinnamon, whose window manager is muffin, built into
# it) manages the tests' X server (the dummy driver), as the session
# starts it. Muffin owns the display settings (Cinnamon has no other part
# that changes or stores them): it offers them on the session bus as
# org.cinnamon.Muffin.DisplayConfig, and a change to keep makes the shell
# ask "Does the display look ok?" (cinnamon-display-changes-dialog, which
# reverts unanswered); kept, muffin writes $HOME/.config/cinnamon-monitors.xml
# and applies it at its next start.
# Everything runs on private session and system buses, with a HOME and
# runtime folder of its own; nothing of the caller's own session reaches it
# (with-xserver.sh clears it). The command gets XDG_CURRENT_DESKTOP=X-Cinnamon
# and XDG_SESSION_TYPE=x11 as in that session, CINNAMON_MONITORS_XML (the
# store) and CINNAMON_LOG (the desktop's log).
# Inside, `scripts/with-cinnamon.sh --restart [COMMAND [ARGS...]]` stops the
# shell and the services the session bus started for it, runs COMMAND while
# they are down (say, xrandr putting the screen in the mode a new X server
# starts in) and starts the shell again, as at the next log-in, until it
# is up.
# Needs root for the X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/runner.sh
source "$root/scripts/lib/runner.sh"

display_config() {
    gdbus call --session -d org.cinnamon.Muffin.DisplayConfig -o /org/cinnamon/Muffin/DisplayConfig \
        -m org.cinnamon.Muffin.DisplayConfig.GetCurrentState >/dev/null 2>&1
}
# The shell is up once muffin serves DisplayConfig and the shell's own
# start-up has come to its end (its Looking Glass, made after the window
# manager's part that asks the user about a change, takes its bus name).
up() { display_config && runner_has_owner session org.Cinnamon.LookingGlass; }

# start: the shell, leading a process group of its own (what it forks, the
# question among them, goes with it), until it is up; its process id goes
# to $CINNAMON_WORK/pid. The shell gets the system's PATH, as a log-in
# gives it: the helpers it starts (python3 for its applets) are the
# desktop's, not whatever the caller's PATH puts first.
start() {
    runner_start_part "$CINNAMON_WORK/pid" "$CINNAMON_LOG" "Cinnamon's shell" up \
        env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin cinnamon --replace
}

# stop_desktop: the shell and its process group; what does not end within
# ten seconds is killed.
stop_desktop() { runner_stop_recorded "$CINNAMON_WORK/pid"; }

runner_desktop_begin CINNAMON "$@"
export CINNAMON_MONITORS_XML="$HOME/.config/cinnamon-monitors.xml"
# The shell asks the system bus (logind, accounts, UPower) and runs without
# their answers: a private bus in its place keeps it, and what the session
# bus starts, off the machine's own.
# As cinnamon-session sets them (its session's DesktopName), for the shell
# and for the services that the session bus starts.
runner_desktop_session X-Cinnamon XDG_SESSION_DESKTOP=cinnamon DESKTOP_SESSION=cinnamon
start
"$@"
