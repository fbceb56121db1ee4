// Names in the system's ANSI code page, as the file dialogs hand them on
// and the storage and the title take them. Run once per code page: Wine
// takes the code page from the locale (1252 for en_US, 932 for ja_JP).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/layer/forms.h"
#include "platform/widgets/win32/file_dialog_win32.h"
#include "support/print.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace {

namespace fs = std::filesystem;
using win32_backend::ToAnsiPath;

// The code pages the cases know; another one is a mistake in the set-up.
const std::set<UINT> kKnownCodePages = {1252, 932};

std::string Narrow(const std::wstring& wide) {
    return ToAnsiPath(wide).path;
}

size_t EntriesIn(const fs::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(folder)) ++count;
    return count;
}

// A name the user chose in a dialog (in the wide form), beside a.ini, the
// file a best-fit look-alike of ā.ini would be.
struct NameCase {
    const wchar_t* name;      // relative to a fresh folder; its folders are made first
    std::set<UINT> holds_it;  // the code pages that hold every character
};

TEST(CodePage, ANameIsSavedExactlyOrRefusedNeverReplacedByALookAlike) {
    const UINT code_page = ::GetACP();
    ASSERT_TRUE(kKnownCodePages.count(code_page)) << code_page;
    const NameCase cases[] = {
        {L"\u0101.ini", {}},                // ā: not even in 932
        {L"Gr\u00f6\u00dfe.ini", {1252}},   // Größe
        {L"\u8868.ini", {932}},             // 表: 0x95 0x5C, a "\" as its second byte
        {L"\u8868\u793a.ini", {932}},       // 表示
        {L"ab\u8868.ini", {932}},           // ab表
        {L"\u30bd\\\u8868.ini", {932}},     // in the folder ソ (0x83 0x5C)
        {L"\u8868\\sub\\mode.ini", {932}},  // in a folder 表 and below it
        {L"plain\\CUR.INI", {1252, 932}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        TempDir dir;
        const fs::path base = dir.path();
        WriteFile(dir / "a.ini", "[Screen]\r\nWidth=1\r\n");
        const fs::path chosen = base / c.name;
        fs::create_directories(chosen.parent_path());
        const size_t entries_before = EntriesIn(base);

        const win32_backend::AnsiPath path = ToAnsiPath(chosen.wstring());
        EXPECT_EQ(path.exact, c.holds_it.count(code_page) == 1);
        if (path.exact) {
            EXPECT_EQ(WriteFailure(path.path), "no failure");
            EXPECT_TRUE(fs::is_regular_file(chosen));  // where the user chose, by its wide name
            EXPECT_EQ(fs::file_size(chosen), 63u);     // the five lines of a new file
            EXPECT_EQ(EntriesIn(base), entries_before + 1);
        } else {
            EXPECT_NE(path.path.find('?'), std::string::npos);
            EXPECT_EQ(WriteFailure(path.path), "Unable to write to " + path.path);
            EXPECT_EQ(EntriesIn(base), entries_before);  // nothing made, nothing left
        }
        EXPECT_EQ(ReadFile(dir / "a.ini"), "[Screen]\r\nWidth=1\r\n");
    }
}

TEST(CodePage, TheTitleIsFoundByCharacters) {
    if (::GetACP() != 932) GTEST_SKIP() << "double-byte names: code page 932";
    // ソ ends in the byte of "\", ア (0x83 0x41) in that of "A", which stays.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\\u30bd\\PROGRAM.EXE", L"Program"},
        {L"C:\\x\\\u30bd.EXE", L"\u30bd"},
        {L"C:\\x\\\u30a2PP.Tool.EXE", L"\u30a2pp"},
        {L"C:\\x\\P\u30a2A.EXE", L"P\u30a2a"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(TitleFromFileName(Narrow(path)), Narrow(title)) << Narrow(path);
    // Cut at 255 bytes, never inside a character.
    const std::string long_name = Narrow(L"C:\\x\\AB" + std::wstring(200, L'\u8868'));
    EXPECT_EQ(TitleFromFileName(long_name), "Ab" + long_name.substr(7, 252));
}

// A path of more bytes than MAX_PATH in fewer characters: chosen in a
// dialog, offered again, and saved to, whole.
TEST(CodePage, APathIsMeasuredInCharactersNotBytes) {
    if (::GetACP() != 932) GTEST_SKIP() << "double-byte names: code page 932";
    TempDir dir;
    // Two folders of 65 characters of 130 bytes each (a host's name holds
    // 255 bytes, 表 takes three of them there).
    const std::wstring folders = std::wstring(65, L'\u8868') + L"\\" + std::wstring(65, L'\u8868');
    fs::create_directories(dir.path() / folders);
    const std::wstring chosen = (dir.path() / folders / L"m.ini").wstring();
    ASSERT_LT(chosen.size(), size_t{MAX_PATH});
    const std::optional<std::string> path = win32_backend::ChosenPath(chosen, true);
    ASSERT_TRUE(path.has_value()) << "came back as a cancel";
    EXPECT_GE(path->size(), size_t{MAX_PATH});  // bytes
    EXPECT_EQ(*path, Narrow(chosen));
    EXPECT_EQ(WriteFailure(*path), "no failure");
    EXPECT_EQ(fs::file_size(dir.path() / folders / L"m.ini"), 63u);

    // Offered again as the dialog's name, whole.
    widgets::FileDialogRequest request;
    request.save = true;
    request.file_name = *path;
    EXPECT_EQ(win32_backend::FileDialogRecord(request, nullptr).FileName(), chosen);

    // The limit itself is in characters: 259 are taken, 260 are not, and a
    // name that does not fit is cut between characters.
    const std::wstring longest = L"C:\\" + std::wstring(MAX_PATH - 4, L'\u8868');
    EXPECT_EQ(win32_backend::ChosenPath(longest, true), Narrow(longest));
    EXPECT_EQ(win32_backend::ChosenPath(longest + L"x", true), std::nullopt);
    request.file_name = Narrow(longest + L"\u8868\u8868");
    EXPECT_EQ(win32_backend::FileDialogRecord(request, nullptr).FileName(), longest);
}

}  // namespace
