// The display-settings calls and the actions against a real X server with
// switchable modes (run under scripts/with-xserver.sh), checked with xrandr.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "config/display_mode.h"
#include "doubles/headless_widgets.h"
#include "platform/display/mode_contract.h"
#include "platform/layer/devmode.h"
#include "platform/layer/winapi.h"
#include "support/clicks.h"
#include "support/display_calls.h"
#include "support/print.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "ui/form1.h"

using namespace winapi;

namespace {

// The mode in force as xrandr tells it: "name rate", e.g. "1024x768_60 59.92",
// and the output's geometry, e.g. "1024x768+0+0".
struct XrandrView {
    std::string mode;
    std::string geometry;
    std::string screen;  // "current W x H"
};

XrandrView Xrandr() {
    XrandrView view;
    std::istringstream lines(Shell("xrandr --current"));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Screen 0:")) {
            size_t at = line.find("current ");
            view.screen = line.substr(at, line.find(',', at) - at);
        } else if (line.starts_with("DUMMY0 connected")) {
            std::istringstream words(line.substr(std::strlen("DUMMY0 connected")));
            for (std::string word; words >> word;)
                if (word != "primary") {
                    view.geometry = word;
                    break;
                }
        } else if (line.find('*') != std::string::npos) {
            std::istringstream words(line);
            std::string name, word;
            words >> name;
            while (words >> word)
                if (word.find('*') != std::string::npos)
                    view.mode = name + " " + word.substr(0, word.find('*'));
        }
    }
    return view;
}

// The mode in force as xrandr tells it, its rate rounded.
contract::Mode Shown() {
    const XrandrView view = Xrandr();
    return contract::ModeIn(view.geometry + " " + view.mode, "%ux%u+%*d+%*d %*s %lf");
}

void StartMode() {
    Shell("xrandr --output DUMMY0 --mode 1024x768_60 --pos 0x0");
}

class X11Display : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-xserver.sh";
        StartMode();
        ASSERT_EQ(Xrandr().mode, "1024x768_60 59.92");
    }
};

// Of 800x600, 59.86 Hz is nearest to 60 (the other is 60.32).
TEST_F(X11Display, TheModeContractHolds) {
    contract::RunModeContract(
        {contract::Backend::kRandr, {1024, 768, 60}, {800, 600, 60}, Shown, StartMode});
    EXPECT_EQ(Xrandr().screen, "current 1024 x 768");
}

TEST_F(X11Display, QueryReportsTheModeInForce) {
    // Depth 24 is stored in 32-bit pixels; 59.92 Hz rounds to 60.
    DEVMODEA record = ExpectQueryReports("DUMMY0", 1024, 768, 32, 60);
    EXPECT_EQ(record.dmSize, 156);
    EXPECT_EQ(record.dmDisplayOrientation, DMDO_DEFAULT);
    EXPECT_EQ(record.dmPosition.x, 0);

    Shell("xrandr --output DUMMY0 --mode 1280x1024 --rate 75");
    ExpectQueryReports("DUMMY0", 1280, 1024, 32, 75);
}

TEST_F(X11Display, ApplySwitchesTheServerAndResizesTheScreen) {
    struct Case {
        DWORD width, height, frequency;
        const char* mode;  // as xrandr then reports it
        const char* screen;
    };
    const Case cases[] = {
        {800, 600, 60, "800x600_60 59.86", "current 800 x 600"},  // nearer 60 than 60.32
        {1920, 1080, 60, "1920x1080_60 59.96", "current 1920 x 1080"},
        {1024, 768, 75, "1024x768_75 75.03", "current 1024 x 768"},
        {1024, 768, 60, "1024x768 60.00", "current 1024 x 768"},    // nearest to 60 of the two
        {1024, 768, 1, "1024x768_60 59.92", "current 1024 x 768"},  // 1: the preferred mode
        {1280, 1024, 0, "1280x1024 60.02", "current 1280 x 1024"},  // 0: the current if it fits
    };
    for (const Case& c : cases) {
        if (c.frequency == 0) Shell("xrandr --output DUMMY0 --mode 1280x1024 --rate 60.02");
        EXPECT_EQ(Change(c.width, c.height, 32, c.frequency), DISP_CHANGE_SUCCESSFUL) << c.mode;
        XrandrView view = Xrandr();
        EXPECT_EQ(view.mode, c.mode);
        EXPECT_EQ(view.screen, c.screen) << c.mode;
        EXPECT_EQ(Query().dmPelsWidth, c.width) << c.mode;
    }
}

TEST_F(X11Display, TheCurrentModeWinsAmongEqualRates) {
    // 1024x768_60 (59.92) and 1024x768 (60.00) both round to 60.
    EXPECT_EQ(Change(1024, 768, 32, 60), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Xrandr().mode, "1024x768_60 59.92");
}

// The screen's size as xdpyinfo tells it: "1024x768 pixels (270x203 millimeters)".
std::string Dimensions() {
    std::istringstream lines(Shell("xdpyinfo"));
    for (std::string line; std::getline(lines, line);)
        if (size_t at = line.find("dimensions:"); at != std::string::npos)
            return line.substr(line.find_first_not_of(' ', at + 11));
    return "";
}

TEST_F(X11Display, ManyChangesKeepTheScreensDotsPerInch) {
    const std::string before = Dimensions();
    ASSERT_NE(before.find("1024x768 pixels"), std::string::npos) << before;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(Change(800, 600, 32, 60), DISP_CHANGE_SUCCESSFUL);
        ASSERT_EQ(Change(1024, 768, 32, 60), DISP_CHANGE_SUCCESSFUL);
    }
    EXPECT_EQ(Dimensions(), before);
}

TEST_F(X11Display, PositionAndUnmarkedFieldsAreHonoured) {
    DEVMODEA record = Query();
    record.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_POSITION;  // depth and rate unmarked
    record.dmPelsWidth = 800;
    record.dmPelsHeight = 600;
    record.dmBitsPerPel = 8;
    record.dmPosition = {100, 50};
    EXPECT_EQ(ChangeDisplaySettingsA(&record, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Xrandr().geometry, "800x600+100+50");
    EXPECT_EQ(Xrandr().screen, "current 900 x 650");
}

TEST_F(X11Display, NoServerMeansNoQueryAndNoChange) {
    const std::string display = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":4095", 1);
    DEVMODEA record = FreshDevMode();
    EXPECT_EQ(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &record), 0);
    EXPECT_EQ(record.dmPelsWidth, 0u);
    EXPECT_EQ(ChangeDisplaySettingsA(&record, 9), DISP_CHANGE_FAILED);
    ::setenv("DISPLAY", display.c_str(), 1);
}

// The actions end to end on the server, with scripted dialogs.
TEST_F(X11Display, SaveThenLoadRestoresAMode) {
    TempDir dir;
    Shell("xrandr --output DUMMY0 --mode 1920x1080_60");
    const TDisplayMode saved = ClickSaveThenLoad(
        dir / "big.ini", [] { Shell("xrandr --output DUMMY0 --mode 800x600_60"); });
    EXPECT_EQ(saved, (TDisplayMode{1920, 1080, 32, 60}));
    EXPECT_EQ(Xrandr().mode, "1920x1080_60 59.96");
}

TEST_F(X11Display, DefaultFileInTheCurrentDirectoryIsApplied) {
    ClickUseDefaultWith("[Screen]\nWidth=800\nHeight=600\n");
    EXPECT_EQ(Xrandr().mode, "800x600_60 59.86");
    EXPECT_TRUE(TheHeadlessScript().messages.empty());
}

}  // namespace
