#!/usr/bin/env bash
# The program end to end in Xfce as its users run it: a mode stored
# beforehand with xfconf-query (the desktop's own store, which xfsettingsd
# applies), "Use Default CUR.INI" driven with xdotool under xfwm4, the mode
# checked with xrandr, what xfconf then holds, and what the next log-in
# (xfsettingsd and xfconfd started afresh) comes back in.
#   scripts/with-xfce.sh tests/app/xfce_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# shellcheck source-path=SCRIPTDIR source=desktop_e2e_lib.sh
source "$root/tests/app/desktop_e2e_lib.sh" "$@"

# mode_rate SIZE HZ: the exact refresh rate of the output's mode of SIZE
# ("1280x1024") nearest HZ, as Xfce's settings store it (the dot clock
# over the whole lines and frames).
mode_rate() {
    xrandr --verbose | awk -v size="$1" -v near="$2" '
        $1 ~ "^" size "(_|$)" && $2 ~ /^\(0x/ { clock = $3 + 0; want = 1; next }
        want && $1 == "h:" { for (i = 1; i < NF; i++) if ($i == "total") h = $(i + 1) }
        want && $1 == "v:" { for (i = 1; i < NF; i++) if ($i == "total") v = $(i + 1)
            rate = clock * 1e6 / (h * v); want = 0
            if (best == "" || (rate - near) ^ 2 < (best - near) ^ 2) best = rate }
        END { if (best != "") printf "%.6f\n", best }'
}
q() { xfconf-query -c displays "$@"; }
# stored SIZE: the Default scheme holds SIZE for the output, at the rate
# of the mode in force (to the tenth of a hertz that xfsettingsd matches).
stored() {
    local rate in_force
    [ "$(q -p "/Default/$output/Resolution" 2>/dev/null)" = "$1" ] || return 1
    rate=$(q -p "/Default/$output/RefreshRate" 2>/dev/null) || return 1
    in_force=$(rated_mode)
    awk -v a="$rate" -v b="${in_force#*@}" 'BEGIN { exit !((a - b) ^ 2 < 0.01) }'
}
# The channel as xfconf-query lists it, but for the keys the load changes.
others() { q -l -v | grep -v -e "^/Default/$output/\(Resolution\|RefreshRate\) "; }
# xfconf-query lists the channel, with no error and nothing said of it.
reads_cleanly() {
    local said
    said=$(q -l -v 2>&1 >/dev/null) && [ -z "$said" ]
}

mkdir -p "$work/xfce"
printf '[Screen]\r\nWidth=800\r\nHeight=600\r\n' >"$work/xfce/CUR.INI"

echo "== 1280x1024 at 85 Hz stored with xfconf-query, as Xfce's display settings store it"
rate85=$(mode_rate 1280x1024 85)
check "the server offers 1280x1024 at 85 Hz ($rate85)" test -n "$rate85"
q -n -p "/Default/$output" -t string -s "Dummy monitor"
q -n -p "/Default/$output/Active" -t bool -s true
q -n -p "/Default/$output/Primary" -t bool -s true
q -n -p "/Default/$output/EDID" -t string -s ""
q -n -p "/Default/$output/Resolution" -t string -s 1280x1024
q -n -p "/Default/$output/RefreshRate" -t double -s "$rate85"
q -n -p "/Default/$output/Rotation" -t int -s 0
q -n -p "/Default/$output/Reflection" -t string -s 0
q -n -p "/Default/$output/Scale/X" -t double -s 1.0
q -n -p "/Default/$output/Scale/Y" -t double -s 1.0
q -n -p "/Default/$output/Position/X" -t int -s 0
q -n -p "/Default/$output/Position/Y" -t int -s 0
# Another profile, and a setting of the tool's own: both stay as they are.
q -n -p /Home -t string -s "At home"
q -n -p "/Home/$output" -t string -s "Dummy monitor"
q -n -p "/Home/$output/Active" -t bool -s true
q -n -p "/Home/$output/Resolution" -t string -s 1024x768
q -n -p "/Home/$output/RefreshRate" -t double -s "$(mode_rate 1024x768 75)"
q -n -p /IdentityPopups -t bool -s true
q -n -p /Schemes/Apply -t string -s Default
q -r -p /Schemes/Apply
check "xfsettingsd applies it" eventually mode_is 1280x1024@85.02
before=$(others)

window_in Xfce xfce

use_default_800x600
check "the Default scheme stores 800x600 at the rate in force" eventually stored 800x600
check "every other key and profile stays as it was" test "$(others)" = "$before"
check "without a message: the program ends on a close request" close_requested
loaded=$(rated_mode)

next_login "$root/scripts/with-xfce.sh"
check "xfconfd wrote the channel with it as it ended" grep -q '"Resolution" type="string" value="800x600"' "$XFCONF_DISPLAYS"
check "xfconf-query reads the store without complaint" reads_cleanly
check "the Default scheme is the active profile" test "$(q -p /ActiveProfile)" = Default
check "the other profile and keys are as they were" test "$(others | grep -v '^/ActiveProfile ')" = "$(grep -v '^/ActiveProfile ' <<<"$before")"

echo "== without xfsettingsd (Xfce's part absent): RandR alone, nothing stored"
settings_daemon=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetConnectionUnixProcessID org.xfce.SettingsDaemon | grep -o '[0-9]\+' | tail -n 1)
kill "$settings_daemon"
gone() { ! kill -0 "$settings_daemon" 2>/dev/null; }
check "xfsettingsd ends" eventually gone
kept=$(q -l -v)
load_alone "$work/alone"
check "xfconf holds what it held" test "$(q -l -v)" = "$kept"

finish
status=$?
[ "$status" -eq 0 ] || tail -n 40 "$XFCE_LOG"
exit "$status"
