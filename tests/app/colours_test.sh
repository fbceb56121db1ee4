#!/usr/bin/env bash
# The desktop's colour scheme, as a user sets it: GTK_THEME, the theme that
# an XSETTINGS manager (xsettingsd) announces, and the desktop portal's
# appearance settings (xdg-desktop-portal with its GTK backend, whose
# settings GSettings keeps), read when the program starts and followed
# while it runs. Each look is checked on the window's pixels and saved as
# a screenshot.
#   scripts/with-xserver.sh --wm dbus-run-session -- tests/app/colours_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -uo pipefail

program_built=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_setup "$program_built"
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

# The window's background, right of the buttons: "R,G,B".
background() {
    import -window "$main" -crop 1x1+238+100 \
        -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:- 2>/dev/null
}
# Within 2 of R,G,B in each: FLTK keeps 254 of 255 for white.
background_is() {
    awk -v a="$(background)" -v b="$1" 'BEGIN { n = split(a, x, ","); split(b, y, ",")
        if (n != 3) exit 1
        for (i = 1; i <= 3; i++) if (x[i] - y[i] > 2 || y[i] - x[i] > 2) exit 1 }'
}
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
