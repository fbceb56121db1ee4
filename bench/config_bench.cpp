// Reading and writing a configuration file that holds many other sections
// with Screen last, against what merely touching the same bytes costs:
// reading against reading the file and scanning its lines with memchr,
// writing against a plain copy of the file (read, write, fsync, rename).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/display_mode.h"
#include "platform/layer/files.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "dmbench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        return pattern;
    }();
    return folder;
}

// A file of about `size` bytes: sections of a few keys each, Screen last.
std::string MakeFile(size_t size) {
    std::string path = Folder() + "/f" + std::to_string(size) + ".ini";
    std::string text;
    for (int n = 0; text.size() < size; ++n)
        text += "[Section" + std::to_string(n) + "]\r\nName=Value number " + std::to_string(n) +
                "\r\nOther=42\r\n; a comment line\r\n\r\n";
    text += "[Screen]\r\nWidth=1920\r\nHeight=1080\r\nBitsperPel=32\r\nFrequency=60\r\n";
    std::ofstream(path, std::ios::binary) << text;
    return path;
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
    std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ReadDisplayMode(path));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ReadAndScanLines(benchmark::State& state) {
    std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CountLines(*ReadWholeFile(path)));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_WriteDisplayMode(benchmark::State& state) {
    std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    int32_t n = 0;
    for (auto _ : state) WriteDisplayMode(path, {1920 + (n++ & 1), 1080, 32, 60});
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CopyFile(benchmark::State& state) {
    std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    std::string copy = path + ".copy", temp = copy + ".tmp";
    for (auto _ : state) {
        std::string bytes = *ReadWholeFile(path);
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
BENCHMARK(BM_ReadDisplayMode)->SIZES;
BENCHMARK(BM_CopyFile)->SIZES;
BENCHMARK(BM_WriteDisplayMode)->SIZES;

}  // namespace

BENCHMARK_MAIN();
