// The display-settings calls and an action against KDE Plasma's compositor
// (KWin on its virtual backend, run under scripts/with-kwin.sh), checked
// with KWin's own report. Its virtual output lists one mode, 1280x800 at
// 60 Hz, and KWin's output management takes only listed modes: a switch
// between two modes cannot be shown here, a mode taken and others refused
// can.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "doubles/headless_widgets.h"
#include "platform/display/mode_contract.h"
#include "platform/layer/winapi.h"
#include "support/clicks.h"
#include "support/display_calls.h"
#include "support/shell.h"

using namespace winapi;

namespace {

// The first screen as KWin reports it: "Virtual-0 0,0,1280x800 60000"
// (refresh in mHz).
std::string KWinScreen() {
    return Shell(
        "gdbus call --session -d org.kde.KWin -o /KWin -m org.kde.KWin.supportInformation | "
        "sed 's/\\\\n/\\n/g' | awk '/^Screen 0:/ { on = 1 } on && /^Name:/ { name = $2 } "
        "on && /^Geometry:/ { place = $2 } on && /^Refresh Rate:/ { print name, place, $3; exit "
        "}'");
}

constexpr const char* kListed = "Virtual-0 0,0,1280x800 60000\n";

class KdeDisplay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run under scripts/with-kwin.sh";
        ASSERT_EQ(KWinScreen(), kListed);
    }
};

TEST_F(KdeDisplay, QueryReportsKWinsMode) {
    DEVMODEA record = ExpectQueryReports("Virtual-0", 1280, 800, 32, 60);  // depth: 32
    EXPECT_EQ(record.dmPosition.x, 0);
    EXPECT_EQ(record.dmDisplayOrientation, DMDO_DEFAULT);
}

// The one listed mode is the start mode and the other alike: a case that
// takes a mode takes that one.
TEST_F(KdeDisplay, TheModeContractHolds) {
    contract::RunModeContract({contract::Backend::kKde,
                               {1280, 800, 60},
                               {1280, 800, 60},
                               [] {
                                   return contract::ModeIn(KWinScreen(), "Virtual-0 0,0,%ux%u %lf",
                                                           0.001);  // mHz
                               },
                               [] {}});
}

TEST_F(KdeDisplay, DefaultFileIsAppliedSilently) {
    for (const char* file : {"[Screen]\nWidth=1280\nHeight=800\n", "[Screen]\nWidth=800\n"}) {
        ClickUseDefaultWith(file);
        EXPECT_EQ(KWinScreen(), kListed) << file;
        EXPECT_TRUE(TheHeadlessScript().messages.empty()) << file;
    }
}

}  // namespace
