#!/usr/bin/env bash
# The program end to end in LXQt as its users run it: a mode saved
# beforehand in lxqt-config-monitor's file as the tool saves it (with its
# autostart entry) and applied by `lxqt-config-monitor -l` at a log-in,
# "Use Default CUR.INI" driven with xdotool under Openbox, the mode checked
# with xrandr, what the file then holds, and what the next log-in comes
# back in.
#   scripts/with-lxqt.sh tests/app/lxqt_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# shellcheck source-path=SCRIPTDIR source=desktop_e2e_lib.sh
source "$root/tests/app/desktop_e2e_lib.sh" "$@"

# mode_id SIZE HZ: RandR's id (in decimal, as the tool saves it) of the
# output's mode of SIZE whose rate xrandr shows as HZ.
mode_id() {
    local hex
    hex=$(xrandr --verbose | awk -v size="$1" -v hz="$2Hz" '
        $1 ~ "^" size "(_|$)" && $2 ~ /^\(0x/ { id = substr($2, 4, length($2) - 4) }
        $1 == "v:" && $NF == hz && id != "" { print id; exit }')
    [ -n "$hex" ] && echo $((16#$hex))
}
# entry KEY: DUMMY0's (the first entry's) value of KEY in the current
# configuration.
entry() { sed -n "/^\[currentConfig\]/,/^\[/ s/^settings\\\\1\\\\$1=//p" "$LXQT_MONITOR_CONF"; }
stored() {  # stored WIDTH HEIGHT
    [ "$(entry currentModeWidth)" = "$1" ] && [ "$(entry currentModeHeight)" = "$2" ]
}
# The file but for the lines of the connected output's mode.
others() { grep -v '^settings\\1\\currentMode' "$LXQT_MONITOR_CONF"; }
# What the last log-in's `lxqt-config-monitor -l` said: the saved settings
# applied, without falling back to others.
applied_cleanly() {
    local said
    said=$(sed -n '/with-lxqt: autostart lxqt-config-monitor -l/h; /with-lxqt: autostart lxqt-config-monitor -l/!H; ${x;p}' "$LXQT_LOG")
    grep -q 'Settings applied' <<<"$said" && ! grep -q -e 'can not be applied' -e failed <<<"$said"
}

mkdir -p "$work/lxqt"
printf '[Screen]\r\nWidth=800\r\nHeight=600\r\n' >"$work/lxqt/CUR.INI"

echo "== 1280x1024 at 85 Hz saved as lxqt-config-monitor saves it"
id85=$(mode_id 1280x1024 85.02)
check "the server offers 1280x1024 at 85 Hz (mode $id85)" test -n "$id85"
# The tool's file names every output, the connected one first; its
# [SavedConfigs] and a section of another program's stay as they are.
{
    printf '[General]\n__userfile__=true\n\n[SavedConfigs]\n'
    printf 'SavedSettings\\1\\date=2026-12-16T03:29:24\nSavedSettings\\1\\name=Earlier\n'
    printf 'SavedSettings\\1\\settings\\1\\currentModeWidth=1024\nSavedSettings\\size=1\n\n'
    printf '[currentConfig]\n'
    xrandr --current | awk -v id="$id85" '
        / connected/ || / disconnected/ { n++; name[n] = $1; on[n] = ($2 == "connected") }
        END {
            for (i = 1; i <= n; i++) key[i] = "settings\\" i "\\"
            # (Qt orders the keys by their bytes: 1, 10, 11, ..., 2.)
            for (i = 1; i <= n; i++) order[i] = i ""
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
                if (order[j] "/" < order[i] "/") { t = order[i]; order[i] = order[j]; order[j] = t }
            for (k = 1; k <= n; k++) {
                i = order[k] + 0; p = key[i]
                if (on[i]) {
                    print p "connected=true"; print p "currentMode=" id
                    print p "currentModeHeight=1024"
                    print p "currentModeRate=@Variant(\\0\\0\\0\\x87\\x42\\xaa\\fW)"
                    print p "currentModeWidth=1280"; print p "enabled=true"; print p "hash="
                    print p "name=" name[i]; print p "primary=true"; print p "rotation=1"
                    print p "xPos=0"; print p "yPos=0"
                } else { print p "connected=false"; print p "hash="; print p "name=" name[i] }
            }
            print "settings\\size=" n
        }'
    printf '\n[ZOther]\nkept=as it was\n'
} >"$work/lxqt-config-monitor.conf"
mkdir -p "$(dirname "$LXQT_MONITOR_CONF")" "$HOME/.config/autostart"
cp "$work/lxqt-config-monitor.conf" "$LXQT_MONITOR_CONF"
autostart_entry="$HOME/.config/autostart/lxqt-config-monitor-autostart.desktop"
printf '[Desktop Entry]\nComment=Autostart monitor settings for LXQt-config-monitor\nExec=lxqt-config-monitor -l\nName=lxqt-config-monitor-autostart\nOnlyShowIn=LXQt\nType=Application\nVersion=1.0\n' \
    >"$autostart_entry"
cp "$autostart_entry" "$work/autostart.desktop"
check "a log-in applies it" "$root/scripts/with-lxqt.sh" --restart
check "the screen is in 1280x1024 at 85 Hz" eventually mode_is 1280x1024@85.02
check "lxqt-config-monitor -l applied the saved settings" applied_cleanly
before=$(others)

window_in LXQt lxqt

use_default_800x600
check "the tool's file holds 800x600" eventually stored 800 600
check "every other line of it stays as it was" test "$(others)" = "$before"
check "the autostart entry stays as it was" cmp -s "$autostart_entry" "$work/autostart.desktop"
check "without a message: the program ends on a close request" close_requested
loaded=$(rated_mode)

next_login "$root/scripts/with-lxqt.sh"
check "lxqt-config-monitor -l applied the file without complaint" applied_cleanly

echo "== without lxqt-config-monitor to run (LXQt's part absent): RandR alone, nothing stored"
cp "$LXQT_MONITOR_CONF" "$work/kept.conf"
load_alone "$work/alone" PATH=/nonexistent
check "the tool's file is as it was" cmp -s "$LXQT_MONITOR_CONF" "$work/kept.conf"

finish
status=$?
[ "$status" -eq 0 ] || tail -n 40 "$LXQT_LOG"
exit "$status"
