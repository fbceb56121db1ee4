#!/usr/bin/env bash
# The release program for Windows (32-bit): its size and the DLLs that it
# imports, which must all be the system's own.
#   bench/windows-exe.sh      (after cmake --build --preset windows-i686)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=$root/build/windows-i686/displaymode.exe

bytes=$(stat -c %s "$exe")
echo "displaymode.exe (i686): $bytes bytes ($((bytes / 1024)) KiB; goal < 1 MB, one file)"
echo "imports:"
dlls=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -f)
sed 's/^/    /' <<<"$dlls"
# The system's DLLs; a MinGW run-time DLL (libstdc++, libgcc, libwinpthread)
# here would have to ship beside the program.
system='^(kernel32|user32|gdi32|comdlg32|msvcrt|advapi32|shell32|ole32|comctl32|api-ms-win-[a-z0-9-]+)\.dll$'
others=$(grep -viE "$system" <<<"$dlls" || true)
if [ -n "$others" ]; then
    echo "not the system's: $others"
    exit 1
fi
echo "all the system's own"
