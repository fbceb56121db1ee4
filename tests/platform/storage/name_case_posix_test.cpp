// CUR.INI found on POSIX as Windows finds it: the exact name first, else the
// one file whose name differs only in letter case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "config/display_mode.h"
#include "platform/layer/winapi.h"
#include "support/print.h"
#include "support/temp_dir.h"

namespace {

using namespace winapi;

// Each case builds its own folder, then asks for CUR.INI twice, through the file attributes and
// through a load, and both must agree on whether a file was found.
TEST(NameCase, TheDefaultFileIsFoundWhateverItsLetterCase) {
    struct File {
        const char* name;
        int width;  // written into it; 0: a folder
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        int width_read;  // 0: CUR.INI counts as absent and the defaults are read
    };
    // No file here holds 1024, the default width, so a load that fell back to the defaults cannot
    // pass for one that read a file.
    const Case cases[] = {
        {"exact name", {{"CUR.INI", 800}}, 800},
        {"lower case", {{"cur.ini", 800}}, 800},
        {"a saved \"cur\"", {{"cur.INI", 800}}, 800},
        {"mixed case", {{"Cur.Ini", 800}}, 800},
        {"exact name among others", {{"cur.ini", 640}, {"CUR.INI", 800}, {"Cur.ini", 1280}}, 800},
        {"several, none exact: none is taken", {{"cur.ini", 640}, {"Cur.Ini", 1280}}, 0},
        {"a folder in another case", {{"cur.ini", 0}}, 0},
        {"only a longer name", {{"cur.ini.bak", 800}, {"xcur.ini", 800}}, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const File& file : c.files) {
            if (file.width == 0) {
                ::mkdir((dir / file.name).c_str(), 0755);
                continue;
            }
            // The temporary stream closes at the end of this statement, so the bytes are written
            // out before the load.
            std::ofstream(dir / file.name) << "[Screen]\nWidth=" << file.width << "\n";
        }
        const std::string path = dir / "CUR.INI";
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // A folder counts as not found, whether the lookup fails or reports the folder's
        // attributes.
        const bool found =
            attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ(found, c.width_read != 0) << c.what;
        EXPECT_EQ(ReadDisplayMode(path).Width, c.width_read ? c.width_read : 1024) << c.what;
        // The case's label decides this: one starting with "exact" must list CUR.INI, while
        // "several, none exact" must not. Keep that prefix for cases that create CUR.INI.
        EXPECT_EQ(dir.Listing().find("CUR.INI") != std::string::npos,
                  std::string(c.what).starts_with("exact"))
            << c.what << ": nothing is renamed or added";
    }
}

}  // namespace
