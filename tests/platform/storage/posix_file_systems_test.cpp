// Saves on real file systems (loop-mounted images) and in the odd places
// where files live: what each file system keeps beside a file's bytes is
// kept, and a save is refused only when the file truly cannot be written.
// Every case needs root and is skipped without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "config/display_mode.h"
#include "platform/layer/sysutils.h"
#include "support/as_user.h"
#include "support/loop_image.h"
#include "support/print.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace {

const std::string kNewFile =
    "[Screen]\r\nWidth=1024\r\nHeight=768\r\nBitsperPel=32\r\nFrequency=60\r\n";

// The names in a folder, sorted, one a line; a file system's own folders
// (ext4's lost+found) left out.
std::string ListingOf(const std::string& folder) {
    return RunCommand("ls -A " + folder + " | grep -vx lost+found").first;
}

#define SKIP_UNLESS_MOUNTED(image) \
    if (!(image).unavailable().empty()) GTEST_SKIP() << (image).unavailable()

// A new file and an existing one, on each file system: FAT and exFAT have
// no hard links and no modes, NTFS goes through FUSE.
TEST(PosixFileSystems, NewAndExistingFilesAreSavedOnEveryFileSystem) {
    for (const char* kind : {"ext4", "vfat", "exfat", "ntfs"}) {
        LoopImage image(kind);
        SKIP_UNLESS_MOUNTED(image);
        EXPECT_EQ(WriteFailure(image / "new.ini"), "no failure") << kind;
        EXPECT_EQ(ReadFile(image / "new.ini"), kNewFile) << kind;
        WriteFile(image / "old.ini", "; mine\r\n[Screen]\r\nWidth=1\r\n");
        WriteDisplayMode(image / "old.ini", {800, 600, 16, 75});
        EXPECT_EQ(ReadFile(image / "old.ini"),
                  "; mine\r\n[Screen]\r\nWidth=800\r\nHeight=600\r\nBitsperPel=16\r\n"
                  "Frequency=75\r\n")
            << kind;
        EXPECT_EQ(ListingOf(image.path()), "new.ini\nold.ini\n") << kind;
    }
}

// What a file carries besides its bytes survives a save: the ACL (a named
// user keeps access, the group stays read-only), extended attributes, the
// file flags; on NTFS its hidden attribute.
TEST(PosixFileSystems, AclsAttributesAndFlagsAreKept) {
    struct Case {
        const char* kind;
        std::string setup;  // run on the file, named by $F
        std::string show;   // what must read the same after the save
    };
    const Case cases[] = {
        {"ext4",
         "chmod 640 $F && setfacl -m u:nobody:rw,g::r $F && setfattr -n user.xdg.tags -v work $F "
         "&& chattr +d $F",
         "stat -c %a $F; getfacl -c $F; getfattr -d $F; lsattr $F | cut -c1-22"},
        {"ntfs", "setfattr -n system.ntfs_attrib_be -v 0x00000022 $F",
         "getfattr -e hex -n system.ntfs_attrib_be $F"},
        // The project its blocks count towards (for project quotas).
        {"xfs", "chattr -p 42 $F", "lsattr -p $F | awk '{print $1}'"},
    };
    for (const Case& c : cases) {
        LoopImage image(c.kind);
        SKIP_UNLESS_MOUNTED(image);
        const std::string file = image / "f.ini";
        WriteFile(file, "[Screen]\nWidth=1\n");
        auto [set, ok] = RunCommand("F=" + file + "; " + c.setup);
        ASSERT_TRUE(ok) << set;
        const std::string before = RunCommand("F=" + file + "; " + c.show).first;
        WriteDisplayMode(file, {800, 600, 16, 75});
        EXPECT_EQ(ReadDisplayMode(file), (TDisplayMode{800, 600, 16, 75})) << c.kind;
        EXPECT_EQ(RunCommand("F=" + file + "; " + c.show).first, before) << c.kind;
        EXPECT_EQ(ListingOf(image.path()), "f.ini\n") << c.kind;
    }
}

// A new file takes its permissions as any program's new file does: from
// the umask and the folder's default ACL, not a mode forced on it after.
TEST(PosixFileSystems, NewFilesTakeTheFoldersDefaultAcl) {
    LoopImage image("ext4");
    SKIP_UNLESS_MOUNTED(image);
    auto [set, ok] = RunCommand("mkdir " + (image / "shared") +
                                " && setfacl -d -m u:nobody:rw,o::- " + (image / "shared"));
    ASSERT_TRUE(ok) << set;
    const mode_t mask = ::umask(022);
    WriteDisplayMode(image / "shared/new.ini", kDefaults);
    ::umask(mask);
    EXPECT_EQ(RunCommand("getfacl -cp " + (image / "shared/new.ini")).first,
              "user::rw-\nuser:nobody:rw-\ngroup::r-x\t#effective:r--\nmask::rw-\nother::---\n\n");
}

// A new file in an append-only folder (which takes new names but lets none
// go): it takes its name whole, with one link, and no copy of ours stays
// there, save after save, for root and for a user.
TEST(PosixFileSystems, NewFilesInAnAppendOnlyFolderLeaveNoCopy) {
    LoopImage image("ext4");
    SKIP_UNLESS_MOUNTED(image);
    const std::string folder = image / "d";
    auto [set, ok] =
        RunCommand("mkdir " + folder + " && chmod 777 " + folder + " && chattr +a " + folder);
    ASSERT_TRUE(ok) << set;
    const std::string root_failure = WriteFailure(folder + "/root.ini");
    const std::string root_again = WriteFailure(folder + "/root.ini");
    auto [user_output, user_status] = WriteAsUser(folder + "/user.ini");
    const std::string listing = ListingOf(folder);
    const std::string root_content = ReadFile(folder + "/root.ini");
    const std::string user_content = ReadFile(folder + "/user.ini");
    struct stat root_st {
    }, user_st{};
    ::stat((folder + "/root.ini").c_str(), &root_st);
    ::stat((folder + "/user.ini").c_str(), &user_st);
    RunCommand("chattr -a " + folder);
    EXPECT_EQ(root_failure, "no failure");
    EXPECT_EQ(root_again, "no failure");
    EXPECT_EQ(user_status, 0) << user_output;
    EXPECT_EQ(listing, "root.ini\nuser.ini\n");
    EXPECT_EQ(root_content, kNewFile);
    EXPECT_EQ(user_content, kNewFile);
    EXPECT_EQ(root_st.st_nlink, 1u);
    EXPECT_EQ(user_st.st_nlink, 1u);
}

// The places where a rename cannot replace the file: an append-only folder
// (where a copy, once named, could not be removed again), a file that is a
// mount point of its own, a disk too full for a copy. The file is written in place there.
TEST(PosixFileSystems, FilesThatCannotBeRenamedOverAreWrittenInPlace) {
    struct Case {
        const char* name;
        std::string setup, cleanup;  // run in the folder
    };
    const Case cases[] = {
        {"append-only folder", "chattr +a .", "chattr -a ."},
        {"bind-mounted file", "mount --bind f.ini f.ini", "umount f.ini"},
        // No room for a copy; the new content fits in the file's own block.
        {"full disk", "dd if=/dev/zero of=lost+found/fill bs=1M 2>/dev/null; sync; true",
         "rm lost+found/fill"},
    };
    for (const Case& c : cases) {
        LoopImage image("ext4");
        SKIP_UNLESS_MOUNTED(image);
        WriteFile(image / "f.ini", "; mine\n[Screen]\nWidth=1\n");
        const std::string in = "cd " + image.path() + " && ";
        auto [set, ok] = RunCommand(in + c.setup);
        ASSERT_TRUE(ok) << set;
        const std::string failure = WriteFailure(image / "f.ini");
        const std::string content = ReadFile(image / "f.ini");
        const std::string listing = ListingOf(image.path());
        RunCommand(in + c.cleanup);
        EXPECT_EQ(failure, "no failure") << c.name;
        EXPECT_EQ(content,
                  "; mine\n[Screen]\nWidth=1024\nHeight=768\nBitsperPel=32\nFrequency=60\n")
            << c.name;
        EXPECT_EQ(listing, "f.ini\n") << c.name;
    }
}

// A root save in a folder of another user's, who swaps the folder for a
// link to another folder while saves run: the copy is made and renamed in
// the folder that holds the file, never in the other one.
TEST(PosixFileSystems, AFolderSwappedForALinkCannotSteerASave) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to save in another user's folder";
    TempDir dir;
    const std::string folder = dir / "theirs", other = dir / "other";
    auto [set, ok] = RunCommand("mkdir " + folder + " " + other + " && echo '[Screen]' > " +
                                folder + "/f.ini && chown -R nobody: " + folder + " && ln -s " +
                                other + " " + (dir / "swap"));
    ASSERT_TRUE(ok) << set;
    pid_t swapper = ::fork();
    if (swapper == 0)
        for (;;)
            ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, (dir / "swap").c_str(),
                        RENAME_EXCHANGE);
    for (int save = 0; save < 300; ++save) WriteFailure(folder + "/f.ini");
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    // Saves that opened the path while it led to the other folder may have
    // made a file there, as root; nothing of the other user's lands there.
    EXPECT_EQ(RunCommand("find " + other + " -user nobody").first, "");
}

// Without /proc (some containers and chroots) a new file is still made.
TEST(PosixFileSystems, NewFilesNeedNoProc) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to unmount /proc in a namespace of its own";
    TempDir dir;
    const std::string helper = std::string(WRITE_HELPER) + " " + (dir / "new.ini");
    const std::string output =
        RunCommand("unshare -m --propagation private sh -c 'umount -l /proc && " + helper + "'")
            .first;
    // (Its exit status is not looked at: a sanitized build fails at exit
    // without /proc.)
    EXPECT_EQ(output.find("Unable to write"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(dir / "new.ini"), kNewFile);
    EXPECT_EQ(dir.Listing(), "new.ini\n");
}

// Two instances in different containers (pid namespaces), saving in one
// folder at once: neither takes the other's copies for leftovers.
TEST(PosixFileSystems, InstancesInOtherContainersKeepTheirCopies) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make pid namespaces";
    TempDir dir;
    // Each helper gets another process number in its namespace.
    const std::string a = "unshare -p -f --mount-proc sh -c ':; " + std::string(WRITE_HELPER) +
                          " " + (dir / "a.ini") + " 300'";
    const std::string b = "unshare -p -f --mount-proc sh -c '/bin/true; " +
                          std::string(WRITE_HELPER) + " " + (dir / "b.ini") + " 300'";
    auto [output, ok] =
        RunCommand("(" + a + ") & (" + b + "); b=$?; wait $!; a=$?; " + "echo a=$a b=$b");
    EXPECT_EQ(output, "a=0 b=0\n");
    EXPECT_EQ(dir.Listing(), "a.ini\nb.ini\n");
}

}  // namespace
