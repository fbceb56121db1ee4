// The configuration file on POSIX systems: devices, pipes, links,
// permission bits, file-size limits and other users.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/display_mode.h"
#include "platform/layer/sysutils.h"
#include "support/print.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace {

TEST(ReadDisplayMode, NoRegularFileGivesDefaults) {
    TempDir dir;
    EXPECT_EQ(ReadDisplayMode("/dev/zero"), kDefaults);        // a device without end
    ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0600), 0);  // no writer: would block
    EXPECT_EQ(ReadDisplayMode(dir / "pipe.ini"), kDefaults);
}

TEST(WriteDisplayMode, FollowsLinksAndKeepsPermissionBits) {
    TempDir dir;
    WriteFile(dir / "real.ini", "[Screen]\nWidth=1\n");
    ::chmod((dir / "real.ini").c_str(), 0640);
    std::filesystem::create_symlink("real.ini", dir / "link.ini");
    WriteDisplayMode(dir / "link.ini", kDefaults);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadDisplayMode(dir / "real.ini"), kDefaults);
    struct stat st;
    ASSERT_EQ(::stat((dir / "real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Listing(), "link.ini\nreal.ini\n");
}

// Runs `body` in a child process and gives its exit status.
template <typename Body>
int InChild(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(WriteDisplayMode, FileSizeLimitMidWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string old_text = "; " + std::string(500, 'c') + "\n[Screen]\nWidth=1\n";
    WriteFile(dir / "big.ini", old_text);
    int status = InChild([&] {
        struct rlimit limit = {100, 100};  // the new file is over 500 bytes
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return WriteFailure(dir / "big.ini") == "Unable to write to " + (dir / "big.ini") ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadFile(dir / "big.ini"), old_text);
    EXPECT_EQ(dir.Listing(), "big.ini\n");
}

}  // namespace
