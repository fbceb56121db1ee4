// How a save replaces a file on POSIX, and how a read streams it: what the
// user set up around a file stays as it was, and nothing is left behind.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "config/display_mode.h"
#include "platform/layer/sysutils.h"
#include "support/as_user.h"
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

// Saves of a 1 MB file killed at random moments: the file is always the
// old or the new bytes, and nothing else is left in the folder.
TEST(PosixStorage, KilledSavesLeaveTheFileWholeAndNothingBehind) {
    TempDir dir;
    const std::string path = dir / "big.ini";
    const std::string filler = "; " + std::string(1 << 20, 'c') + "\n";
    WriteFile(path, filler + "[Screen]\nWidth=1\n");
    WriteDisplayMode(path, {1, 1, 1, 1});
    const std::string one = ReadFile(path);
    WriteDisplayMode(path, {2, 2, 2, 2});
    const std::string two = ReadFile(path);
    for (int trial = 0; trial < 40; ++trial) {
        pid_t child = ::fork();
        if (child == 0) {
            for (int32_t n = 0;; ++n)
                WriteDisplayMode(path, {1 + (n & 1), 1 + (n & 1), 1 + (n & 1), 1 + (n & 1)});
        }
        ::usleep(static_cast<useconds_t>(500 + trial * 150));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = ReadFile(path);
        ASSERT_TRUE(now == one || now == two) << "trial " << trial;
    }
    // A copy left by a killed save is cleared by the next one; a live
    // process's is not touched.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    WriteFile(dir / (".displaymode." + std::to_string(dead) + ".123456"), "stale");
    WriteFile(dir / ".displaymode.1.123456", "at work");
    WriteDisplayMode(path, kDefaults);
    EXPECT_EQ(dir.Listing(), ".displaymode.1.123456\nbig.ini\n");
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
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "s.ini", c.text);
        EXPECT_EQ(ReadDisplayMode(dir / "s.ini"), c.mode) << c.name;
    }
}

}  // namespace
