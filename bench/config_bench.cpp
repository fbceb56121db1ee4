// Reading and writing a configuration file that holds many other sections
// with Screen last, against what merely touching the same bytes costs:
// reading against reading the file and scanning its lines with memchr,
// writing against a plain copy of the file (read, write, fsync, rename).
// Reading is measured with CR LF, CR-only and mixed line ends, writing by
// rename and in place (a file with a second link is written in place).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/display_mode.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "dmbench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        return pattern;
    }();
    return folder;
}

enum LineEnds { kCrLf, kCr, kMixed };

// A file of about `size` bytes: sections of a few keys each, Screen last.
std::string MakeFile(size_t size, LineEnds ends = kCrLf) {
    const char* names[] = {"crlf", "cr", "mixed"};
    std::string path = Folder() + "/f" + std::to_string(size) + names[ends] + ".ini";
    const char* eol[] = {"\r\n", "\r", "\n"};
    std::string text;
    int line = 0;
    auto add = [&](const std::string& s) { text += s + eol[ends == kMixed ? line++ % 3 : ends]; };
    for (int n = 0; text.size() < size; ++n) {
        add("[Section" + std::to_string(n) + "]");
        add("Name=Value number " + std::to_string(n));
        add("Other=42");
        add("; a comment line");
        add("");
    }
    for (const char* s : {"[Screen]", "Width=1920", "Height=1080", "BitsperPel=32", "Frequency=60"})
        add(s);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

size_t CountLines(const std::string& bytes) {
    size_t lines = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(lf) + 1;
    }
    return lines;
}

void BM_ReadDisplayMode(benchmark::State& state) {
    std::string path =
        MakeFile(static_cast<size_t>(state.range(0)), static_cast<LineEnds>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(ReadDisplayMode(path));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ReadAndScanLines(benchmark::State& state) {
    std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CountLines(Slurp(path)));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// range(1): 0 replaces by rename, 1 writes in place (the file has two links).
void BM_WriteDisplayMode(benchmark::State& state) {
    std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    std::string link = path + ".link";
    std::filesystem::remove(link);
    if (state.range(1) == 1) std::filesystem::create_hard_link(path, link);
    int32_t n = 0;
    for (auto _ : state) WriteDisplayMode(path, {1920 + (n++ & 1), 1080, 32, 60});
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CopyFile(benchmark::State& state) {
    std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    std::string copy = path + ".copy", temp = copy + ".tmp";
    for (auto _ : state) {
        std::string bytes = Slurp(path);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.c_str(), copy.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

#define SIZES Arg(1 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ReadAndScanLines)->SIZES;
BENCHMARK(BM_ReadDisplayMode)
    ->ArgNames({"bytes", "ends"})
    ->ArgsProduct({{1 << 10, 1 << 20, 10 << 20}, {kCrLf, kCr, kMixed}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFile)->SIZES;
BENCHMARK(BM_WriteDisplayMode)
    ->ArgNames({"bytes", "in_place"})
    ->ArgsProduct({{1 << 10, 1 << 20, 10 << 20}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
