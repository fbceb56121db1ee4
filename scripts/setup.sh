#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: installs only what is missing, and updates the package lists
# only then. Runs as root; uses sudo when run as another user.
set -euo pipefail

packages=(
    cmake g++ clang libclang-rt-14-dev clang-format   # tool chain, fuzzing, formatting
    libgtest-dev libbenchmark-dev                      # tests and benchmarks
    libxrandr-dev libfltk1.3-dev libpng-dev            # the Linux backends, the icon file
    xserver-xorg-core xserver-xorg-video-dummy         # an X server whose modes switch
    x11-xserver-utils x11-utils xdotool imagemagick    # xrandr, xwininfo, input, screenshots
    openbox xclip                                      # a window manager and a clipboard for the end-to-end tests
    fonts-dejavu-core util-linux                       # a font for the window; setpriv
)

# Wayland desktops: the compositor backends (sd-bus for GNOME, the Wayland
# client and its scanner with the wlroots protocol descriptions) and the
# compositors, bus and tools that their tests run against.
packages+=(
    pkgconf libsystemd-dev libwayland-dev libwayland-bin wayland-protocols
    librust-wayland-protocols-dev
    mutter sway xwayland dbus dbus-daemon libglib2.0-bin jq
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
