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

TEST_F(KdeDisplay, TheListedModeIsTaken) {
    struct Case {
        const char* name;
        DWORD bits, frequency;
    };
    const Case cases[] = {
        {"as reported", 32, 60},
        {"24 bits", 24, 60},
        {"rate 0: the preferred mode", 32, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Change(1280, 800, c.bits, c.frequency), DISP_CHANGE_SUCCESSFUL) << c.name;
        EXPECT_EQ(KWinScreen(), kListed) << c.name;
    }
    EXPECT_EQ(Change(1280, 800, 32, 60, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
}

TEST_F(KdeDisplay, OtherModesAreRefusedAndNothingChanges) {
    struct Case {
        const char* name;
        DWORD width, height, bits, frequency;
    };
    const Case cases[] = {
        {"another size", 1024, 768, 32, 60},          {"another rate", 1280, 800, 32, 75},
        {"another depth", 1280, 800, 16, 60},         {"zero width", 0, 800, 32, 60},
        {"negative width", 0xFFFFFFF4u, 800, 32, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Change(c.width, c.height, c.bits, c.frequency), DISP_CHANGE_BADMODE) << c.name;
        EXPECT_EQ(Change(c.width, c.height, c.bits, c.frequency, CDS_TEST), DISP_CHANGE_BADMODE)
            << c.name;
        EXPECT_EQ(KWinScreen(), kListed) << c.name;
    }
}

TEST_F(KdeDisplay, DefaultFileIsAppliedSilently) {
    for (const char* file : {"[Screen]\nWidth=1280\nHeight=800\n", "[Screen]\nWidth=800\n"}) {
        ClickUseDefaultWith(file);
        EXPECT_EQ(KWinScreen(), kListed) << file;
        EXPECT_TRUE(TheHeadlessScript().messages.empty()) << file;
    }
}

}  // namespace
