// The record that the Windows file dialogs are given, for the main form's
// dialogs as they are designed.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/widgets/win32/file_dialog_win32.h"

namespace {

// Builds the request the dialogs are designed with, turns it into a FileDialogRecord and compares
// the OPENFILENAMEW fields, for opening and saving alike. The second test replaces only the file
// name and reads it back through FileName(), whole when it fits the buffer and cut when it does
// not.
widgets::FileDialogRequest DesignedRequest(bool save) {
    widgets::FileDialogRequest request;  // as the layer's Execute fills it
    request.save = save;
    request.filters = ParseFilter("Configuration File(*.INI)|*.INI");
    request.filter_index = 1;
    request.file_name = "CUR.INI";
    request.default_ext = "*.INI";
    return request;
}

TEST(FileDialogRecord, HoldsExactlyTheDesignedSettings) {
    for (bool save : {false, true}) {
        HWND owner = reinterpret_cast<HWND>(0x1234);
        win32_backend::FileDialogRecord dialog(DesignedRequest(save), owner);
        const OPENFILENAMEW& r = dialog.record;
        EXPECT_EQ(r.lStructSize, sizeof(OPENFILENAMEW));
        EXPECT_EQ(r.hwndOwner, owner);
        // The array's size counts the literal's own terminator, so memcmp also covers the second
        // zero that ends the list; a string comparison would stop after the first part.
        const wchar_t filter[] = L"Configuration File(*.INI)\0*.INI\0";  // and the closing zero
        EXPECT_EQ(std::memcmp(r.lpstrFilter, filter, sizeof filter), 0);
        EXPECT_EQ(r.nFilterIndex, 1u);
        EXPECT_EQ(r.lpstrCustomFilter, nullptr);
        EXPECT_STREQ(r.lpstrFile, L"CUR.INI");
        EXPECT_EQ(r.nMaxFile, 260u);
        EXPECT_EQ(r.lpstrInitialDir, nullptr);
        EXPECT_EQ(r.lpstrTitle, nullptr);
        EXPECT_STREQ(r.lpstrDefExt, L"*.INI");
        EXPECT_EQ(r.Flags,
                  DWORD{OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING});
        EXPECT_NE(r.lpfnHook, nullptr);
        EXPECT_EQ(r.FlagsEx, 0u);
    }
}

TEST(FileDialogRecord, OffersTheLastPathAndCutsWhatTheBufferCannotHold) {
    widgets::FileDialogRequest request = DesignedRequest(true);
    request.file_name = "C:\\modes\\last.INI";
    EXPECT_EQ(win32_backend::FileDialogRecord(request, nullptr).FileName(), L"C:\\modes\\last.INI");
    // Of 300 characters 259 remain, as the buffer of 260 keeps one place for the closing zero.
    request.file_name = std::string(300, 'x');
    EXPECT_EQ(win32_backend::FileDialogRecord(request, nullptr).FileName(),
              std::wstring(259, L'x'));
}

}  // namespace
