#!/usr/bin/env bash
# The desktop's colour scheme, as a user sets it: GTK_THEME, the theme that
# an XSETTINGS manager (xsettingsd) announces, and the desktop portal's
# appearance settings (xdg-desktop-portal with its GTK backend, whose
# settings GSettings keeps), read when the program starts and followed
# while it runs. Each look is checked on the window's pixels and saved as
# a screenshot.
#   scripts/with-xserver.sh --wm dbus-run-session -- tests/app/colours_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_arguments "$@"
window_class=$title
session_bus=${DBUS_SESSION_BUS_ADDRESS:-}
mkdir -p "$work/cwd" "$work/config"
helpers=()
stop_helpers() {
    local p
    for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap stop_helpers EXIT

# No portal unless a case gives the program the session bus.
BUS_FOR_RUN=unix:path=$work/no-bus
launch() {
    (cd "$1" && exec env HOME="$work" DBUS_SESSION_BUS_ADDRESS="$BUS_FOR_RUN" ${ENV_FOR_RUN:-} "$program") &
}

# A pixel of a window: "R,G,B".
pixel() {
    import -window "$1" -crop "1x1+$2+$3" \
        -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:- 2>/dev/null
}
# Within 2 of R,G,B in each: FLTK keeps 254 of 255 for white.
near() {
    awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, ","); split(b, y, ",")
        if (n != 3) exit 1
        for (i = 1; i <= 3; i++) if (x[i] - y[i] > 2 || y[i] - x[i] > 2) exit 1 }'
}
pixel_is() { near "$(pixel "$1" "$2" "$3")" "$4"; }
# The window's background, right of the buttons.
background() { pixel "$main" 238 100; }
background_is() { pixel_is "$main" 238 100 "$1"; }
light=$(
    start "$work/cwd"
    background
    close_main >/dev/null
)
echo "   (light background: $light)"
dark=53,53,53
high_contrast=255,255,255
# shellcheck disable=SC2034  # read through ${!look}, as the others
high_contrast_dark=0,0,0

echo "== GTK_THEME"
for theme in Adwaita:dark:dark HighContrast:high_contrast HighContrastInverse:high_contrast_dark Adwaita:light; do
    name=${theme%:*}
    look=${theme##*:}
    ENV_FOR_RUN="GTK_THEME=$name" start "$work/cwd"
    check "GTK_THEME=$name: $look from the first paint" eventually background_is "${!look}"
    settled_picture "$shots/colours-gtk-theme-$name.png" -frame -window "$main"
    close_main >/dev/null
done

echo "== XSETTINGS"
echo 'Net/ThemeName "Adwaita-dark"' >"$work/xsettingsd.conf"
xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
xsettingsd=$!
helpers+=("$xsettingsd")
check "xsettingsd runs" eventually grep -q "Took ownership of selection _XSETTINGS_S0" "$work/xsettingsd.log"
start "$work/cwd"
check "Adwaita-dark: dark" eventually background_is "$dark"
settled_picture "$shots/colours-xsettings-dark.png" -frame -window "$main"
echo 'Net/ThemeName "HighContrast"' >"$work/xsettingsd.conf"
kill -HUP "$xsettingsd"  # it reloads its file and announces the change
check "changed to HighContrast while it runs: repainted" eventually background_is "$high_contrast"
settled_picture "$shots/colours-xsettings-high-contrast.png" -frame -window "$main"
echo 'Net/ThemeName "Adwaita"' >"$work/xsettingsd.conf"
kill -HUP "$xsettingsd"
check "back to Adwaita: light again" eventually background_is "$light"
close_main >/dev/null
kill "$xsettingsd"

echo "== every window and chooser, dark and high contrast inverse"
# FLTK's own chooser in one home, GTK 2's (FLTK's native chooser, where
# FLTK's options allow it: their default) in another; no portal (no bus).
fltk_own_chooser_home "$work/fltk-home"
mkdir -p "$work/gtk-home"
# The contrast ratio of two colours (WCAG's), times 100.
contrast() {
    awk -v a="$1" -v b="$2" 'function lum(c,   v, i, s, t) { split(c, v, ","); t = 0
            for (i = 1; i <= 3; i++) { s = v[i] / 255
                s = s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ^ 2.4
                t += (i == 1 ? 0.2126 : i == 2 ? 0.7152 : 0.0722) * s }
            return t }
        BEGIN { l1 = lum(a); l2 = lum(b); if (l1 < l2) { t = l1; l1 = l2; l2 = t }
            printf "%d\n", 100 * (l1 + 0.05) / (l2 + 0.05) }'
}
the_other() { others | head -n 1; }
# measured NAME ROW_NAME WINDOW [END]: the window (NAME in the checks) is
# in the case's look; its colour goes to the case's row as ROW_NAME's
# (then END, ";" unless given).
measured() {
    check "$setting: $1 $expected" eventually pixel_is "$3" 3 3 "$expected"
    row+=" $2 $(pixel "$3" 3 3)${4-;}"
}
# pictured WINDOW SHOT: the window's settled picture, the case's SHOT.
pictured() { settled_picture "$shots/colours-$look-${setting%%=*}-$2.png" -frame -window "$1"; }
# closed_by KEY WINDOW: KEY typed in the window closes it.
closed_by() {
    focus_other "$2"
    xdotool key "$1"
    check "$setting: it closes" eventually no_other
}
table=()
for case in GTK_THEME=Adwaita:dark:dark GTK_THEME=HighContrastInverse:high_contrast_dark \
    XSETTINGS=HighContrastInverse:high_contrast_dark; do
    setting=${case%:*}
    look=${case##*:}
    expected=${!look}
    env_for_run=
    if [[ "$setting" == XSETTINGS=* ]]; then
        echo "Net/ThemeName \"${setting#XSETTINGS=}\"" >"$work/xsettingsd.conf"
        xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
        xsettingsd=$!
        helpers+=("$xsettingsd")
        check "xsettingsd runs" eventually grep -q "Took ownership of selection _XSETTINGS_S0" "$work/xsettingsd.log"
    else
        env_for_run=$setting
    fi
    row="$setting:"
    ENV_FOR_RUN="$env_for_run HOME=$work/fltk-home" start "$work/cwd"
    check "$setting: the main window $expected" eventually background_is "$expected"
    row+=" main $(background);"
    focus_main
    xdotool key Up space  # the last button: no CUR.INI here, the message window
    if check "$setting: the message window opens" eventually one_other; then
        box=$(the_other)
        measured "the message window" message "$box"
        pictured "$box" message
        closed_by Return "$box"
    fi
    focus_main
    xdotool key Down space  # from the last button to the first: the save dialog
    if check "$setting: FLTK's chooser opens" eventually one_other; then
        chooser=$(the_other)
        measured "FLTK's chooser" "FLTK's chooser" "$chooser"
        # The "Preview" check box at 96 dpi: its outline, and its inside.
        outline=$(contrast "$(pixel "$chooser" 12 284)" "$(pixel "$chooser" 15 284)")
        check "$setting: its check box's outline at 3:1 or more against its inside ($((outline / 100)).$((outline % 100)):1)" \
            [ "$outline" -ge 300 ]
        row+=" check box outline $((outline / 100)).$((outline % 100)):1;"
        pictured "$chooser" fltk-chooser
        focus_other "$chooser"
        xdotool key --delay 100 ctrl+a
        xdotool type --delay 15 "$work/no-such-folder/mode.ini"
        xdotool key Return
        check "$setting: the error box opens" eventually bash -c "[ \"\$(xdotool search --onlyvisible --class '$window_class' | grep -vx '$main' | wc -l)\" -eq 1 ] && ! xdotool search --onlyvisible --name '^Save As$' | grep -q ."
        box=$(the_other)
        measured "the error box" "error box" "$box"
        pictured "$box" error
        closed_by Return "$box"
    fi
    close_main >/dev/null
    ENV_FOR_RUN="$env_for_run HOME=$work/gtk-home" start "$work/cwd"
    focus_main
    xdotool key space  # the first button: the save dialog, GTK 2's
    if check "$setting: GTK 2's chooser opens" eventually one_other; then
        chooser=$(the_other)
        measured "GTK 2's chooser" "GTK 2's chooser" "$chooser" ''
        pictured "$chooser" gtk-chooser
        closed_by Escape "$chooser"
    fi
    close_main >/dev/null
    [ -n "${xsettingsd:-}" ] && kill "$xsettingsd" 2>/dev/null
    xsettingsd=
    table+=("$row")
done
echo "   colours measured:"
printf '   %s\n' "${table[@]}"

echo "== the desktop portal"
if [ -n "$session_bus" ] && [ -x /usr/libexec/xdg-desktop-portal ] && [ -x /usr/libexec/xdg-desktop-portal-gtk ]; then
    # GSettings in a file of this test's own, which the portal watches.
    export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$work/config
    owns() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true; }
    NO_AT_BRIDGE=1 XDG_CURRENT_DESKTOP=GNOME /usr/libexec/xdg-desktop-portal-gtk >"$work/portal-gtk.log" 2>&1 &
    helpers+=($!)
    eventually owns org.freedesktop.impl.portal.desktop.gtk
    XDG_CURRENT_DESKTOP=GNOME /usr/libexec/xdg-desktop-portal >"$work/portal.log" 2>&1 &
    helpers+=($!)
    check "the portal is up" eventually owns org.freedesktop.portal.Desktop
    gsettings set org.gnome.desktop.interface color-scheme prefer-dark
    BUS_FOR_RUN=$session_bus
    start "$work/cwd"
    check "prefer-dark: dark, once the window shows" eventually background_is "$dark"
    settled_picture "$shots/colours-portal-dark.png" -frame -window "$main"
    gsettings set org.gnome.desktop.interface color-scheme default
    check "changed to no preference while it runs: light again" eventually background_is "$light"
    gsettings set org.gnome.desktop.interface color-scheme prefer-dark
    check "and dark again" eventually background_is "$dark"
    close_main >/dev/null
    # The portal's word wins over GTK_THEME's.
    gsettings set org.gnome.desktop.interface color-scheme prefer-light
    ENV_FOR_RUN="GTK_THEME=Adwaita:dark" start "$work/cwd"
    check "prefer-light over GTK_THEME=Adwaita:dark: light" eventually background_is "$light"
    close_main >/dev/null
else
    echo "skipped: no session bus or no xdg-desktop-portal(-gtk) here"
fi

echo "screenshots: $shots"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
