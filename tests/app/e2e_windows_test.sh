#!/usr/bin/env bash
# The Windows program end to end: the x86-64 build under Wine, on an X
# server whose modes switch, under a window manager, driven with keys typed
# by xdotool and checked with xrandr.
#   scripts/with-xserver.sh --wm tests/app/e2e_windows_test.sh PROGRAM.exe [SCREENSHOT_FOLDER]
# Wine's prefix comes from scripts/wine-env.sh; its server runs for this X session.
# shellcheck disable=SC2154  # $wine is set in wine-env.sh, $main in e2e_lib.sh
set -uo pipefail

program_built=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/scripts/wine-env.sh"
title=$(basename "$program_built")
title=${title%%.*}

work=$(mktemp -d)
trap 'wine_stop; rm -rf "$work"' EXIT
wine_start
cp "$program_built" "$work/"
program="$work/$(basename "$program_built")"

# A path as the Windows program sees it: drive Z: is the root folder.
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# The environment the program starts with: the locale sets Wine's code
# page, 1252 unless a test says otherwise, and UTF-8 for the host's file
# names (the test's locales are made in the build tree, beside the program).
locales=$(cd "$(dirname "$program_built")" && pwd)/locales
program_env=(LOCPATH="$locales" LC_ALL=en_US.UTF-8)
launch() { (cd "$1" && exec env "${program_env[@]}" "$wine" "$program") & }
window_class=$(basename "$program_built")  # Wine names every window's class after the program
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_keyboard_scenario.sh"

# Types a path into the file dialog's name field, key by key, and confirms
# it. The dialog reads its keys in order, so Return comes after the path.
fill_dialog() {
    eventually one_other || return 1
    focus_other "$(others)" || return 1
    xdotool key ctrl+a
    xdotool type --delay 30 "$(winpath "$1")"
    xdotool key Return
}
answer_dialog() { fill_dialog "$1" && eventually no_other; }
mode_is() { [ "$(mode)" = "$1" ]; }
window_size_is() { [ "$(size_of "$main")" = "$1" ]; }
size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
# The system's file dialogs are windows of the program's own.
one_dialog() { one_other; }

# Every entry under a folder, hidden ones and those in its folders
# included, one a line, in lower case (Windows names are the same in any
# letter case), sorted.
entries() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | tr A-Z a-z | LC_ALL=C sort); }
# holds FOLDER ENTRIES: the folder holds these entries (as `entries` lists
# them) and nothing else. What it holds otherwise is shown: a copy that a
# save left (.~displaymode-unfinished-save. and 16 hexadecimal digits) or
# any other file.
holds() {
    local found
    found=$(entries "$1")
    [ "$found" = "$2" ] && return
    echo "   $1 holds, beside what it should:"
    comm -23 <(echo "$found") <(echo "$2") | sed 's/^/     + /'
    comm -13 <(echo "$found") <(echo "$2") | sed 's/^/     - /'
    return 1
}
# holds_only FOLDER NAME...: the folder holds these names and nothing else.
holds_only() {
    local folder=$1
    shift
    holds "$folder" "$(printf '%s\n' "$@" | tr A-Z a-z | LC_ALL=C sort)"
}
# The copies that saves wrote beside their files: none is left anywhere.
no_copies_left() {
    local copies
    copies=$(find "$1" -name '.~displaymode-unfinished-save.*')
    [ -z "$copies" ] && return
    echo "   copies left:"
    sed 's/^/     /' <<<"$copies"
    return 1
}
# A window's middle is within a few pixels of the screen's (one monitor).
centred() {
    local screen
    screen=$(screen_mode)
    xwininfo -id "$1" | awk -v sw="${screen%x*}" -v sh="${screen#*x}" '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { dx = x + w / 2 - sw / 2; dy = y + h / 2 - sh / 2
              exit !(dx * dx <= 400 && dy * dy <= 400) }'
}
# The one other window is captioned with the program's title: an error box.
error_box_shown() {
    [ "$(others | xargs -r -n1 xdotool getwindowname)" = "$title" ]
}
# A saved file holds the screen's size (at whichever rate Wine picked).
holds_screen_mode() {
    local size
    size=$(screen_mode)
    [ "$(head -n 3 "$1" 2>/dev/null | tr -d '\r' | xargs)" = "[Screen] Width=${size%x*} Height=${size#*x}" ]
}
# The active mode has this size, at whichever of its rates Wine picked.
size_is() { [[ "$(mode)" == "$1" || "$(mode)" == "$1"_* ]]; }

xrandr --output DUMMY0 --mode 1024x768_60
# The letters of the names typed below, on keys of their own before Wine
# starts: Wine reads the keyboard's map once, so the keys that xdotool
# would map while typing reach it as nothing.
letters=(amacron odiaeresis ssharp U8868 U30BD)
read -ra spare_keys < <(xmodmap -pke | awk '$1 == "keycode" && NF == 3 { print $2 }' |
    tail -n "${#letters[@]}" | xargs)
for i in "${!letters[@]}"; do xmodmap -e "keycode ${spare_keys[$i]} = ${letters[$i]}"; done
mkdir -p "$work/cwd" "$work/modes"

echo "== the window"
check "program starts under Wine and maps Form1" start "$work/cwd"
check "client area is 242 x 190" eventually window_size_is 242x190
shot main-window
check "the window shows the program's icon (MAINICON, 32 x 32)" \
    bash -c "xprop -id $main _NET_WM_ICON | grep -q 'Icon (32 x 32)'"

# What the keyboard scenario leaves to this platform: the message window is
# seen in its screenshot only; the open dialog is the system's.
check_message_window() { :; }
check_open_dialog() {
    check "in the system's open dialog" eventually name_is "$(others)" Open
    shot open-dialog
}
keyboard_and_message_window

echo "== save"
click_button 1
check "save dialog answered with a typed path" answer_dialog "$work/saved.ini"
check "the file holds the server's mode, CR LF" eventually file_is "$work/saved.ini" \
    '[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r'
click_button 1
check "a name typed without extension" answer_dialog "$work/modes/typed"
# The system's dialog completes the name with the type's extension.
check "gets .INI, in the letter case the system chose" eventually bash -c "ls '$work/modes' | grep -qix typed.ini"
check "and nothing else is left in the folder, hidden files included" holds_only "$work/modes" typed.ini

echo "== load"
printf '[Screen]\r\nWidth=1280\r\nHeight=1024\r\n' >"$work/big.ini"
click_button 2
check "open dialog answered" answer_dialog "$work/big.ini"
check "the server switched to 1280x1024" eventually size_is 1280x1024
check "and its screen with it" [ "$(screen_mode)" = 1280x1024 ]

echo "== a read-only file"
printf '[Screen]\r\nWidth=640\r\n' >"$work/ro.ini"
chmod 444 "$work/ro.ini"  # Wine shows it with the read-only mark
before=$(entries "$work")
click_button 1
fill_dialog "$work/ro.ini"
check "an error box follows the dialog" eventually error_box_shown
shot error-box
check "centred on the monitor" eventually centred "$(others)"
check "the file is as it was" file_is "$work/ro.ini" '[Screen]\r\nWidth=640\r'
check "and nothing is left beside it, hidden files included" holds "$work" "$before"
xdotool key Return
check "OK closes the error box" eventually no_other
check "the program runs on" alive

echo "== names outside the code page (1252)"
mkdir -p "$work/names"
printf '[Screen]\r\nWidth=1\r\n' >"$work/names/a.ini"
click_button 1
fill_dialog "$work/names/ā.ini"
check "ā.ini is refused with an error box" eventually error_box_shown
shot error-box-name-outside-code-page
xdotool key Return
check "OK closes it" eventually no_other
check "a.ini beside it is untouched" file_is "$work/names/a.ini" '[Screen]\r\nWidth=1\r'
check "and nothing else is made, hidden files included" holds_only "$work/names" a.ini
click_button 1
check "Größe.ini, which the code page holds" answer_dialog "$work/names/Größe.ini"
check "is saved under that name" eventually holds_screen_mode "$work/names/Größe.ini"

echo "== a long name typed into the dialog"
longest="$(printf '%0*d' $((259 - ${#work} - 3 - 4)) 0 | tr 0 x).ini"  # Z:, a backslash, .ini
click_button 1
check "a path of 259 characters" answer_dialog "$work/$longest"
check "is saved" eventually holds_screen_mode "$work/$longest"
click_button 1
check "one of 260 reads as a cancel" answer_dialog "$work/x$longest"
check "and the program runs on" alive
check "no file is made" [ ! -e "$work/x$longest" ]
check "and no save so far left a copy of its file anywhere" no_copies_left "$work"

echo "== closing"
check "closing the window ends the program with exit code 0" close_main

echo "== double-byte names (932)"
program_env=(LOCPATH="$locales" LC_ALL=ja_JP.UTF-8)
rm -f "$work/names/"*
mkdir -p "$work/names/ソ"
check "program starts with code page 932" start "$work/cwd"
click_button 1
check "表.ini saved in the folder ソ" answer_dialog "$work/names/ソ/表.ini"
check "where the user chose" eventually holds_screen_mode "$work/names/ソ/表.ini"
check "and nothing else is made, hidden files included" holds_only "$work/names" ソ ソ/表.ini
click_button 1
fill_dialog "$work/names/ā.ini"
check "ā.ini, outside 932 too, is refused" eventually error_box_shown
xdotool key Return
check "and nothing is made, hidden files included" holds_only "$work/names" ソ ソ/表.ini
check "closes" close_main
program_env=(LOCPATH="$locales" LC_ALL=en_US.UTF-8)

echo "== the same program under another name"
program="$work/Mode.Tool.EXE"
window_class=Mode.Tool.EXE
cp "$work/$(basename "$program_built")" "$program"
check "starts" start "$work/cwd"
click_button 3
check "the message window's caption follows the name" \
    eventually bash -c '[ "$(xdotool search --onlyvisible --class "$0" | grep -vx "$1" | xargs -r -n1 xdotool getwindowname)" = Mode ]' "$window_class" "$main"
check "the title bar still reads Form1" [ "$(name_of "$main")" = Form1 ]
xdotool key Return
check "and closes" close_main
program="$work/$(basename "$program_built")"
window_class=$(basename "$program_built")

echo "== CUR.INI present"
printf '[Screen]\r\nWidth=800\r\nHeight=600\r\n' >"$work/modes/CUR.INI"
check "program starts in a folder with CUR.INI" start "$work/modes"
click_button 3
check "Use Default CUR.INI applies it" eventually size_is 800x600
# A message window would keep the program from ending.
check "without a message: the program then closes" close_main

echo "== scaled to the screen"
desktop='HKCU\Control Panel\Desktop'
for dpi_size in 144:363x285 192:484x380; do
    dpi=${dpi_size%:*}
    "$wine" reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    check "at $dpi dots per inch the program starts" start "$work/cwd"
    check "with its client area scaled to ${dpi_size#*:}" eventually window_size_is "${dpi_size#*:}"
    shot "main-window-${dpi}dpi"
    check "and closes" close_main
done
"$wine" reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1

echo "== a monitor of another resolution"
# Wine shows all monitors at one resolution: the window's own test sends
# it the message that Windows sends when it moves to another monitor.
check "the window scales anew, font and buttons with it" \
    "$wine" "$(dirname "$program_built")/tests/win32_window_tests.exe" --gtest_brief=1

echo "== start-up failure"
nodisplay_out=$(cd "$work" && env -u DISPLAY "$wine" "$program" 2>&1)
nodisplay_rc=$?
check "without a display the program ends with exit code 1" [ "$nodisplay_rc" -eq 1 ]
check "and says why as an Application Error" grep -q '^Application Error: ' <<<"$nodisplay_out"

echo "== what the saves left"
check "no save left a copy of its file anywhere" no_copies_left "$work"

finish
