// The component layer's own rules, with headless windows.
#include <gtest/gtest.h>

#include <tuple>

#include "doubles/headless_widgets.h"
#include "platform/layer/dialogs.h"
#include "platform/layer/forms.h"
#include "platform/layer/sysutils.h"

namespace {

// Pins down the layer's rules for titles, error texts, file names and filters, and for clicks,
// dialogs and startup. The plain TEST cases compare string functions with tables of expected
// results. The LayerTest cases put answers or a failure into the headless script, act through
// buttons, dialogs or an application, and read back what was asked or shown. That script is shared
// between tests, so the fixture resets it before each one. The last two cases end their process
// and therefore run as death tests.
TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstFullStopInLowerCaseAfterTheFirst) {
    // Both kinds of slash end the folder part. The cut at the first full stop leaves "My" of
    // "My.Tool.exe" and nothing of ".hidden". The longest title is 255 characters: of 300 letters,
    // one capital and 254 small ones remain.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Programs\\PROGRAM.EXE", "Program"},
        {"/usr/bin/displaymode", "displaymode"},
        {"/opt/x/DisplayMode.bin", "Displaymode"},
        {"/x/My.Tool.exe", "My"},
        {"/x/.hidden", ""},
        {"/x/" + std::string(300, 'A'), "A" + std::string(254, 'a')},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(TitleFromFileName(path), title) << path;
}

TEST(ErrorText, GetsAFullStopOnlyAfterACharacterAboveIt) {
    // The last character is compared by its code with "." (46): "!" (33) and "-" (45) lie below
    // and get no stop, "/" (47) lies just above and gets one. The byte A9 must be compared as
    // unsigned 169; as a signed char it would be negative and lose its stop.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Unable to write to /tmp/a.INI", "Unable to write to /tmp/a.INI."},
        {"ends with a stop.", "ends with a stop."},
        {"bang!", "bang!"},
        {"dash-", "dash-"},
        {"slash/", "slash/."},
        {"caf\xC3\xA9", "caf\xC3\xA9."},  // bytes above 127 count as above "."
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(WithFullStop(message), shown) << message;
}

class LayerTest : public testing::Test {
protected:
    void SetUp() override { ResetHeadless(); }
    HeadlessScript& ui() { return TheHeadlessScript(); }
};

TEST_F(LayerTest, DefaultDisplayDropsTheSilentKindAndShowsTheRest) {
    TButton button(nullptr);
    int runs = 0;
    // The error is taken by its own type and thrown as that type, so the layer can tell EAbort
    // from the others. DispatchClick has to catch it, or the exception would end the test.
    auto fail_with = [&](auto error) {
        button.OnClick = [&runs, error](TObject* sender) {
            ++runs;
            EXPECT_NE(sender, nullptr);
            throw error;
        };
        DispatchClick(button);
    };
    fail_with(EAbort("quiet"));
    EXPECT_TRUE(ui().error_boxes.empty());
    // The percent signs must come out unchanged: the message is text, not a format.
    fail_with(EIniFileException("Unable to write to /x/%s%n"));
    fail_with(std::runtime_error("other"));
    fail_with(Exception(""));
    // All four handlers ran, so the missing fourth box is due to EAbort and not to a lost click.
    EXPECT_EQ(runs, 4);
    ASSERT_EQ(ui().error_boxes.size(), 3u);
    EXPECT_EQ(ui().error_boxes[0].text, "Unable to write to /x/%s%n.");
    EXPECT_EQ(ui().error_boxes[0].caption, Application->Title);
    EXPECT_TRUE(ui().error_boxes[0].owned);
    EXPECT_EQ(ui().error_boxes[1].text, "other.");
    EXPECT_EQ(ui().error_boxes[2].text, "");
}

TEST_F(LayerTest, DialogRemembersItsLastConfirmedPath) {
    TSaveDialog save(nullptr);
    TOpenDialog open(nullptr);
    // The cast gives both pointers one type, which the braced list needs.
    for (TOpenDialog* dialog : {static_cast<TOpenDialog*>(&save), &open}) {
        dialog->FileName = "CUR.INI";
        dialog->Filter = "Configuration File(*.INI)|*.INI";
        dialog->DefaultExt = "*.INI";
    }
    // One answer is used up by each Execute, in order: four by save, the fifth by open.
    ui().file_dialog_answers = {"/home/u/a.INI", std::nullopt, "/" + std::string(259, 'x'),
                                std::string(), std::nullopt};
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, "/home/u/a.INI");
    EXPECT_FALSE(save.Execute());  // cancelled
    EXPECT_FALSE(save.Execute());  // 260 characters do not fit with the closing zero
    EXPECT_FALSE(save.Execute());  // nothing chosen
    EXPECT_EQ(save.FileName, "/home/u/a.INI");
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName, "CUR.INI");

    // Each entry holds what a dialog was opened with. The fourth still starts from
    // "/home/u/a.INI", so the path that was too long before it was not kept.
    const auto& asked = ui().file_dialogs;
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].file_name, "CUR.INI");
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(
        asked[0].filters,
        (std::vector<std::pair<std::string, std::string>>{{"Configuration File(*.INI)", "*.INI"}}));
    EXPECT_EQ(asked[0].filter_index, 1);
    EXPECT_EQ(asked[0].default_ext, "*.INI");
    EXPECT_EQ(asked[1].file_name, "/home/u/a.INI");
    EXPECT_EQ(asked[3].file_name, "/home/u/a.INI");
    EXPECT_EQ(asked[4].file_name, "CUR.INI");
    EXPECT_FALSE(asked[4].save);
}

TEST(FileNames, TypedNamesWithoutExtensionGetTheDefaultOne) {
    // Only the last part of the path is searched for an extension, so the stop in "/d.x/mode" does
    // not count. A closing stop counts as an extension, and a path without a name is left alone.
    // The star of "*.INI" is not added.
    const std::pair<std::string, std::string> cases[] = {
        {"/d/mode", "/d/mode.INI"},
        {"/d/mode.ini", "/d/mode.ini"},
        {"/d.x/mode", "/d.x/mode.INI"},
        {"/d/mode.", "/d/mode."},
        {"/d/", "/d/"},
    };
    for (const auto& [typed, completed] : cases)
        EXPECT_EQ(CompleteFileName(typed, "*.INI"), completed) << typed;
    EXPECT_EQ(CompleteFileName("/d/mode", ""), "/d/mode");
}

TEST(FileNames, SplitIntoFolderAndName) {
    // The folder loses its closing slash, except for the root, which would otherwise become empty.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"/d/e/mode.ini", "/d/e", "mode.ini"},
        {"/mode.ini", "/", "mode.ini"},
        {"mode.ini", "", "mode.ini"},
        {"/d/", "/d", ""},
        {"", "", ""},
    };
    for (const auto& [path, folder, name] : cases) {
        EXPECT_EQ(ExtractFileDir(path), folder) << path;
        EXPECT_EQ(ExtractFileName(path), name) << path;
    }
}

TEST(FileNames, FilterTextSplitsIntoPairs) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Text and pattern alternate between the bars; a semicolon stays inside its pattern.
    EXPECT_EQ(ParseFilter("A(*.a)|*.a|B|*.b;*.c"), (Pairs{{"A(*.a)", "*.a"}, {"B", "*.b;*.c"}}));
    EXPECT_EQ(ParseFilter(""), Pairs{});
}

TEST_F(LayerTest, StartupMakesTheMainFormRunsItAndReleasesIt) {
    struct Probe : TForm {
        using TForm::TForm;
    };
    TApplication application;
    Probe* first = nullptr;
    Probe* second = nullptr;
    application.Initialize();
    application.CreateForm(first);
    application.CreateForm(second);
    // The first form created becomes the main form, and a later one does not replace it.
    EXPECT_EQ(application.MainForm, first);
    application.Run();
    EXPECT_EQ(ui().windows_run, 1);
    // From here on first points to a released form and must not be followed.
    EXPECT_EQ(application.MainForm, nullptr);
    EXPECT_EQ(application.FindComponent(""), second);  // only the main form is released
}

TEST_F(LayerTest, StartupFailureIsShownAndEndsWithExitCode1) {
    EXPECT_EXIT(
        {
            ui().open_failure = "Cannot open the X display :9";
            try {
                TForm* form = nullptr;
                Application->CreateForm(form);
            } catch (...) {
                // gtest fails a death test whose statement lets an exception out, so one is turned
                // into std::terminate here. The exit code must be 1 either way.
                std::terminate();  // as an exception escaping main does
            }
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(LayerTest, FatalFailureAfterStartupIsNoStartupFailure) {
    EXPECT_EXIT(
        {
            Application->Run();
            std::terminate();
        },
        [](int status) { return !testing::ExitedWithCode(1)(status); }, "");
}

}  // namespace
