# The Windows program: the system's calls from Win32.
add_library(dm_os_win32 STATIC src/platform/win32/os_calls.cpp)
target_include_directories(dm_os_win32 PUBLIC src)
