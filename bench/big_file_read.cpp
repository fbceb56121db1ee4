// Reads the mode from one large configuration file and reports the time it
// took and the process's peak memory:
//   big_file_read FILE            an existing file
//   big_file_read --make FILE N   first writes a file of N MiB of sections,
//                                 Screen last
//   big_file_read --sparse FILE N first makes a sparse file of N GiB, all
//                                 hole but a Screen section at its end
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/display_mode.h"

namespace {

void MakeDense(const std::string& path, long mebibytes) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (int n = 0; block.size() < (1 << 20); ++n)
        block +=
            "[Section" + std::to_string(n) + "]\r\nName=Value\r\nOther=42\r\n; comment\r\n\r\n";
    block.resize(1 << 20);
    block.back() = '\n';
    for (long i = 0; i < mebibytes; ++i) out << block;
    out << "[Screen]\r\nWidth=1920\r\nHeight=1080\r\n";
}

void MakeSparse(const std::string& path, long gibibytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    if (::truncate(path.c_str(), static_cast<off_t>(gibibytes) << 30) != 0) std::exit(2);
    std::ofstream(path, std::ios::binary | std::ios::app)
        << "\n[Screen]\nWidth=1920\nHeight=1080\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    if (argc == 2) {
        path = argv[1];
    } else if (argc == 4 && std::string(argv[1]) == "--make") {
        path = argv[2];
        MakeDense(path, std::atol(argv[3]));
    } else if (argc == 4 && std::string(argv[1]) == "--sparse") {
        path = argv[2];
        MakeSparse(path, std::atol(argv[3]));
    } else {
        std::fputs("usage: big_file_read [--make|--sparse] FILE [SIZE]\n", stderr);
        return 2;
    }
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const TDisplayMode mode = ReadDisplayMode(path);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    std::printf("read %dx%d from %s in %.3f s; peak memory %ld KiB (%ld KiB before reading)\n",
                mode.Width, mode.Height, path.c_str(), took.count(), after.ru_maxrss,
                before.ru_maxrss);
    return 0;
}
