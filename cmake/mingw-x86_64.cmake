# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model: GoogleTest needs std::mutex). Programs run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DM_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Tests run under Wine, with the prefix and server that the caller set up.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
