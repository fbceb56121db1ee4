// The main window as built from its description, with headless windows.
#include "ui/form1.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_os.h"
#include "platform/headless/headless_widgets.h"

namespace {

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
    EXPECT_EQ(form.Font.Height, -11);
    EXPECT_TRUE(form.Font.Style.empty());
    EXPECT_EQ(form.Font.Color, clWindowText);
    EXPECT_EQ(form.Font.Charset, DEFAULT_CHARSET);
    EXPECT_FALSE(form.OldCreateOrder);
    EXPECT_EQ(form.PixelsPerInch, 96);
    EXPECT_EQ(form.TextHeight, 13);
    // and the defaults that shape what the user sees
    EXPECT_EQ(form.Position, poDefaultPosOnly);
    EXPECT_EQ(form.BorderStyle, bsSizeable);
    EXPECT_EQ(form.BorderIcons, (std::set<TBorderIcon>{biSystemMenu, biMinimize, biMaximize}));
    EXPECT_TRUE(form.Scaled);
    EXPECT_FALSE(form.AutoScroll);
}

TEST_F(Form1Test, ButtonsStandInOneColumnInTabOrder) {
    struct Expected {
        TButton* button;
        const char* name;
        int top, height;
        const char* caption;
        int tab_order;
    };
    const Expected expected[] = {
        {form.Button1, "Button1", 8, 49, "Save Current Configuration to File", 0},
        {form.Button2, "Button2", 64, 57, "Load Configuration from File", 1},
        {form.Button3, "Button3", 127, 58, "Use Default CUR.INI", 2},
    };
    ASSERT_EQ(form.Buttons(), (std::vector<TButton*>{form.Button1, form.Button2, form.Button3}));
    for (const Expected& e : expected) {
        ASSERT_NE(e.button, nullptr) << e.name;
        EXPECT_EQ(e.button->Name, e.name);
        EXPECT_EQ(e.button->Left, 8) << e.name;
        EXPECT_EQ(e.button->Top, e.top) << e.name;
        EXPECT_EQ(e.button->Width, 225) << e.name;
        EXPECT_EQ(e.button->Height, e.height) << e.name;
        EXPECT_EQ(e.button->Caption, e.caption) << e.name;
        EXPECT_EQ(e.button->TabOrder, e.tab_order) << e.name;
        EXPECT_FALSE(e.button->Default || e.button->Cancel) << e.name;
        EXPECT_EQ(e.button->Anchors, (std::set<TAnchorKind>{akLeft, akTop})) << e.name;
    }
    EXPECT_EQ(form.ClientWidth - (8 + 225), 9);    // 9 pixels on the right
    EXPECT_EQ(form.ClientHeight - (127 + 58), 5);  // 5 below Button3
}

TEST_F(Form1Test, DialogsHoldTheirSettings) {
    for (TOpenDialog* dialog : {form.OpenDialog1, static_cast<TOpenDialog*>(form.SaveDialog1)}) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->DefaultExt, "*.INI");
        EXPECT_EQ(dialog->FileName, "CUR.INI");
        EXPECT_EQ(dialog->Filter, "Configuration File(*.INI)|*.INI");
        EXPECT_EQ(dialog->FilterIndex, 1);
        EXPECT_EQ(dialog->Options, (std::set<TOpenOption>{ofHideReadOnly, ofEnableSizing}));
        EXPECT_EQ(dialog->InitialDir, "");
        EXPECT_EQ(dialog->Title, "");
    }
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
    EXPECT_EQ(TheFakeOs().queries.size(), 3u);
}

TEST_F(Form1Test, ScalesToTheScreen) {
    form.ScaleBy(144, 96);
    EXPECT_EQ(form.ClientWidth, 363);
    EXPECT_EQ(form.ClientHeight, 285);
    EXPECT_EQ(form.Font.Height, -17);
    EXPECT_EQ(form.PixelsPerInch, 144);
    EXPECT_EQ(form.Button1->Left, 12);
    EXPECT_EQ(form.Button1->Width, 338);
    EXPECT_EQ(form.Button1->Height, 74);
    EXPECT_EQ(form.Button3->Top, 191);

    TForm1 unscaled(nullptr);
    unscaled.ScaleBy(96, 96);
    EXPECT_EQ(unscaled.ClientWidth, 242);
    EXPECT_EQ(unscaled.Button2->Height, 57);
}

}  // namespace
