// Reads the mode from one large configuration file and reports the time it
// took (the fastest of three reads) and the process's peak memory, against
// `wc -l` on the same file in the same run (a line count at the speed of
// memchr; the file is in the page cache for both):
//   big_file_read FILE            an existing file
//   big_file_read --make FILE N   first writes a file of N MiB of short
//                                 sections with CR LF, Screen last
//   big_file_read --cr FILE N     first writes N MiB of lone CRs, then Screen
//   big_file_read --keys FILE N   first writes Screen holding N MiB of other
//                                 keys, Width and Height last
//   big_file_read --sparse FILE N first makes a sparse file of N GiB, all
//                                 hole but a Screen section at its end
//   big_file_read --utf16 FILE N  first writes the file of --make in
//                                 UTF-16 (little-endian, with its mark),
//                                 N MiB of text (2N MiB of file)
//   big_file_read --utf16be FILE N  the same, big-endian
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/display_mode.h"

namespace {

// The text of --make: N MiB of short sections with CR LF, Screen last.
std::string DenseBlock() {
    std::string block;
    for (int n = 0; block.size() < (1 << 20); ++n)
        block +=
            "[Section" + std::to_string(n) + "]\r\nName=Value\r\nOther=42\r\n; comment\r\n\r\n";
    block.resize(1 << 20);
    block.back() = '\n';
    return block;
}

constexpr const char* kDenseTail = "[Screen]\r\nWidth=1920\r\nHeight=1080\r\n";

void MakeDense(const std::string& path, long mebibytes) {
    std::ofstream out(path, std::ios::binary);
    const std::string block = DenseBlock();
    for (long i = 0; i < mebibytes; ++i) out << block;
    out << kDenseTail;
}

// ASCII text in UTF-16: each byte with a zero beside it.
std::string Utf16(const std::string& text, bool big_endian) {
    std::string units;
    for (char c : text) {
        units += big_endian ? '\0' : c;
        units += big_endian ? c : '\0';
    }
    return units;
}

void MakeDenseUtf16(const std::string& path, long mebibytes, bool big_endian) {
    std::ofstream out(path, std::ios::binary);
    out << (big_endian ? "\xFE\xFF" : "\xFF\xFE");
    const std::string block = Utf16(DenseBlock(), big_endian);
    for (long i = 0; i < mebibytes; ++i) out << block;
    out << Utf16(kDenseTail, big_endian);
}

// N MiB made of `block` repeated, then `tail`.
void MakeRepeated(const std::string& path, long mebibytes, std::string block,
                  const std::string& head, const std::string& tail) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    while (block.size() < (1 << 20)) block += block;
    block.resize(1 << 20);
    for (long i = 0; i < mebibytes; ++i) out << block;
    out << tail;
}

std::string KeyLines() {
    std::string lines;
    for (int n = 0; lines.size() < (1 << 20); ++n)
        lines += "Key" + std::to_string(n) + "=Value\r\n";
    return lines;
}

extern "C" char** environ;

// Seconds that `wc -l FILE` takes, its output to /dev/null.
double TimeLineCount(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string file = path;
    char wc[] = "wc", lines[] = "-l";
    char* argv[] = {wc, lines, file.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ) != 0) std::exit(2);
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    } else if (argc == 4 && std::string(argv[1]) == "--cr") {
        path = argv[2];
        MakeRepeated(path, std::atol(argv[3]), "\r", "", "[Screen]\rWidth=1920\rHeight=1080\r");
    } else if (argc == 4 && std::string(argv[1]) == "--keys") {
        path = argv[2];
        MakeRepeated(path, std::atol(argv[3]), KeyLines(), "[Screen]\r\n",
                     "\r\nWidth=1920\r\nHeight=1080\r\n");
    } else if (argc == 4 && std::string(argv[1]) == "--sparse") {
        path = argv[2];
        MakeSparse(path, std::atol(argv[3]));
    } else if (argc == 4 &&
               (std::string(argv[1]) == "--utf16" || std::string(argv[1]) == "--utf16be")) {
        path = argv[2];
        MakeDenseUtf16(path, std::atol(argv[3]), std::string(argv[1]) == "--utf16be");
    } else {
        std::fputs(
            "usage: big_file_read [--make|--cr|--keys|--sparse|--utf16|--utf16be] FILE [SIZE]\n",
            stderr);
        return 2;
    }
    const double count_before = TimeLineCount(path);  // also brings the file into the cache
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    // The fastest of three reads, as the line count is the faster of two:
    // on a shared machine one run can lose its processor for a while.
    TDisplayMode mode{};
    std::chrono::duration<double> took{1e9};
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        mode = ReadDisplayMode(path);
        took =
            std::min<std::chrono::duration<double>>(took, std::chrono::steady_clock::now() - start);
    }
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    std::printf("read %dx%d from %s in %.3f s; peak memory %ld KiB (%ld KiB before reading)\n",
                mode.Width, mode.Height, path.c_str(), took.count(), after.ru_maxrss,
                before.ru_maxrss);
    const double count = std::min(count_before, TimeLineCount(path));
    std::printf("wc -l on the same file: %.3f s; reading takes %.2fx its time\n", count,
                took.count() / count);
    return 0;
}
