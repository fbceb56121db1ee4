#!/usr/bin/env bash
# Builds the Debian package from the tree: a Release build in
# build/package, then CPack's DEB generator, whose dependencies come from
# the libraries the program links (dpkg-shlibdeps). Says where it put it.
#   scripts/package.sh          then: sudo apt install ./build/package/displaymode_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/package"

# What building needs, and dpkg-shlibdeps (dpkg-dev) with the checks that
# the tests run on the package (lintian).
bash "$root/scripts/setup.sh" build test
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB -B "$build" >/dev/null)
deb=$(ls "$build"/displaymode_*.deb)
echo "package: $deb"
