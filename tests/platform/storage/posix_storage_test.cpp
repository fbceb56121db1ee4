// How a save replaces a file on POSIX, and how a read streams it: what the
// user set up around a file stays as it was, and nothing is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "config/display_mode.h"
#include "platform/layer/files.h"
#include "platform/layer/sysutils.h"
#include "support/as_user.h"
#include "support/loop_image.h"
#include "support/print.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace {

using namespace std::string_literals;

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

TEST(PosixStorage, FilesWeMayNotReadAndWriteAreRefusedAndKept) {
    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case& c : {Case{"read-only", 0444}, Case{"write-only", 0222}}) {
        TempDir dir;
        ::chmod(dir.path().c_str(), 0777);  // the folder itself is open to all
        const std::string path = dir / "f.ini";
        WriteFile(path, "; mine\n[Screen]\nWidth=800\n");
        ::chmod(path.c_str(), c.mode);
        const uid_t owner = StatOf(path).st_uid;
        auto [output, status] = WriteAsUser(path);
        EXPECT_EQ(status, 3) << c.name;
        EXPECT_EQ(output, "Unable to write to " + path) << c.name;
        ::chmod(path.c_str(), 0644);
        EXPECT_EQ(ReadFile(path), "; mine\n[Screen]\nWidth=800\n") << c.name;
        EXPECT_EQ(StatOf(path).st_uid, owner) << c.name;
        EXPECT_EQ(dir.Listing(), "f.ini\n") << c.name;
    }
}

// Someone else's file that we may write, in a folder that we may or may
// not write: it is written in place and stays theirs.
TEST(PosixStorage, SomeoneElsesWritableFileKeepsItsOwnerInAnyFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    for (mode_t folder_mode : {0777, 0555}) {
        TempDir dir;
        const std::string path = dir / "shared.ini";
        WriteFile(path, "[Screen]\nWidth=800\n");
        ::chmod(path.c_str(), 0666);
        ::chmod(dir.path().c_str(), folder_mode);
        EXPECT_EQ(WriteAsUser(path).second, 0) << std::oct << folder_mode;
        EXPECT_EQ(ReadDisplayMode(path), kDefaults);
        EXPECT_EQ(StatOf(path).st_uid, 0u);
        EXPECT_EQ(StatOf(path).st_mode & 07777, 0666u);
        EXPECT_EQ(dir.Listing(), "shared.ini\n");
    }
}

TEST(PosixStorage, HardLinksStayOneFile) {
    TempDir dir;
    WriteFile(dir / "a.ini", "[Screen]\nWidth=800\n");
    std::filesystem::create_hard_link(dir / "a.ini", dir / "b.ini");
    WriteDisplayMode(dir / "a.ini", {640, 480, 16, 75});
    EXPECT_EQ(ReadDisplayMode(dir / "b.ini"), (TDisplayMode{640, 480, 16, 75}));
    EXPECT_EQ(StatOf(dir / "a.ini").st_ino, StatOf(dir / "b.ini").st_ino);
    EXPECT_EQ(StatOf(dir / "a.ini").st_nlink, 2u);
    EXPECT_EQ(dir.Listing(), "a.ini\nb.ini\n");
}

TEST(PosixStorage, NamesUpToTheSystemsLimitAreSaved) {
    for (size_t length : {248, 255}) {
        TempDir dir;
        const std::string name = std::string(length - 4, 'n') + ".INI";
        WriteDisplayMode(dir / name, kDefaults);           // a new file
        WriteDisplayMode(dir / name, {800, 600, 16, 75});  // and an existing one
        EXPECT_EQ(ReadDisplayMode(dir / name), (TDisplayMode{800, 600, 16, 75})) << length;
        EXPECT_EQ(dir.Listing(), name + "\n");
    }
}

// A link planted by another user in a shared sticky folder (as /tmp is)
// is not followed when the kernel protects such links.
TEST(PosixStorage, LinksPlantedInStickyFoldersAreNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
    const char* setting = "/proc/sys/fs/protected_symlinks";
    // The host's setting comes back however the test ends.
    struct Restore {
        const char* setting;
        std::string before;
        ~Restore() { WriteFile(setting, before); }
    } restore{setting, ReadFile(setting)};
    WriteFile(setting, "1");
    ASSERT_EQ(ReadFile(setting), "1\n") << "cannot turn on the kernel's protection";

    TempDir dir;
    std::filesystem::create_directory(dir / "shared");
    ::chmod((dir / "shared").c_str(), 01777);
    WriteFile(dir / "victim.ini", "; keep\n");
    std::filesystem::create_symlink(dir / "victim.ini", dir / "shared/planted.ini");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::lchown((dir / "shared/planted.ini").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::string failure = WriteFailure(dir / "shared/planted.ini");

    // Our own link in the same folder is followed.
    std::filesystem::create_symlink(dir / "victim.ini", dir / "shared/own.ini");
    const std::string own = WriteFailure(dir / "shared/own.ini");

    EXPECT_EQ(failure, "Unable to write to " + (dir / "shared/planted.ini"));
    EXPECT_EQ(own, "no failure");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "shared/own.ini"));
    EXPECT_EQ(ReadDisplayMode(dir / "victim.ini"), kDefaults);
}

// Runs `body` in a child process, kills it after `delay` microseconds and
// waits for its end.
template <typename Body>
void KillDuring(useconds_t delay, Body body) {
    pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    ::usleep(delay);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// Saves killed at random moments, by rename (a 1 MB file) and in place
// (hard-linked files, small and large), each save adding a line: the file is always
// whole, one save's content or the one before, and nothing is left over.
TEST(PosixStorage, KilledSavesLeaveTheFileWholeAndNothingBehind) {
    const std::string base = "; " + std::string(80, 'c') + "\n[Screen]\nWidth=1\n";
    struct Case {
        const char* name;
        std::string start;
        bool hard_linked;
        int trials;
    };
    const Case cases[] = {
        {"by rename", "; " + std::string(1 << 20, 'c') + "\n[Screen]\nWidth=1\n", false, 40},
        {"in place", base, true, 200},
        {"in place, 4 MB", "; " + std::string(4 << 20, 'c') + "\n[Screen]\nWidth=1\n", true, 20},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir / "f.ini";
        if (c.hard_linked) {
            WriteFile(dir / "other.ini", "");
            std::filesystem::create_hard_link(dir / "other.ini", path);
        }
        int torn = 0;
        for (int trial = 0; trial < c.trials; ++trial) {
            WriteFile(path, c.start);  // the same file, cut and rewritten
            // Each save adds one line "n" to the file's end.
            KillDuring(static_cast<useconds_t>(300 + (trial % 40) * 150), [&] {
                for (int n = 0;; ++n)
                    RewriteFile(path, [&](const std::optional<std::string>& old) {
                        return old.value_or("") + std::to_string(n) + "\n";
                    });
            });
            std::string expected = c.start;
            const std::string now = ReadFile(path);
            for (int n = 0; expected.size() < now.size(); ++n) expected += std::to_string(n) + "\n";
            if (now != expected) ++torn;
        }
        EXPECT_EQ(torn, 0) << c.name << ": torn files in " << c.trials << " kills";
        WriteDisplayMode(path, kDefaults);  // clears what a killed save left
        EXPECT_EQ(dir.Listing(), c.hard_linked ? "f.ini\nother.ini\n" : "f.ini\n") << c.name;
        EXPECT_EQ(StatOf(path).st_nlink, c.hard_linked ? 2u : 1u) << c.name;
    }
}

// A new file made through a dangling link by a save that is killed is
// there whole, or not at all.
TEST(PosixStorage, KilledSavesThroughADanglingLinkLeaveNoPartFile) {
    TempDir dir;
    std::filesystem::create_symlink("target.ini", dir / "link.ini");
    int partial = 0;
    for (int trial = 0; trial < 100; ++trial) {
        ::unlink((dir / "target.ini").c_str());
        KillDuring(static_cast<useconds_t>(trial * 20), [&] { WriteFailure(dir / "link.ini"); });
        const std::string now = ReadFile(dir / "target.ini");
        if (std::filesystem::exists(dir / "target.ini") &&
            now != "[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r\n")
            ++partial;
    }
    EXPECT_EQ(partial, 0) << "partial files in 100 kills";
    WriteDisplayMode(dir / "link.ini", kDefaults);
    EXPECT_EQ(dir.Listing(), "link.ini\ntarget.ini\n");
}

// Ten processes each add one to a count in the same file, twenty times:
// saves wait for each other, so none is lost and none is torn.
TEST(PosixStorage, ConcurrentSavesAreSerialisedAndNoneIsLost) {
    for (bool hard_linked : {false, true}) {
        TempDir dir;
        const std::string path = dir / "count.ini";
        const std::string filler = "; " + std::string(3000, 'c') + "\n";
        WriteFile(path, filler + "count=0\n");
        if (hard_linked) std::filesystem::create_hard_link(path, dir / "other.ini");
        std::vector<pid_t> writers;
        for (int writer = 0; writer < 10; ++writer) {
            pid_t child = ::fork();
            if (child == 0) {
                bool all = true;
                for (int n = 0; n < 20; ++n)
                    all &= RewriteFile(path, [&](const std::optional<std::string>& old) {
                        const std::string text = old.value_or("");
                        const size_t at = text.find("count=");
                        if (at == std::string::npos) return text + "corrupt\n";
                        return text.substr(0, at) +
                               "count=" + std::to_string(std::atoi(text.c_str() + at + 6) + 1) +
                               "\n";
                    });
                ::_exit(all ? 0 : 1);
            }
            writers.push_back(child);
        }
        int failed = 0;
        for (pid_t writer : writers) {
            int status = 0;
            ::waitpid(writer, &status, 0);
            failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(failed, 0) << hard_linked;
        EXPECT_EQ(ReadFile(path), filler + "count=200\n") << "hard linked: " << hard_linked;
        EXPECT_EQ(dir.Listing(), hard_linked ? "count.ini\nother.ini\n" : "count.ini\n");
    }
}

// Files of the user's whose names look like a save's copy stay, even one
// named exactly like a copy; so does a copy that a live save holds. Only a
// copy that a killed save left goes, whoever it was made for: root's save
// of another user's file gives the copy that user as owner.
TEST(PosixStorage, OnlyOurAbandonedCopiesAreRemoved) {
    if (!StraceWorks()) GTEST_SKIP() << "needs strace to kill a save at its rename";
    for (const char* owner : {"", "nobody"}) {
        if (*owner && ::geteuid() != 0) continue;
        TempDir dir;
        const std::string copy = ".~displaymode-unfinished-save.";
        const std::string users[] = {".displaymode.1920.ini", ".displaymode.2024.backup",
                                     ".displaymode.99999.123456", copy + "0123456789abcdef"};
        for (const std::string& name : users) WriteFile(dir / name, "mine");
        WriteFile(dir / (copy + "fedcba9876543210"), "being saved");
        const int held = ::open((dir / (copy + "fedcba9876543210")).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        WriteFile(dir / "f.ini", "[Screen]\n");
        if (*owner) RunCommand("chown " + std::string(owner) + " " + (dir / "f.ini"));
        // A save killed as it renames its copy over the file.
        RunCommand(kStrace +
                   " -qq -o /dev/null -e trace=renameat -e inject=renameat:signal=SIGKILL " +
                   std::string(WRITE_HELPER) + " " + (dir / "f.ini"));
        const std::string left = dir.Listing();
        WriteDisplayMode(dir / "g.ini", kDefaults);           // a new file
        WriteDisplayMode(dir / "f.ini", {800, 600, 16, 75});  // and an existing one
        ::close(held);
        EXPECT_EQ(std::count(left.begin(), left.end(), '\n'), 7) << owner << ": " << left;
        EXPECT_EQ(dir.Listing(), users[0] + "\n" + users[1] + "\n" + users[2] + "\n" + users[3] +
                                     "\n" + copy + "fedcba9876543210\nf.ini\ng.ini\n")
            << owner;
        for (const std::string& name : users) EXPECT_EQ(ReadFile(dir / name), "mine") << name;
    }
}

// Another program appends a line to the file (with no lock) while a save
// is held at its rename, its copy finished: the line is in the new file.
TEST(PosixStorage, ALineAppendedByAnotherProgramDuringASaveStays) {
    if (!StraceWorks()) GTEST_SKIP() << "needs strace to hold a save at its rename";
    TempDir dir;
    const std::string path = dir / "log.ini";
    WriteFile(path, "[Screen]\nWidth=1\n");
    FILE* save = ::popen((kStrace +
                          " -qq -o /dev/null -e trace=renameat "
                          "-e inject=renameat:delay_enter=3000000 " +
                          std::string(WRITE_HELPER) + " " + path + "; echo $?")
                             .c_str(),
                         "r");
    // The copy is there, named, once the save reaches its rename.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dir.Listing().find(".~displaymode-unfinished-save.") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(1000);
    std::ofstream(path, std::ios::app) << "appended=1\n";
    char status[16] = {};
    [[maybe_unused]] size_t read = std::fread(status, 1, sizeof status - 1, save);
    ::pclose(save);
    EXPECT_STREQ(status, "0\n");
    // (The keys the save adds after its first go after the line, in the section.)
    const std::string now = ReadFile(path);
    EXPECT_NE(now.find("\nappended=1\n"), std::string::npos) << now;
    EXPECT_EQ(ReadDisplayMode(path), kDefaults);
    EXPECT_EQ(dir.Listing(), "log.ini\n");
}

// Another program that holds the file's lock for a while, twice, putting
// a new file in its place in between: each wait has its own deadline, so
// the save waits out both, though together they pass one deadline.
TEST(PosixStorage, EachWaitForTheLockHasItsOwnDeadline) {
    TempDir dir;
    const std::string path = dir / "f.ini";
    WriteFile(path, "[Screen]\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ::flock(fd, LOCK_EX);
        [[maybe_unused]] ssize_t told = ::write(ready[1], "x", 1);
        ::sleep(6);
        // Another file in its place, locked before it takes the name.
        WriteFile(dir / "next", "[Screen]\nWidth=2\n");
        int next = ::open((dir / "next").c_str(), O_RDWR | O_CLOEXEC);
        ::flock(next, LOCK_EX);
        ::rename((dir / "next").c_str(), path.c_str());
        ::close(fd);
        ::sleep(6);
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const std::string failure = WriteFailure(path);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(failure, "no failure");
    EXPECT_EQ(ReadFile(path), "[Screen]\nWidth=1024\nHeight=768\nBitsperPel=32\nFrequency=60\n");
}

// Full paths up to the system's limit: every step goes relative to the
// folder, so no name built on the path grows past it.
TEST(PosixStorage, PathsUpToTheSystemsLimitAreSaved) {
    for (size_t length : {4076, 4095}) {
        TempDir dir;
        // Folders as deep as the limit allows, and a short name.
        std::string folder = dir.path().string();
        while (length - 6 - folder.size() > 201) folder += "/" + std::string(200, 'd');
        folder += "/" + std::string(length - 6 - folder.size() - 1, 'd');
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/n.INI";
        ASSERT_EQ(path.size(), length);
        WriteDisplayMode(path, kDefaults);           // a new file
        WriteDisplayMode(path, {800, 600, 16, 75});  // and an existing one
        EXPECT_EQ(ReadDisplayMode(path), (TDisplayMode{800, 600, 16, 75})) << length;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1)
            << length;
    }
}

TEST(PosixStorage, AHugeSparseFileIsReadToItsEndAndRefusedForWriting) {
    TempDir dir;
    const std::string path = dir / "huge.ini";
    WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), off_t{100} << 30), 0);  // 100 GiB of hole
    std::ofstream(path, std::ios::binary | std::ios::app)
        << "\n[Screen]\nWidth=1920\nHeight=1080\n";
    EXPECT_EQ(ReadDisplayMode(path), (TDisplayMode{1920, 1080, 32, 60}));
    const off_t size = StatOf(path).st_size;
    EXPECT_EQ(WriteFailure(path), "Unable to write to " + path);
    EXPECT_EQ(StatOf(path).st_size, size);
    EXPECT_EQ(dir.Listing(), "huge.ini\n");
}

// The reader takes a file in pieces of 256 KiB: lines, line ends and
// UTF-16 characters that straddle two pieces read as any other.
TEST(PosixStorage, ReadingInPiecesMissesNothingAtTheSeams) {
    const size_t piece = 256 * 1024;
    auto padded = [&](const std::string& tail_of_first_piece, size_t at) {
        return "; " + std::string(piece - at - 2 - tail_of_first_piece.size(), 'p') +
               tail_of_first_piece;
    };
    std::u16string utf16 = u";";
    utf16.append(piece / 2 - 3, u'p');                    // the BOM and ";" take 4 bytes
    utf16 += u"\U0001F600\r\n[Screen]\r\nWidth=800\r\n";  // the pair straddles the seam
    std::string utf16_bytes = "\xFF\xFE";
    for (char16_t unit : utf16)
        utf16_bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};

    std::string cr_only;
    for (int n = 0; cr_only.size() < 3 * piece; ++n)
        cr_only += "[S" + std::to_string(n) + "]\rx=1\r";
    struct Case {
        const char* name;
        std::string text;
        TDisplayMode mode;
    };
    const Case cases[] = {
        {"CR LF split by the seam",
         padded("\r", 0) + "\n[Screen]\r\nWidth=800\r\n",
         {800, 768, 32, 60}},
        {"section header split by the seam",
         padded("\r[Scr", 0) + "een]\rWidth=800\r",
         {800, 768, 32, 60}},
        {"value split by the seam", padded("\n[Screen]\nWidth=8", 0) + "00\n", {800, 768, 32, 60}},
        {"UTF-16 pair split by the seam", utf16_bytes, {800, 768, 32, 60}},
        {"CR-only lines over several pieces",
         cr_only + "[Screen]\rHeight=600\r",
         {1024, 600, 32, 60}},
        {"a line longer than a piece",
         std::string(3 * piece, 'x') + "\n[Screen]\nWidth=800\n",
         {800, 768, 32, 60}},
        // Lines before the section are skipped to the next "[" that begins a line.
        {"blanks before a header, split by the seam",
         padded("\n \t ", 0) + "[Screen]\nWidth=800\n",
         {800, 768, 32, 60}},
        {"a bracket after other text on the line, at the seam",
         padded("\nx ", 0) + "[Screen]\nWidth=800\n[Screen]\nHeight=600\n",
         {1024, 600, 32, 60}},
        {"brackets within lines before the section",
         "a[Screen]\n;[Screen]\n\t [x\n \0[Screen]\nWidth=1\n[Screen]\nWidth=800\n"s,
         {800, 768, 32, 60}},
        // In the section, only lines that may hold a key wanted are looked at.
        {"blanks before a key, split by the seam",
         "[Screen]\n" + padded("\n \t", 9) + " Width=800\n",
         {800, 768, 32, 60}},
        {"a key split by the seam",
         "[Screen]\r\n" + padded("\r\nWid", 10) + "th=800\r\n",
         {800, 768, 32, 60}},
        {"CR LF split by the seam before a key",
         "[Screen]\r\n" + padded("\r", 10) + "\nWidth=800\r\n",
         {800, 768, 32, 60}},
        {"keys with the same first letters, empty lines, a bracket",
         "[Screen]\r\n" + padded("\r\n\r", 10) +
             "\r\r\nWeight=5\r\n [x\r\nwidth=800\r\nWidth=1\r\n\tHeight=600\r\n[Other]\r\n"
             "BitsperPel=8\r\n",
         {800, 600, 32, 60}},
        {"keys of the section beyond what is kept",
         "[Screen]\n" + std::string(2 << 20, '\n') +
             [] {
                 std::string keys;
                 for (int n = 0; keys.size() < (3 << 20); ++n)
                     keys += "Key" + std::to_string(n) + "=1\n";
                 return keys;
             }() +
             "Height=600\nwidth=800\nWidth=1\n",
         {800, 600, 32, 60}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "s.ini", c.text);
        EXPECT_EQ(ReadDisplayMode(dir / "s.ini"), c.mode) << c.name;
    }
}

}  // namespace
