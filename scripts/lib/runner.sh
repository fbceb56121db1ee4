# shellcheck shell=bash
# Sourced by the scripts/with-*.sh runners: what each of them does to start
# a display server or a desktop for a command and to leave nothing behind.
#
#   runner_begin                a work folder, $work, removed at the end
#                               with everything started here
#   runner_clear_caller_session nothing of the caller's desktop session
#   runner_session_folders      HOME and XDG_RUNTIME_DIR of the session's own
#   runner_session_bus          a session bus that starts its services there
#   runner_system_bus           a private bus in place of the system's
#   runner_start                a daemon in the background, its log a file
#   runner_wait                 polls for a state, with a deadline
#   runner_stop                 ends a process (or its process group)
#   runner_stop_recorded        ends the process groups a file names
#   runner_has_owner            a name on a bus has an owner
#   runner_wm_running           a window manager manages the display
#   runner_start_part           a desktop's part, until it is ready
#   runner_new_login            a desktop stopped and started again
#   runner_restart_option       --restart: a new log-in, from inside
#   runner_in_xserver           the script again, in with-xserver.sh
#   runner_desktop_begin        the above, then a desktop runner's work
#   runner_at_end               one more step for the end
#
# Messages name the runner ($runner_name, the script's name).

runner_name=$(basename "$0" .sh)
# The runners' folder (this file's parent's), as an absolute path.
runner_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runner_pid=
# The steps that undo what was started, in the order they were taken; the
# end takes them last first.
runner_end_steps=()
declare -A runner_logs=()

# runner_begin: makes $work and undoes everything at the end (the command's
# own end, an error, an interrupt).
runner_begin() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$runner_name.XXXXXX")
    trap runner_end EXIT
    trap 'exit 130' INT TERM
}

# runner_at_end COMMAND [ARGS...]: COMMAND runs at the end, before what was
# started earlier is stopped. (Kept as one line: no spaces in ARGS.)
runner_at_end() {
    runner_end_steps+=("$*")
}

runner_end() {
    local i step
    for ((i = ${#runner_end_steps[@]} - 1; i >= 0; i--)); do
        read -ra step <<<"${runner_end_steps[i]}"
        "${step[@]}" || true
    done
    runner_stop_strays
    runner_remove_work
}

# runner_stop_strays: what outlived the process that started it (the
# accessibility bus's daemon, when its launcher was killed first) still
# names the work folder, where its socket or configuration is; it is ended
# too, so that nothing started here is left running.
runner_stop_strays() {
    [ -n "${work:-}" ] || return 0
    local pid
    for pid in $(pgrep -f -- "$work/" || true); do
        if [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    done
}

# runner_clear_caller_session: nothing of the desktop session that the
# runner was started from reaches what it starts: no X or Wayland display,
# session or system bus, accessibility bus, session manager or XDG
# variable (whose folders are the caller's).
runner_clear_caller_session() {
    local xdg
    mapfile -t xdg < <(compgen -e XDG_ || true)
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS \
        DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE AT_SPI_BUS_ADDRESS SESSION_MANAGER SWAYSOCK \
        DESKTOP_SESSION GDMSESSION KDE_FULL_SESSION KDE_SESSION_VERSION KDE_SESSION_UID \
        "${xdg[@]}"
}

# runner_session_folders [USER]: a home and a runtime folder in $work, made
# before anything starts so that everything started uses them and nothing
# uses the caller's; HOME and XDG_RUNTIME_DIR point there, and the other
# XDG folders default to the home's. USER (say nobody, for a compositor
# that refuses root) owns them.
# shellcheck disable=SC2120  # USER: some runners pass it, the desktops' not
runner_session_folders() {
    mkdir -p "$work/home/.config" "$work/home/.cache" "$work/runtime"
    chmod 755 "$work" "$work/home"
    chmod 700 "$work/runtime"
    if [ -n "${1:-}" ]; then chown -R "$1:" "$work/home" "$work/runtime"; fi
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
    unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
}

# runner_start [--group] [--unmanaged] LOG COMMAND [ARGS...]: COMMAND in the
# background, reading nothing, its output added to LOG; its process id in
# runner_pid. It is stopped at the end, unless --unmanaged (the caller
# stops it: say, a desktop that a restart replaces). With --group it leads
# a process group of its own, which is stopped with it: what it forks goes
# with it.
runner_start() {
    local group='' managed=true
    while :; do
        case $1 in
            --group) group=- ;;
            --unmanaged) managed=false ;;
            *) break ;;
        esac
        shift
    done
    local log=$1
    shift
    # (A background command that is not a group leader: setsid makes the
    # group without a fork, so the process id is the command's.)
    if [ -n "$group" ]; then
        setsid "$@" >>"$log" 2>&1 </dev/null &
    else
        "$@" >>"$log" 2>&1 </dev/null &
    fi
    runner_pid=$!
    runner_logs[$runner_pid]=$log
    if $managed; then runner_at_end runner_stop "$group$runner_pid"; fi
}

# runner_running PID: the process runs (an ended child that is not yet
# reaped does not).
runner_running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# runner_wait WHAT PID COMMAND [ARGS...]: polls COMMAND (it may set
# variables) until it succeeds, while the process PID runs, for
# RUNNER_DEADLINE seconds (a minute: a loaded machine is slow to start a
# desktop). Otherwise says that there is no WHAT, with the end of PID's
# log, and returns 2 if the process has ended, 1 at the deadline.
runner_wait() {
    local what=$1 pid=$2 deadline=$((SECONDS + ${RUNNER_DEADLINE:-60}))
    shift 2
    until "$@"; do
        if ! runner_running "$pid"; then
            echo "$runner_name: no $what: the process $pid ended" >&2
            runner_show_log "$pid"
            return 2
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "$runner_name: no $what within ${RUNNER_DEADLINE:-60} s" >&2
            runner_show_log "$pid"
            return 1
        fi
        sleep 0.05
    done
}

runner_show_log() {
    local log=${runner_logs[$1]:-}
    [ -n "$log" ] || return 0
    echo "$runner_name: the end of $log:" >&2
    tail -n 20 "$log" >&2
}

# runner_stop [-]PID: asks the process (-PID: its process group) to end,
# waits until it has (ten seconds; it need not be a child of this shell),
# then kills what is left.
runner_stop() {
    local target=$1 pid=${1#-}
    if kill -TERM -- "$target" 2>/dev/null; then
        local deadline=$((SECONDS + 10))
        while runner_running "$pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
        if [ "$target" != "$pid" ] || runner_running "$pid"; then
            kill -KILL -- "$target" 2>/dev/null || true
        fi
    fi
    wait "$pid" 2>/dev/null || true
}

# runner_stop_recorded FILE: the process groups whose leaders' ids FILE
# holds, one a line (a desktop that a restart replaces, started with
# runner_start --group --unmanaged), each as runner_stop ends it; FILE goes.
# Nothing when there is no FILE (the desktop is down).
runner_stop_recorded() {
    local pids pid
    pids=$(cat "$1" 2>/dev/null) || return 0
    rm -f "$1"
    for pid in $pids; do runner_stop "-$pid"; done
}

# runner_has_owner session|system NAME: someone owns NAME on the bus (asked
# of the bus itself: asking NAME would make the bus start its service).
runner_has_owner() {
    [ "$(gdbus call "--$1" -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner "$2" 2>/dev/null)" = "(true,)" ]
}

# runner_wm_running: a window manager manages the display (it has set the
# root window's check property, as a compliant one does once it runs).
runner_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# runner_start_part FILE LOG WHAT READY COMMAND [ARGS...]: one part of a
# desktop that a restart replaces: COMMAND leading a process group of its
# own (what it forks goes with it), its process id added to FILE for
# runner_stop_recorded, then polled with runner_wait until READY (one
# word, a command) succeeds.
runner_start_part() {
    local file=$1 log=$2 what=$3 ready=$4
    shift 4
    runner_start --group --unmanaged "$log" "$@"
    echo "$runner_pid" >>"$file"
    runner_wait "$what" "$runner_pid" "$ready"
}

# runner_new_login [COMMAND [ARGS...]]: the desktop stopped and started
# again, as at a log-out and the next log-in: the runner's stop_desktop;
# the services that the session bus started for it, which end with the
# session (a new log-in starts them afresh, and one that outlived the
# desktop would hand the next what it saw while the desktop was down);
# COMMAND, while it is down (say, xrandr putting the screen in the mode a
# new X server starts in); the runner's start.
runner_new_login() {
    stop_desktop
    runner_stop_bus_services
    if [ $# -gt 0 ]; then "$@"; fi
    start
}

# runner_restart_option WORK_VARIABLE [ARGS...]: what the runner does when
# its ARGS start with --restart (runner_new_login with the rest, and the
# script's end), which only a command running inside it (WORK_VARIABLE
# set, to its work folder) may ask for; otherwise nothing.
runner_restart_option() {
    local work_variable=$1
    shift
    [ "${1:-}" = --restart ] || return 0
    [ -n "${!work_variable:-}" ] || { echo "$runner_name: --restart runs inside $runner_name.sh" >&2; exit 2; }
    shift
    runner_new_login "$@"
    exit
}

# runner_in_xserver INNER_VARIABLE [ARGS...]: the script runs again with
# ARGS inside with-xserver.sh (which makes the display and clears the
# caller's session), marked by INNER_VARIABLE; once there, the mark goes
# so that nothing the command starts inherits it.
runner_in_xserver() {
    local inner=$1
    shift
    if [ -z "${!inner:-}" ]; then
        export "$inner=1"
        exec "$runner_scripts/with-xserver.sh" "$0" "$@"
    fi
    unset "$inner"
}

# runner_bus_answers session|system: the bus answers its own calls.
runner_bus_answers() {
    gdbus call "--$1" -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# runner_session_bus: the session's own bus, in its runtime folder, started
# once HOME and XDG_RUNTIME_DIR are the session's: the services that it
# starts (the desktop portal, dconf's writer...) take its environment, and
# so write to the session's folders. They are stopped before it at the end.
runner_session_bus() {
    runner_start "$work/session-bus.log" dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$XDG_RUNTIME_DIR/bus"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    runner_wait "session bus" "$runner_pid" runner_bus_answers session
    runner_at_end runner_stop_bus_services
}

# runner_system_bus: a private bus in place of the system's, for the
# services that a desktop asks there (logind, UPower...): it keeps the
# desktop off the machine's own.
runner_system_bus() {
    runner_start "$work/system-bus.log" dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$work/system_bus"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus"
    runner_wait "private system bus" "$runner_pid" runner_bus_answers system
}

# runner_bus_services: the names on the session bus but the bus's own, one
# a line: the services it started, and anything else that took a name (the
# connections' own names, starting with ":", left out).
runner_bus_services() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.ListNames 2>/dev/null | grep -o "'[^']*'" | tr -d "'" |
        grep -v -e '^:' -e '^org\.freedesktop\.DBus$' || true
}

# runner_bus_service_pid NAME: the process id of the name's owner.
runner_bus_service_pid() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null |
        grep -o '[0-9]\+' | tail -n 1
}

runner_no_bus_services() { [ -z "$(runner_bus_services)" ]; }

# runner_stop_bus_services: what holds a name on the session bus is asked
# to end, as at a log-out, and killed if it has not within ten seconds.
# (Left to notice the bus's end by themselves, they may still be writing
# to the session's folders when those are removed.)
runner_stop_bus_services() {
    local name pid
    for name in $(runner_bus_services); do
        pid=$(runner_bus_service_pid "$name") && [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
    done
    local deadline=$((SECONDS + 10))
    until runner_no_bus_services || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    for name in $(runner_bus_services); do
        pid=$(runner_bus_service_pid "$name") && [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    done
}

# runner_remove_work: $work goes, once what is mounted in it (the desktop
# portal's document store, in the runtime folder once a program has asked
# the portal for something) is unmounted. A process that was ending may
# add a last file meanwhile: the removal is tried again for ten seconds.
runner_remove_work() {
    [ -n "${work:-}" ] && [ -d "$work" ] || return 0
    local target
    # (Mount points, each the second field, with spaces escaped.)
    while read -r _ target _; do
        case $target in "$work"/*) umount -l "$target" 2>/dev/null || true ;; esac
    done </proc/mounts
    local deadline=$((SECONDS + 10))
    until rm -rf "$work" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "$runner_name: $work stays" >&2; return 0; }
        sleep 0.05
    done
}

# runner_desktop_begin PREFIX [ARGS...]: how a desktop runner (whose
# variables start with PREFIX) begins: --restart handled
# (runner_restart_option), the script run again in with-xserver.sh
# (runner_in_xserver, WITH_PREFIX_INNER), then $work and the session's
# folders; PREFIX_WORK is $work, PREFIX_LOG the desktop's log there (made
# empty), both for the command.
runner_desktop_begin() {
    local prefix=$1
    shift
    runner_restart_option "${prefix}_WORK" "$@"
    runner_in_xserver "WITH_${prefix}_INNER" "$@"
    runner_begin
    runner_session_folders
    export "${prefix}_WORK=$work" "${prefix}_LOG=$work/${prefix,,}.log"
    : >"$work/${prefix,,}.log"
}

# runner_desktop_session DESKTOP [NAME=VALUE...]: the session of an X
# desktop whose parts the runner starts: a private system bus (for what the
# desktop asks there: UPower, logind), the session bus, then
# runner_desktop_environment.
runner_desktop_session() {
    runner_system_bus
    runner_session_bus
    runner_desktop_environment "$@"
}

# runner_desktop_environment DESKTOP [NAME=VALUE...]: XDG_CURRENT_DESKTOP=
# DESKTOP, XDG_SESSION_TYPE=x11 and each NAME=VALUE (what that desktop's
# session sets) exported; the services that the session bus starts get
# them and the session's display and home, as in that desktop's session;
# the runner's stop_desktop runs at the end.
runner_desktop_environment() {
    local desktop=$1 names=() assignment
    shift
    export XDG_CURRENT_DESKTOP="$desktop" XDG_SESSION_TYPE=x11
    for assignment in "$@"; do
        export "${assignment?}"
        names+=("${assignment%%=*}")
    done
    dbus-update-activation-environment DISPLAY HOME XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
        XDG_RUNTIME_DIR DBUS_SYSTEM_BUS_ADDRESS "${names[@]}"
    runner_at_end stop_desktop
}
