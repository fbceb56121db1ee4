// Saves written in place (a hard-linked file) of changes that move every
// byte of a file of several megabytes, killed at random moments and at each
// of their system calls: the next load finds the file wholly old or wholly
// new, and nothing of the save's is left after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config/display_mode.h"
#include "platform/layer/files.h"
#include "support/as_user.h"
#include "support/loop_image.h"
#include "support/print.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace {

// The file's first lines; the test's files go on with `filler`.
const std::string kNarrow = "[Screen]\nWidth=1\nHeight=768\nBitsperPel=32\nFrequency=60\n";
const std::string kWide = "[Screen]\nWidth=1024\nHeight=768\nBitsperPel=32\nFrequency=60\n";

std::string Filler(size_t size) {
    return "; " + std::string(size, 'c') + "\n";
}

// A file's bytes, read whole in one go.
std::string Content(const std::string& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    FILE* in = std::fopen(path.c_str(), "rb");
    bytes.resize(in ? std::fread(bytes.data(), 1, bytes.size(), in) : 0);
    if (in) std::fclose(in);
    return bytes;
}

// A hard-linked file, so that saves write it in place; it holds `narrow`
// or `wide` when whole.
struct LinkedFile {
    TempDir dir;
    std::string path = dir / "f.ini";
    std::string narrow, wide;

    explicit LinkedFile(const std::string& filler)
        : narrow(kNarrow + filler), wide(kWide + filler) {
        WriteFile(dir / "other.ini", "");
        std::filesystem::create_hard_link(dir / "other.ini", path);
    }
    bool Whole(const std::string& now) const { return now == narrow || now == wide; }
    // Nothing but the file's two names.
    bool NothingLeft() const { return dir.Listing() == "f.ini\nother.ini\n"; }
};

// Puts `bytes` back over the file's own blocks and syncs them, as a save
// in place would: a file cut and written anew would make the next save
// wait for its new blocks.
void Overwrite(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    EXPECT_EQ(::fdatasync(fd), 0);
    ::close(fd);
}

// Runs `body` in a child process, kills it after `delay` unless it has
// ended by then, and waits for its end.
template <typename Body>
void KillAfter(std::chrono::microseconds delay, Body body) {
    pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    const auto end = std::chrono::steady_clock::now() + delay;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return;
        }
        ::usleep(100);
    }
}

// Saves the file's first value wide and narrow in turn, for ever: each save
// moves every byte after it, growing the file or shrinking it.
void SaveInTurn(const std::string& path) {
    for (;;)
        RewriteFile(path, [](const std::optional<std::string>& old) {
            const bool narrow = old->starts_with(kNarrow);
            return (narrow ? kWide : kNarrow) + old->substr((narrow ? kNarrow : kWide).size());
        });
}

// A child saving in turn is killed at a random moment within its first two
// saves; a load after it sees one whole content, and leaves nothing.
TEST(InPlaceJournal, KillsAtRandomMomentsLeaveTheFileWhole) {
    LinkedFile file(Filler(4 << 20));
    // How long a child takes for two saves here, so that the kills fall
    // within them however loaded the machine is.
    Overwrite(file.path, file.narrow);
    const auto start = std::chrono::steady_clock::now();
    KillAfter(std::chrono::minutes(1), [&] {
        for (int n = 0; n < 2; ++n)
            RewriteFile(file.path, [&](const auto&) { return n == 0 ? file.wide : file.narrow; });
    });
    const auto two_saves = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(Content(file.path), file.narrow);
    std::mt19937 random(20261216);
    std::uniform_int_distribution<long> moment(0, two_saves.count());
    int torn = 0, wrong_mode = 0, left = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Overwrite(file.path, file.narrow);
        KillAfter(std::chrono::microseconds(moment(random)), [&] { SaveInTurn(file.path); });
        const int width = ReadDisplayMode(file.path).Width;
        const std::string now = Content(file.path);
        if (!file.Whole(now)) ++torn;
        if (width != (now == file.wide ? 1024 : 1)) ++wrong_mode;
        if (!file.NothingLeft()) ++left;
    }
    EXPECT_EQ(torn, 0) << "torn files in 200 kills";
    EXPECT_EQ(wrong_mode, 0) << "loads of another mode than the file's in 200 kills";
    EXPECT_EQ(left, 0) << "files left after the load, in 200 kills";
}

// Each system call that the save makes after it opens the file, and which
// time of its kind it is: strace counts a call's times from the start.
std::vector<std::pair<std::string, int>> CallsOfASave(const std::string& path) {
    TempDir trace;
    RunCommand("strace -f -qq -o " + (trace / "calls") + " " + WRITE_HELPER + " " + path);
    std::ifstream in(trace / "calls");
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> times;
    bool opened = false;
    const std::regex call(R"(^(?:\d+\s+)?([a-z0-9_]+)\()");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, call)) continue;
        const std::string name = match[1];
        ++times[name];
        opened = opened || line.find(path) != std::string::npos;
        if (opened && name != "exit_group") calls.emplace_back(name, times[name]);
    }
    return calls;
}

// The helper (saving Width=1024) killed at each system call of its save in
// turn, growing the file (from Width=1) and shrinking it (from
// Width=1000000), a quarter megabyte moved; then a load, or another save,
// finds it whole and leaves nothing.
TEST(InPlaceJournal, KillsAtEachSystemCallLeaveTheFileWhole) {
    if (!StraceWorks()) GTEST_SKIP() << "needs strace";
    const std::string filler = Filler(256 << 10);
    LinkedFile file(filler);
    const std::string shrinking =
        "[Screen]\nWidth=1000000\nHeight=768\nBitsperPel=32\nFrequency=60\n" + filler;
    for (const std::string* before : {static_cast<const std::string*>(&file.narrow), &shrinking}) {
        Overwrite(file.path, *before);
        const auto calls = CallsOfASave(file.path);
        ASSERT_EQ(Content(file.path), file.wide) << "the save without a kill";
        ASSERT_GT(calls.size(), 20u);
        for (size_t n = 0; n < calls.size(); ++n) {
            const auto& [name, time] = calls[n];
            Overwrite(file.path, *before);
            RunCommand("strace -f -qq -o /dev/null -e inject=" + name + ":signal=KILL:when=" +
                       std::to_string(time) + " " + WRITE_HELPER + " " + file.path);
            const std::string what = name + " #" + std::to_string(time) +
                                     (before == &shrinking ? " shrinking" : " growing");
            // Every other kill is followed by a load, the others by a save.
            if (n % 2 == 0) {
                const int width = ReadDisplayMode(file.path).Width;
                const std::string now = Content(file.path);
                EXPECT_TRUE(now == *before || now == file.wide) << what;
                EXPECT_EQ(width, now == file.wide       ? 1024
                                 : before == &shrinking ? 1000000
                                                        : 1)
                    << what;
            } else {
                EXPECT_EQ(WriteFailure(file.path), "no failure") << what;
                EXPECT_EQ(Content(file.path), file.wide) << what;
            }
            EXPECT_TRUE(file.NothingLeft()) << what << ": " << file.dir.Listing();
        }
    }
}

// Where no journal can be made (a folder closed to the saving user, a
// folder marked append-only), a change that a kill could tear is refused
// and the file kept; one that a kill cannot tear (within one page, not
// shrinking) is still saved. Done as root on another user's file.
TEST(InPlaceJournal, WithoutAJournalOnlyChangesAKillCannotTearAreWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to save as another user and mark folders";
    struct Case {
        const char* name;
        std::string start;  // the helper saves Width=1024 into it
        bool saved;
    };
    const std::string far = Filler(64 << 10);
    const Case cases[] = {
        {"within a page", kNarrow, true},
        {"every byte after the first line moved", kNarrow + far, false},
        {"shrinking within a page",
         "[Screen]\nWidth=1000000\nHeight=768\nBitsperPel=32\nFrequency=60\n", false},
    };
    for (const char* folder : {"closed", "append-only"}) {
        for (const Case& c : cases) {
            TempDir dir;
            const std::string path = dir / "f.ini";
            WriteFile(path, c.start);
            ::chmod(path.c_str(), 0666);
            if (std::string(folder) == "closed") ::chmod(dir.path().c_str(), 0555);
            const bool marked = std::string(folder) == "append-only" &&
                                RunCommand("chattr +a " + dir.path().string()).second;
            if (std::string(folder) == "append-only" && !marked) continue;  // no such flag here
            auto [output, status] = WriteAsUser(path);
            if (marked) RunCommand("chattr -a " + dir.path().string());
            const std::string what = std::string(folder) + ", " + c.name;
            const std::string now = Content(path);
            if (c.saved) {
                EXPECT_EQ(status, 0) << what << ": " << output;
                EXPECT_EQ(ReadDisplayMode(path), kDefaults) << what;
            } else {
                EXPECT_EQ(status, 3) << what;
                EXPECT_EQ(output, "Unable to write to " + path) << what;
                EXPECT_EQ(now, c.start) << what;
            }
            EXPECT_EQ(dir.Listing(), "f.ini\n") << what;
        }
    }
}

// A file of the user's under a journal's name, and a journal of ours left
// for another file, are never applied to the file nor removed.
TEST(InPlaceJournal, FilesUnderAJournalsNameThatAreNotItsJournalAreLeftAlone) {
    if (!StraceWorks()) GTEST_SKIP() << "needs strace";
    LinkedFile file(Filler(64 << 10));
    Overwrite(file.path, file.narrow);
    // A real journal: the helper killed as it is about to write the file.
    RunCommand("strace -f -qq -o /dev/null -e inject=pwrite64:signal=KILL:when=4 " +
               std::string(WRITE_HELPER) + " " + file.path);
    struct stat st {};
    ::stat(file.path.c_str(), &st);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(st.st_ino));
    const std::string name = std::string(".~displaymode-journal.") + digits;
    ASSERT_TRUE(std::filesystem::exists(file.dir / name)) << "no journal was left";
    const std::string journal = Content(file.dir / name);
    std::filesystem::remove(file.dir / name);

    TempDir other;
    const std::string path = other / "g.ini";
    WriteFile(path, file.wide);
    std::filesystem::create_hard_link(path, other / "h.ini");
    ::stat(path.c_str(), &st);
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(st.st_ino));
    const std::string beside = other / (std::string(".~displaymode-journal.") + digits);
    const std::string users = "my own notes\n" + std::string(100, 'n');
    std::string saved = file.wide;
    saved.replace(saved.find("1024"), 4, "2048");
    for (const std::string* content : {&users, &journal}) {
        WriteFile(path, file.wide);
        WriteFile(beside, *content);
        EXPECT_EQ(ReadDisplayMode(path).Width, 1024);
        EXPECT_EQ(Content(path), file.wide);
        // A save within a page needs no journal.
        WriteDisplayMode(path, {2048, 768, 32, 60});
        EXPECT_EQ(Content(path), saved);
        EXPECT_EQ(Content(beside), *content);
    }
}

// A load by a user who may read the file but not write it cannot roll it
// back: it reads the old content through the journal, and the next save
// by one who may write it rolls it back.
TEST(InPlaceJournal, ALoadThatMayNotWriteTheFileReadsTheOldContentThroughTheJournal) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to load as another user";
    if (!StraceWorks()) GTEST_SKIP() << "needs strace";
    const std::string filler = Filler(64 << 10);
    LinkedFile file(filler);
    const std::string shrinking =
        "[Screen]\nWidth=1000000\nHeight=768\nBitsperPel=32\nFrequency=60\n" + filler;
    Overwrite(file.path, shrinking);
    // Killed as it cuts the file: the new bytes, then the old file's last ones.
    RunCommand("strace -f -qq -o /dev/null -e inject=ftruncate:signal=KILL:when=1 " +
               std::string(WRITE_HELPER) + " " + file.path);
    ASSERT_FALSE(file.Whole(Content(file.path)) || Content(file.path) == shrinking);
    ::chmod(file.dir.path().c_str(), 0755);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(ReadDisplayMode(file.path).Width == 1000000 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(file.NothingLeft()) << "the journal stays for one who may write the file";
    EXPECT_EQ(WriteFailure(file.path), "no failure");
    EXPECT_EQ(Content(file.path), file.wide);
    EXPECT_TRUE(file.NothingLeft()) << file.dir.Listing();
}

}  // namespace
