// Holds a file open as another program would, with the sharing it is told,
// until its input ends: r (others may read), rw (read and write, as the C
// library's fopen shares), rwd (and delete), none.
//   hold_file_win32 PATH r|rw|rwd|none
// Prints "held" once the file is open; exit 1 when it cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    DWORD share = 0;
    if (std::strchr(argv[2], 'r')) share |= FILE_SHARE_READ;
    if (std::strchr(argv[2], 'w')) share |= FILE_SHARE_WRITE;
    if (std::strchr(argv[2], 'd')) share |= FILE_SHARE_DELETE;
    HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    ::CloseHandle(file);
    return 0;
}
