// The configuration file and the file calls on Windows: the read-only mark,
// the system's own path forms, devices.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/display_mode.h"
#include "platform/layer/sysutils.h"
#include "platform/layer/winapi.h"
#include "support/print.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace {

TEST(WriteDisplayMode, ReadOnlyFileIsRefusedAndKept) {
    TempDir dir;
    const std::string path = dir / "ro.ini";
    WriteFile(path, "[Screen]\r\nWidth=800\r\n");
    // On Windows, taking away owner_write sets the read-only attribute; the assertion below
    // confirms it, so the refusal that follows has a known cause.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);  // the read-only mark
    ASSERT_NE(winapi::GetFileAttributesA(path.c_str()) & winapi::FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(WriteFailure(path), "Unable to write to " + path);
    EXPECT_EQ(ReadFile(path), "[Screen]\r\nWidth=800\r\n");
    EXPECT_EQ(dir.Listing(), "ro.ini\n");

    // With only the mark cleared, the same path saves, so nothing else about the file caused the
    // refusal.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(WriteFailure(path), "no failure");
    EXPECT_EQ(ReadDisplayMode(path), kDefaults);
    EXPECT_EQ(dir.Listing(), "ro.ini\n");
}

TEST(WriteDisplayMode, TakesEitherDelimiterAndBareNames) {
    TempDir dir;
    // generic_string() turns backslashes into forward slashes, so the whole path reaches the save
    // without a single backslash.
    const std::string slashed = dir.path().generic_string() + "/slashed.ini";
    WriteDisplayMode(slashed, {800, 600, 16, 75});
    EXPECT_EQ(ReadDisplayMode(dir / "slashed.ini"), (TDisplayMode{800, 600, 16, 75}));

    // The current directory belongs to the whole process, and Windows will not remove a folder
    // that is current, so it is put back before dir goes. Reading by full path afterwards shows
    // that the bare name landed in that folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    WriteDisplayMode("bare.ini", kDefaults);
    WriteDisplayMode("bare.ini", {640, 480, 8, 70});  // and replaced in place
    std::filesystem::current_path(before);
    EXPECT_EQ(ReadDisplayMode(dir / "bare.ini"), (TDisplayMode{640, 480, 8, 70}));
    EXPECT_EQ(dir.Listing(), "bare.ini\nslashed.ini\n");
}

TEST(ReadDisplayMode, DeviceGivesDefaults) {
    // NUL opens like a file but ends at once, so no key is found and each value stays at its
    // default.
    EXPECT_EQ(ReadDisplayMode("NUL"), kDefaults);
}

TEST(FileCalls, AreTheSystemsOwn) {
    TempDir dir;
    WriteFile(dir / "f.ini", "");
    using namespace winapi;
    EXPECT_EQ(PathDelim, '\\');
    // The failure value has all its bits set, so it is compared whole: a test for one flag would
    // find that flag set.
    EXPECT_EQ(GetFileAttributesA((dir / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(dir.path().string().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileAttributesA((dir / "f.ini").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    char buffer[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer, length), std::filesystem::current_path().string());
    // On success the count leaves out the closing null; when the buffer is too small it includes
    // it. A path of 20 characters gives 20 above and 21 here.
    EXPECT_EQ(GetCurrentDirectoryA(2, buffer), length + 1);  // too small: the size it needs
    // At a drive's root the system reports the closing backslash.
    std::filesystem::current_path(dir.path().root_path());
    const DWORD root_length = GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer, root_length), dir.path().root_path().string());
    EXPECT_EQ(buffer[root_length - 1], '\\');
    std::filesystem::current_path(before);
}

}  // namespace
