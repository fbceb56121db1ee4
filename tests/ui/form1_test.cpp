// The main window as built from its description, with headless windows.
#include "ui/form1.h"

#include <gtest/gtest.h>

#include "doubles/fake_os.h"
#include "doubles/headless_widgets.h"

namespace {

// Builds the main window on fake system and widget layers, then checks its designed properties,
// button layout, file dialog settings, click actions and scaling. Every test gets its own form,
// constructed as a fixture member before SetUp clears the shared fakes, so the counts of dialogs,
// messages and queries start after construction. The click tests drive the form through its
// buttons and then read what the fakes recorded.
class Form1Test : public testing::Test {
protected:
    void SetUp() override {
        ResetFakeOs();
        ResetHeadless();
        TheFakeOs().display.dmPelsWidth = 1024;
    }
    TForm1 form{nullptr};
};

TEST_F(Form1Test, HoldsTheDesignedWindow) {
    EXPECT_EQ(form.Name, "Form1");
    EXPECT_EQ(form.Caption, "Form1");
    EXPECT_EQ(form.ClientWidth, 242);
    EXPECT_EQ(form.ClientHeight, 190);
    EXPECT_EQ(form.Left, 0);
    EXPECT_EQ(form.Top, 0);
    EXPECT_EQ(form.Color, clBtnFace);
    EXPECT_EQ(form.Font.Name, "Tahoma");
    // A negative height measures the characters without internal leading, as Windows fonts do: 8
    // points at 96 pixels per inch is 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(form.Font.Height, -11);
    EXPECT_TRUE(form.Font.Style.empty());
    EXPECT_EQ(form.Font.Color, clWindowText);
    EXPECT_EQ(form.Font.Charset, DEFAULT_CHARSET);
    EXPECT_FALSE(form.OldCreateOrder);
    EXPECT_EQ(form.PixelsPerInch, 96);
    EXPECT_EQ(form.TextHeight, 13);
}

TEST_F(Form1Test, ButtonsStandInOneColumnInTabOrder) {
    // Left and width are not in the table because the buttons share them: 8 and 225.
    struct Expected {
        TButton* button;
        const char* name;
        int top, height;
        const char* caption;
        int tab_order;
    };
    // The gaps differ slightly: Button1 ends at 8 + 49 = 57, 7 pixels above Button2, which ends at
    // 64 + 57 = 121, 6 above Button3.
    const Expected expected[] = {
        {form.Button1, "Button1", 8, 49, "Save Current Configuration to File", 0},
        {form.Button2, "Button2", 64, 57, "Load Configuration from File", 1},
        {form.Button3, "Button3", 127, 58, "Use Default CUR.INI", 2},
    };
    ASSERT_EQ(form.Buttons(), (std::vector<TButton*>{form.Button1, form.Button2, form.Button3}));
    for (const Expected& e : expected) {
        // Fatal, because the checks below dereference the pointer.
        ASSERT_NE(e.button, nullptr) << e.name;
        EXPECT_EQ(e.button->Name, e.name);
        EXPECT_EQ(e.button->Left, 8) << e.name;
        EXPECT_EQ(e.button->Top, e.top) << e.name;
        EXPECT_EQ(e.button->Width, 225) << e.name;
        EXPECT_EQ(e.button->Height, e.height) << e.name;
        EXPECT_EQ(e.button->Caption, e.caption) << e.name;
        EXPECT_EQ(e.button->TabOrder, e.tab_order) << e.name;
    }
    EXPECT_EQ(form.ClientWidth - (8 + 225), 9);    // 9 pixels on the right
    EXPECT_EQ(form.ClientHeight - (127 + 58), 5);  // 5 below Button3
}

TEST_F(Form1Test, DialogsAskWithTheirSettings) {
    // What the file dialogs hand the system, as the save and load buttons
    // run them: the designed settings, and the defaults for the rest.
    form.Button1->Click();
    form.Button2->Click();
    const auto& requests = TheHeadlessScript().file_dialogs;
    // Fatal, because both entries are indexed at the end of the test.
    ASSERT_EQ(requests.size(), 2u);
    for (const widgets::FileDialogRequest& request : requests) {
        EXPECT_EQ(request.default_ext, "*.INI");
        EXPECT_EQ(request.file_name, "CUR.INI");
        using Filter = std::pair<std::string, std::string>;
        EXPECT_EQ(request.filters, (std::vector<Filter>{{"Configuration File(*.INI)", "*.INI"}}));
        EXPECT_EQ(request.filter_index, 1);
        EXPECT_EQ(request.initial_dir, "");
        EXPECT_EQ(request.title, "");
    }
    // Requests are recorded in click order, so the save dialog comes first.
    EXPECT_TRUE(requests[0].save);
    EXPECT_FALSE(requests[1].save);
}

TEST_F(Form1Test, EachButtonRunsItsOwnAction) {
    // Button1 asks where to save, Button2 what to load, Button3 asks nothing
    // and, with no CUR.INI, shows the message.
    form.Button1->Click();
    form.Button2->Click();
    form.Button3->Click();
    auto& ui = TheHeadlessScript();
    ASSERT_EQ(ui.file_dialogs.size(), 2u);
    EXPECT_TRUE(ui.file_dialogs[0].save);
    EXPECT_FALSE(ui.file_dialogs[1].save);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Please put the \"CUR.INI\" to the same directory!");
    // The total for the three clicks; it does not show which click made which query.
    EXPECT_EQ(TheFakeOs().queries.size(), 3u);
}

TEST_F(Form1Test, ScalesToTheScreen) {
    // A factor of 1.5, with halves rounded away from zero: Button3's top 127 becomes 190.5, then
    // 191, and the font height -11 becomes -16.5, then -17. Rounding halves to even would give 190
    // and -16.
    form.ScaleBy(144, 96);
    EXPECT_EQ(form.ClientWidth, 363);
    EXPECT_EQ(form.ClientHeight, 285);
    EXPECT_EQ(form.Font.Height, -17);
    EXPECT_EQ(form.PixelsPerInch, 144);
    EXPECT_EQ(form.Button1->Left, 12);
    EXPECT_EQ(form.Button1->Width, 338);
    EXPECT_EQ(form.Button1->Height, 74);
    EXPECT_EQ(form.Button3->Top, 191);

    // A second form, since the first is already scaled; equal numbers must leave the sizes
    // unchanged.
    TForm1 unscaled(nullptr);
    unscaled.ScaleBy(96, 96);
    EXPECT_EQ(unscaled.ClientWidth, 242);
    EXPECT_EQ(unscaled.Button2->Height, 57);
}

}  // namespace
