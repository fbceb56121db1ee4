// The actions against the scripted system calls and scripted dialogs.
#include <gtest/gtest.h>

#include <cstring>

#include "config/display_mode.h"
#include "doubles/fake_os.h"
#include "doubles/headless_widgets.h"
#include "platform/layer/sysutils.h"
#include "support/print.h"
#include "support/temp_dir.h"
#include "ui/form1.h"

using namespace winapi;

namespace {

const char kMissingMessage[] = "Please put the \"CUR.INI\" to the same directory!";

// A display as a query reports it: every field that the query fills set to
// something, so that a change to any of them shows.
DEVMODEA SomeDisplay(DWORD width, DWORD height, DWORD bits, DWORD frequency) {
    DEVMODEA display;
    // Clears the padding and the unset fields too, since whole records are later compared byte by
    // byte.
    std::memset(&display, 0, sizeof display);
    std::strcpy(reinterpret_cast<char*>(display.dmDeviceName), "DUMMY0");
    display.dmSpecVersion = DM_SPECVERSION;
    display.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY |
                       DM_POSITION | DM_DISPLAYORIENTATION | DM_DISPLAYFLAGS;
    display.dmPosition = {100, -20};
    display.dmDisplayOrientation = DMDO_90;
    display.dmDisplayFlags = DM_INTERLACED;
    display.dmLogPixels = 96;
    display.dmBitsPerPel = bits;
    display.dmPelsWidth = width;
    display.dmPelsHeight = height;
    display.dmDisplayFrequency = frequency;
    return display;
}

class ActionsTest : public testing::Test {
protected:
    // The scripted system and the scripted dialogs are shared by all tests, so both are reset
    // before the form is built and nothing is left over from an earlier test.
    void SetUp() override {
        ResetFakeOs();
        ResetHeadless();
        fake().display = SomeDisplay(1920, 1080, 32, 60);
        fake().current_directory = dir.path().string();
        form = std::make_unique<TForm1>(nullptr);
    }

    static FakeOs& fake() { return TheFakeOs(); }
    static HeadlessScript& ui() { return TheHeadlessScript(); }

    // CUR.INI in the scripted current directory, as the action names it.
    std::string DefaultPath() const { return dir.path().string() + PathDelim + "CUR.INI"; }

    // Runs a button as the message loop does, failures to the default display.
    void Click(TButton* button) { DispatchClick(*button); }

    // Answers queue up in the order the dialogs open; nullopt stands for a cancelled dialog.
    void AnswerDialog(std::optional<std::string> answer) {
        ui().file_dialog_answers.push_back(std::move(answer));
    }

    // The record handed to the system must be the query's, but for the four
    // mode fields, which must hold `mode`'s bits.
    void ExpectApplied(const TDisplayMode& mode) {
        // Exactly one change may be on record, so a test that applies twice clears the list in
        // between.
        ASSERT_EQ(fake().changes.size(), 1u);
        const FakeOs::Change& change = fake().changes[0];
        EXPECT_EQ(change.flags, 9u);
        DEVMODEA expected = fake().display;
        // SomeDisplay leaves dmSize at zero; the action fills it in, so the expected record needs
        // it as well.
        expected.dmSize = 156;
        expected.dmPelsWidth = static_cast<DWORD>(mode.Width);
        expected.dmPelsHeight = static_cast<DWORD>(mode.Height);
        expected.dmBitsPerPel = static_cast<DWORD>(mode.BitsperPel);
        expected.dmDisplayFrequency = static_cast<DWORD>(mode.Frequency);
        // Comparing every byte catches a change to a field that no test names, such as the
        // position or the orientation.
        EXPECT_EQ(std::memcmp(&change.record, &expected, sizeof expected), 0);
        EXPECT_EQ(change.record.dmFields, fake().display.dmFields);
    }

    // Declared before the form, so the folder is there before SetUp needs its path and outlives
    // the form.
    TempDir dir;
    std::unique_ptr<TForm1> form;
};

// Two cancelled answers serve the save and the open dialog; the third button opens none. The query
// comes before the dialog, so cancelling still leaves one query for each click.
TEST_F(ActionsTest, EveryActionQueriesWithAFreshZeroedRecord) {
    AnswerDialog(std::nullopt);
    AnswerDialog(std::nullopt);
    Click(form->Button1);
    Click(form->Button2);
    Click(form->Button3);
    ASSERT_EQ(fake().queries.size(), 3u);
    for (const FakeOs::Query& query : fake().queries) {
        EXPECT_TRUE(query.device_is_null);
        EXPECT_EQ(query.mode_number, 0xFFFFFFFFu);
        DEVMODEA fresh;
        std::memset(&fresh, 0, sizeof fresh);
        fresh.dmSize = 156;
        // A byte left from an earlier query, or never cleared, would make the records differ.
        EXPECT_EQ(std::memcmp(&query.record, &fresh, sizeof fresh), 0);
    }
}

// Saving only queries and writes: no display change, no message and no error box.
TEST_F(ActionsTest, SaveWritesTheModeInForceToTheChosenFile) {
    fake().display = SomeDisplay(1280, 1024, 16, 75);
    AnswerDialog(dir / "saved.ini");
    Click(form->Button1);
    EXPECT_EQ(ReadFile(dir / "saved.ini"),
              "[Screen]\r\nWidth=1280\r\nHeight=1024\r\nBitsperPel=16\r\nFrequency=75\r\n");
    EXPECT_TRUE(fake().changes.empty());
    EXPECT_TRUE(ui().messages.empty());
    EXPECT_TRUE(ui().error_boxes.empty());
}

TEST_F(ActionsTest, ValuesPassAsTheSame32Bits) {
    // 0, 1, 2^31 and 2^32 - 1 from the system come back from the file unchanged.
    fake().display = SomeDisplay(0, 1, 0x80000000u, 0xFFFFFFFFu);
    AnswerDialog(dir / "bits.ini");
    Click(form->Button1);
    EXPECT_EQ(ReadFile(dir / "bits.ini"),
              "[Screen]\r\nWidth=0\r\nHeight=1\r\nBitsperPel=-2147483648\r\nFrequency=-1\r\n");
    AnswerDialog(dir / "bits.ini");
    Click(form->Button2);
    // TDisplayMode holds signed values, so 2^31 is written as -2147483648 and 2^32 - 1 as -1; the
    // cast back to DWORD restores the same bits.
    ExpectApplied({0, 1, INT32_MIN, -1});
    EXPECT_EQ(fake().changes[0].record.dmBitsPerPel, 0x80000000u);
    EXPECT_EQ(fake().changes[0].record.dmDisplayFrequency, 0xFFFFFFFFu);
}

TEST_F(ActionsTest, LoadAppliesTheFileChangingOnlyTheFourFields) {
    WriteFile(dir / "mode.ini", "[Screen]\nWidth=800\nHeight=600\n");
    AnswerDialog(dir / "mode.ini");
    Click(form->Button2);
    // The file names neither BitsperPel nor Frequency, so these take the defaults 32 and 60.
    ExpectApplied({800, 600, 32, 60});
    EXPECT_TRUE(ui().messages.empty());
}

// A path typed into the dialog need not exist: the reader then gives the defaults, and they are
// applied like any other mode.
TEST_F(ActionsTest, LoadOfAMissingFileAppliesTheDefaultsAndNegativesPassThrough) {
    AnswerDialog(dir / "typed-but-missing.ini");
    Click(form->Button2);
    ExpectApplied({1024, 768, 32, 60});

    fake().changes.clear();
    WriteFile(dir / "neg.ini", "[Screen]\nWidth=-12\nHeight=0\nFrequency=1\n");
    AnswerDialog(dir / "neg.ini");
    Click(form->Button2);
    ExpectApplied({-12, 0, 32, 1});
    // The unsigned form of -12 is 2^32 - 12 = 4294967284; no range check stops it on the way to
    // the system.
    EXPECT_EQ(fake().changes[0].record.dmPelsWidth, 4294967284u);
}

// The file is missing, so the defaults are tried; the system's refusal is dropped without a
// message or an error box.
TEST_F(ActionsTest, RefusedChangeIsNotReported) {
    fake().change_result = DISP_CHANGE_BADMODE;
    AnswerDialog(dir / "x.ini");
    Click(form->Button2);
    EXPECT_EQ(fake().changes.size(), 1u);
    EXPECT_TRUE(ui().messages.empty());
    EXPECT_TRUE(ui().error_boxes.empty());
}

// Everything else is set up to succeed: both dialogs have answers, and the default file exists and
// has normal attributes. Only the failed query can be what stops the actions.
TEST_F(ActionsTest, FailedQueryEndsEveryActionBeforeItsDialogAndNeverApplies) {
    fake().query_succeeds = false;
    WriteFile(DefaultPath(), "[Screen]\nWidth=800\n");
    fake().attributes[DefaultPath()] = FILE_ATTRIBUTE_NORMAL;
    AnswerDialog(dir / "a.ini");
    AnswerDialog(dir / "CUR.INI");
    for (TButton* button : {form->Button1, form->Button2, form->Button3}) Click(button);
    EXPECT_TRUE(ui().file_dialogs.empty());
    EXPECT_TRUE(fake().changes.empty());
    EXPECT_TRUE(ui().messages.empty());
    // Only the file written above is there, so the save has not created a.ini.
    EXPECT_EQ(dir.Listing(), "CUR.INI\n");
}

// No answers are queued, which counts as cancelling. Both dialogs are still recorded, first the
// save and then the open one.
TEST_F(ActionsTest, CancelledDialogsChangeNothing) {
    Click(form->Button1);
    Click(form->Button2);
    EXPECT_EQ(ui().file_dialogs.size(), 2u);
    EXPECT_TRUE(ui().file_dialogs[0].save);
    EXPECT_FALSE(ui().file_dialogs[1].save);
    EXPECT_TRUE(fake().changes.empty());
    EXPECT_TRUE(ui().messages.empty());
    EXPECT_EQ(dir.Listing(), "");
}

TEST_F(ActionsTest, DefaultFileIsReadFromTheCurrentDirectoryAndApplied) {
    WriteFile(DefaultPath(), "");  // empty: the defaults
    // The scripted attributes and the real folder are separate: the action looks up the first and
    // then reads the file from the second, so the test has to supply both.
    fake().attributes[DefaultPath()] = FILE_ATTRIBUTE_NORMAL;
    Click(form->Button3);
    EXPECT_EQ(fake().attribute_lookups, std::vector<std::string>{DefaultPath()});
    ExpectApplied({1024, 768, 32, 60});
    EXPECT_TRUE(ui().file_dialogs.empty());
}

// A missing entry, a folder and a failed lookup all count as no default file. The action shows its
// message and applies nothing, although a missing file picked in the dialog would have given the
// defaults.
TEST_F(ActionsTest, MissingDefaultFileShowsTheMessageAndNothingElse) {
    struct Case {
        const char* name;
        std::optional<DWORD> attributes;
    };
    for (Case c : {Case{"absent", std::nullopt}, Case{"a folder", FILE_ATTRIBUTE_DIRECTORY},
                   Case{"unreadable", INVALID_FILE_ATTRIBUTES}}) {
        // Empties the recorded messages, so that each case can expect exactly one.
        ResetHeadless();
        fake().changes.clear();
        fake().attributes.clear();
        if (c.attributes) fake().attributes[DefaultPath()] = *c.attributes;
        Click(form->Button3);
        ASSERT_EQ(ui().messages.size(), 1u) << c.name;
        EXPECT_EQ(ui().messages[0].text, kMissingMessage) << c.name;
        EXPECT_EQ(ui().messages[0].caption, "displaymode") << c.name;
        EXPECT_TRUE(fake().changes.empty()) << c.name;
    }
    EXPECT_EQ(std::strlen(kMissingMessage), 47u);
}

// The delimiter is added even after a directory that already ends in one: "/" + "/" + "CUR.INI"
// gives "//CUR.INI".
TEST_F(ActionsTest, DefaultPathIsPlainConcatenationEvenAtTheRoot) {
    fake().current_directory = "/";
    Click(form->Button3);
    EXPECT_EQ(fake().attribute_lookups, std::vector<std::string>{"//CUR.INI"});
}

TEST_F(ActionsTest, DeepCurrentDirectoryIsAskedAgainWithRoomForIt) {
    // 301 characters, more than the 260 of MAX_PATH; the lookup below must show the whole path,
    // not a cut one.
    const std::string deep = "/" + std::string(300, 'd');
    fake().current_directory = deep;
    Click(form->Button3);
    EXPECT_EQ(fake().attribute_lookups, std::vector<std::string>{deep + "/CUR.INI"});
}

TEST_F(ActionsTest, UnknownCurrentDirectoryCountsAsNoDefaultFile) {
    fake().current_directory = std::nullopt;
    // An action that went on with an empty directory would find this file, so the empty lookup
    // list shows that it stops earlier.
    fake().attributes["/CUR.INI"] = FILE_ATTRIBUTE_NORMAL;
    Click(form->Button3);
    EXPECT_TRUE(fake().attribute_lookups.empty());
    EXPECT_EQ(ui().messages.size(), 1u);
    EXPECT_TRUE(fake().changes.empty());
}

TEST_F(ActionsTest, RefusedSaveGoesToTheDefaultDisplayAndTheProgramRunsOn) {
    // The %s and %n must come out literally in the error box, which they would not if the path
    // were used as a format string.
    const std::string path = dir / "no folder %s %n/x.ini";
    AnswerDialog(path);
    Click(form->Button1);
    ASSERT_EQ(ui().error_boxes.size(), 1u);
    // The exception's own text has no full stop; the default display adds it.
    EXPECT_EQ(ui().error_boxes[0].text, "Unable to write to " + path + ".");
    EXPECT_EQ(ui().error_boxes[0].caption, "displaymode");
    EXPECT_TRUE(ui().error_boxes[0].owned);

    AnswerDialog(dir / "ok.ini");  // and the next save works
    Click(form->Button1);
    EXPECT_EQ(ReadDisplayMode(dir / "ok.ini"), (TDisplayMode{1920, 1080, 32, 60}));
}

// Calls the handler directly instead of through DispatchClick, where the failure would end in an
// error box. The handler itself must let the exception out.
TEST_F(ActionsTest, FailureEscapesTheHandlerUncaught) {
    AnswerDialog(dir / "missing/x.ini");
    EXPECT_THROW(form->Button1Click(form->Button1), EIniFileException);
}

}  // namespace
