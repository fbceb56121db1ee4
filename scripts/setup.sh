#!/usr/bin/env bash
# Installs the Debian packages of the groups named (default: all of them).
#   scripts/setup.sh [GROUP...]     e.g. scripts/setup.sh build
# Idempotent: installs only what is missing, and updates the package lists
# only then. Runs as root; uses sudo when run as another user. Says one
# line per group; the package manager's own output goes to a log, whose end
# is shown when it fails. SETUP_LIST=1 lists the groups' packages instead.
# Add a package to the group that needs it, one a line.
# (The groups' lists are read by their names, through declare -n.)
# shellcheck disable=SC2034
set -euo pipefail

# Building and running the program.
build=(
    cmake
    make
    g++
    pkgconf
    libfltk1.3-dev
    libpng-dev
    libsystemd-dev
    libxrandr-dev
    libwayland-dev
    libwayland-bin
    wayland-protocols
    plasma-wayland-protocols
    fonts-dejavu-core
    x11-utils
    libatk1.0-dev
    libatk-bridge2.0-dev
)

# A virtual X server whose modes switch, with a window manager, and what it
# takes to look at a window there and to ask for it to close: running
# without a display, and the tests.
virtual_display=(
    xserver-xorg-core
    xserver-xorg-video-dummy
    x11-xserver-utils
    openbox
    xdotool
    wmctrl
    imagemagick
)

# Testing, fuzzing, benchmarks, the format check and the shell scripts'
# check; dconf's writer, which a test of the runners starts on their bus;
# the Orca screen reader, whose speech the tests take from its debug log
# (no speech server or sound device needed); GTK 2, whose chooser FLTK's
# native chooser shows (the colours and screen-reader tests open it).
test=(
    clang
    libclang-rt-14-dev
    clang-format
    libgtest-dev
    libbenchmark-dev
    dbus-daemon
    xdg-desktop-portal
    xdg-desktop-portal-gtk
    util-linux
    strace
    at-spi2-core
    python3-pyatspi
    orca
    e2fsprogs
    dosfstools
    exfatprogs
    exfat-fuse
    xfsprogs
    fusefat
    ntfs-3g
    fuse3
    acl
    attr
    xsettingsd
    libgtk2.0-0
    appstream
    desktop-file-utils
    dpkg-dev
    lintian
    man-db
    dconf-service
    shellcheck
)

# The Windows program: MinGW-w64 cross compilers with the posix thread
# model (GoogleTest needs std::mutex), their binutils (windres, objdump,
# strip, objcopy), GoogleTest's sources to build for Windows, zlib for the
# icon file's large image, and Wine to run the x86-64 build, with Wine's
# own fonts (Tahoma, the window's font); the locales' sources, from which
# the tests make the locales that set Wine's code page, and chattr, which
# closes a folder to new files even for root.
windows=(
    g++-mingw-w64-x86-64-posix
    g++-mingw-w64-i686-posix
    binutils-mingw-w64-x86-64
    binutils-mingw-w64-i686
    googletest
    zlib1g-dev
    wine64
    fonts-wine
    locales
    e2fsprogs
)

# Wayland desktops: the compositors, bus and tools that the tests of the
# compositor backends run against.
wayland=(
    mutter
    sway
    xwayland
    dbus
    libglib2.0-bin
    jq
)

# The desktops as users run them: GNOME Shell, and KDE Plasma's KWin on
# Wayland and on X11 with kscreen (whose kded module stores the mode, and
# whose kscreen-doctor the query is measured against); kscreen waits for
# UPower; kded on Wayland needs Qt's Wayland platform.
desktops=(
    gnome-shell
    kwin-wayland
    kwin-x11
    kscreen
    kded5
    upower
    qtwayland5
)

# Cinnamon: its shell (cinnamon, muffin inside it), which stores the mode in
# cinnamon-monitors.xml and asks whether the display looks OK.
cinnamon=(
    cinnamon
)

# MATE: its settings daemon (whose display part stores and applies the
# mode), its window manager, and its display library's bindings, through
# which the tests store a mode as MATE's display settings do.
mate=(
    mate-settings-daemon
    marco
    gir1.2-matedesktop-2.0
    python3-gi
)

# Xfce's display parts as its session starts them: xfwm4, xfsettingsd
# (xfce4-settings) and xfconfd with xfconf-query.
xfce=(
    xfce4-settings
    xfconf
    xfwm4
)

# LXQt's: lxqt-config-monitor (lxqt-config, with libkscreen's RandR
# backend), which applies its saved layout at an LXQt log-in, and Openbox,
# LXQt's window manager.
lxqt=(
    lxqt-config
    libkf5screen-bin
    openbox
)

all_groups=(build virtual_display test windows wayland desktops cinnamon mate xfce lxqt)
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=("${all_groups[@]}")
for group in "${groups[@]}"; do
    case $group in
        build | virtual_display | test | windows | wayland | desktops | cinnamon | mate | xfce | lxqt) ;;
        *) echo "setup: no group $group (${all_groups[*]})" >&2; exit 2 ;;
    esac
done
if [ "${SETUP_LIST:-}" = 1 ]; then
    for group in "${groups[@]}"; do
        declare -n list=$group
        printf '%s\n' "${list[@]}"
        unset -n list
    done
    exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
log=
# run COMMAND...: the package manager, the first time after updating the
# package lists, its output added to the log (kept only when something
# fails); on a failure the log's end is shown and setup stops. Another
# install in progress (a fresh machine's own updates, a second setup) is
# waited for rather than taken as a failure.
run() {
    if [ -z "$log" ]; then
        log=$(mktemp "${TMPDIR:-/tmp}/displaymode-setup.XXXXXX.log")
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update >>"$log" 2>&1 || fail apt-get update
    fi
    "${sudo[@]}" "$@" >>"$log" 2>&1 || fail "$@"
}
fail() {
    echo "failed"
    echo "setup: $* failed; the end of its log, $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
}
for group in "${groups[@]}"; do
    declare -n list=$group
    missing=()
    for package in "${list[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    unset -n list
    if [ ${#missing[@]} -eq 0 ]; then
        echo "setup: $group ... ok"
        continue
    fi
    printf 'setup: %s: installing %s ... ' "$group" "${missing[*]}"
    run apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
    echo "ok"
done
[ -z "$log" ] || rm -f "$log"
