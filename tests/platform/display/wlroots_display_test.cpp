// The display-settings calls and an action against a wlroots compositor
// (sway headless, run under scripts/with-sway.sh), checked with swaymsg.
// Headless outputs list no modes, so they take custom modes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "doubles/headless_widgets.h"
#include "platform/display/mode_contract.h"
#include "platform/layer/winapi.h"
#include "support/clicks.h"
#include "support/display_calls.h"
#include "support/shell.h"
#include "support/temp_dir.h"

using namespace winapi;

namespace {

// An output as sway tells it: "1024x768@60000 0,0" (refresh in mHz).
std::string SwayOutput(const std::string& name) {
    return Shell("swaymsg -r -t get_outputs | jq -r '.[] | select(.name == \"" + name +
                 "\") | \"\\(.current_mode.width)x\\(.current_mode.height)@"
                 "\\(.current_mode.refresh) \\(.rect.x),\\(.rect.y)\"'");
}

// Scale and turn of each output: "HEADLESS-1 1 normal\nHEADLESS-2 1 normal\n".
std::string SwayScalesAndTurns() {
    return Shell(
        "swaymsg -r -t get_outputs | jq -r 'sort_by(.name) | .[] | \"\\(.name) \\(.scale) "
        "\\(.transform)\"'");
}

void PutBack() {
    Shell("swaymsg output HEADLESS-1 mode 1280x720@60Hz pos 0 0 scale 1 transform normal");
    Shell("swaymsg output HEADLESS-2 mode 1920x1080@60Hz pos 1280 0 scale 1 transform normal");
}

// Every test starts from the same two outputs side by side, whatever ran
// before it: sway 1.7 cannot take a headless output away again, nor turn
// one off, so the second output is made once, by the first test, and each
// test puts both back. (The end-to-end run under sway has one output.)
class WlrootsDisplay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("SWAYSOCK"), nullptr) << "run under scripts/with-sway.sh";
        if (SwayOutput("HEADLESS-2").empty()) Shell("swaymsg create_output");
        PutBack();
        ASSERT_EQ(SwayOutput("HEADLESS-1"), "1280x720@60000 0,0\n");
        ASSERT_EQ(SwayOutput("HEADLESS-2"), "1920x1080@60000 1280,0\n");
        ASSERT_EQ(SwayScalesAndTurns(), "HEADLESS-1 1 normal\nHEADLESS-2 1 normal\n");
    }
};

TEST_F(WlrootsDisplay, TheModeContractHolds) {
    contract::RunModeContract({contract::Backend::kWlroots,
                               {1280, 720, 60},
                               {800, 600, 60},
                               [] {
                                   return contract::ModeIn(SwayOutput("HEADLESS-1"), "%ux%u@%lf",
                                                           0.001);  // mHz
                               },
                               PutBack});
}

TEST_F(WlrootsDisplay, QueryReportsTheOutputsMode) {
    ExpectQueryReports("HEADLESS-1", 1280, 720, 32, 60);  // no depth per output: reported as 32
    Shell("swaymsg output HEADLESS-1 mode 800x600@75Hz");
    ExpectQueryReports("HEADLESS-1", 800, 600, 32, 75);
}

TEST_F(WlrootsDisplay, ApplySetsACustomMode) {
    struct Case {
        DWORD width, height, bits, frequency;
        const char* output;  // as sway then reports it
    };
    const Case cases[] = {
        {1024, 768, 32, 60, "1024x768@60000 0,0\n"},
        {800, 600, 24, 75, "800x600@75000 0,0\n"},     // 24 bits accepted
        {1920, 1080, 32, 0, "1920x1080@60000 0,0\n"},  // 0: the compositor's rate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Change(c.width, c.height, c.bits, c.frequency), DISP_CHANGE_SUCCESSFUL)
            << c.output;
        EXPECT_EQ(SwayOutput("HEADLESS-1"), c.output);
        EXPECT_EQ(Query().dmPelsWidth, c.width) << c.output;
    }
}

TEST_F(WlrootsDisplay, DefaultFileIsApplied) {
    ClickUseDefaultWith("[Screen]\nWidth=800\nHeight=600\n");
    EXPECT_EQ(SwayOutput("HEADLESS-1"), "800x600@60000 0,0\n");
    EXPECT_TRUE(TheHeadlessScript().messages.empty());
}

TEST_F(WlrootsDisplay, SaveThenLoadRestoresAMode) {
    TempDir dir;
    Shell("swaymsg output HEADLESS-1 mode 1024x768@75Hz");
    const TDisplayMode saved = ClickSaveThenLoad(
        dir / "mode.ini", [] { Shell("swaymsg output HEADLESS-1 mode 800x600@60Hz"); });
    EXPECT_EQ(saved, (TDisplayMode{1024, 768, 32, 75}));
    EXPECT_EQ(SwayOutput("HEADLESS-1"), "1024x768@75000 0,0\n");
}

// An output turned a quarter: sizes are as shown, width and height swapped.
TEST_F(WlrootsDisplay, ATurnedOutputShowsAndTakesSwappedSizes) {
    Shell("swaymsg output HEADLESS-1 transform 90");
    DEVMODEA record = ExpectQueryReports("HEADLESS-1", 720, 1280, 32, 60);
    // sway turns clockwise; Windows and Wayland count counter-clockwise.
    EXPECT_EQ(record.dmDisplayOrientation, DMDO_270);
    EXPECT_EQ(Change(600, 800, 32, 60), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(SwayOutput("HEADLESS-1"), "800x600@60000 0,0\n");  // the mode, not as shown
    EXPECT_EQ(Query().dmPelsWidth, 600u);
}

TEST_F(WlrootsDisplay, TheOutputAtTheOriginIsChangedAndTheOthersMoveWithItsEdge) {
    EXPECT_EQ(Change(1024, 768, 32, 60), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(SwayOutput("HEADLESS-1"), "1024x768@60000 0,0\n");
    EXPECT_EQ(SwayOutput("HEADLESS-2"), "1920x1080@60000 1024,0\n");

    Shell("swaymsg output HEADLESS-2 scale 2");  // 960x540 in the layout
    Shell("swaymsg output HEADLESS-1 pos 960 0");
    Shell("swaymsg output HEADLESS-2 pos 0 0");
    EXPECT_STREQ(reinterpret_cast<const char*>(Query().dmDeviceName), "HEADLESS-2");
    EXPECT_EQ(Change(800, 600, 32, 75), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(SwayOutput("HEADLESS-2"), "800x600@75000 0,0\n");
    EXPECT_EQ(SwayOutput("HEADLESS-1"), "1024x768@60000 400,0\n");  // 800 at scale 2
}

}  // namespace
