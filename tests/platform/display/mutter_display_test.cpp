// The display-settings calls and an action against GNOME's compositor
// (run under scripts/with-mutter.sh), checked with gdbus and monitors.xml.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "doubles/headless_widgets.h"
#include "platform/display/mode_contract.h"
#include "platform/layer/winapi.h"
#include "support/clicks.h"
#include "support/display_calls.h"
#include "support/shell.h"
#include "support/temp_dir.h"

using namespace winapi;

namespace {

const std::string kDisplayConfig =
    "gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig "
    "-m org.gnome.Mutter.DisplayConfig.";

// The id of a monitor's current mode as mutter tells it, "1024x768@60.000".
std::string CurrentMode(const std::string& connector = "LVDS1") {
    const std::string state = Shell(kDisplayConfig + "GetCurrentState");
    const size_t current = state.find("'is-current': <true>", state.find("(('" + connector));
    if (current == std::string::npos) return "none: " + state;
    const size_t start = state.rfind("('", current) + 2;
    return state.substr(start, state.find('\'', start) - start);
}

// The logical monitors as mutter tells them: "LVDS1 0,0 primary; LVDS2 1280,0; ".
std::string Layout() {
    const std::string state = Shell(kDisplayConfig + "GetCurrentState");
    const std::regex logical(
        R"(\((-?\d+), (-?\d+), [\d.]+, (?:uint32 )?\d+, (true|false), \[\('(\w+)')");
    std::string layout;
    for (std::sregex_iterator it(state.begin(), state.end(), logical), end; it != end; ++it) {
        const std::smatch& m = *it;
        layout += m[4].str() + " " + m[1].str() + "," + m[2].str() +
                  (m[3] == "true" ? " primary" : "") + "; ";
    }
    return layout;
}

// ApplyMonitorsConfig's methods: for the moment, or stored.
enum class Method { kTemporary = 1, kPersistent = 2 };

// Hands mutter logical monitors with gdbus.
void ApplyWithGdbus(const std::string& logical_monitors, Method method = Method::kTemporary) {
    const std::string state = Shell(kDisplayConfig + "GetCurrentState");
    const std::string serial = state.substr(std::strlen("(uint32 "));
    Shell(kDisplayConfig + "ApplyMonitorsConfig " + serial.substr(0, serial.find(',')) + " " +
          std::to_string(static_cast<int>(method)) + " \"" + logical_monitors + "\" \"{}\"");
}

// Sets the one monitor's mode.
void SetMode(const std::string& id, Method method = Method::kTemporary) {
    ApplyWithGdbus("[(0, 0, 1.0, 0, true, [('LVDS1', '" + id + "', @a{sv} {})])]", method);
}

std::filesystem::path StoredModes() {
    return std::filesystem::path(std::getenv("HOME")) / ".config/monitors.xml";
}

// mutter keeps the file it replaces as monitors.xml~.
std::filesystem::path ReplacedModes() {
    return StoredModes().string() + "~";
}

// The modes in a whole monitors.xml, "800x600@75.000" each; none while the
// file is not whole.
std::vector<std::string> ModesIn(const std::string& text) {
    std::vector<std::string> modes;
    if (text.find("</monitors>") == std::string::npos) return modes;
    const std::regex mode(
        R"(<mode>\s*<width>(\d+)</width>\s*<height>(\d+)</height>\s*<rate>([\d.]+)</rate>)");
    for (std::sregex_iterator it(text.begin(), text.end(), mode), end; it != end; ++it)
        modes.push_back((*it)[1].str() + "x" + (*it)[2].str() + "@" + (*it)[3].str());
    return modes;
}

// Waits, up to a minute, until monitors.xml holds `mode`. mutter writes the
// file after it has answered, from another thread, and a new file in
// place: it is there, empty or in part, before it is whole. Tests that
// store wait for it, so that no write is on its way when the next begins.
testing::AssertionResult Stored(const std::string& mode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const std::string text =
            std::filesystem::exists(StoredModes()) ? ReadFile(StoredModes().string()) : "";
        const std::vector<std::string> modes = ModesIn(text);
        if (std::find(modes.begin(), modes.end(), mode) != modes.end())
            return testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > deadline)
            return testing::AssertionFailure() << "monitors.xml does not hold " << mode << ":\n"
                                               << text;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Whether mutter stored nothing since the test's set-up removed the file.
// Its absence right after a call proves nothing, as a write lands later.
// So a mode is stored now, after the calls under test were answered: any
// write they caused began before this one, and mutter cancels it as this
// one begins. Had it reached the file all the same, one of the two writes
// replaced the other's file, which mutter keeps as monitors.xml~. A write
// cancelled in time never reached the disk.
testing::AssertionResult NothingStoredSinceSetUp() {
    SetMode("800x600@75.000", Method::kPersistent);
    if (testing::AssertionResult stored = Stored("800x600@75.000"); !stored) return stored;
    if (std::filesystem::exists(ReplacedModes()))
        return testing::AssertionFailure() << "monitors.xml was stored before:\n"
                                           << ReadFile(ReplacedModes().string());
    return testing::AssertionSuccess();
}

class MutterDisplay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run under scripts/with-mutter.sh";
        ASSERT_EQ(Layout(), "LVDS1 0,0 primary; ") << "one monitor";
        SetMode("1280x800@60.000");
        ASSERT_EQ(CurrentMode(), "1280x800@60.000");
        std::filesystem::remove(StoredModes());
        std::filesystem::remove(ReplacedModes());
    }
};

TEST_F(MutterDisplay, QueryReportsTheMonitorsMode) {
    ExpectQueryReports("LVDS1", 1280, 800, 32, 60);  // no depth per output: reported as 32
    SetMode("1024x768@60.300");
    ExpectQueryReports("LVDS1", 1024, 768, 32, 60);  // 60.3 rounded
}

TEST_F(MutterDisplay, ApplySwitchesTheMonitor) {
    struct Case {
        DWORD width, height, bits, frequency;
        const char* start;  // the mode in force before
        const char* mode;   // as mutter then reports it
    };
    const Case cases[] = {
        {1024, 768, 32, 75, "1280x800@60.000", "1024x768@75.000"},
        {1024, 768, 32, 60, "1280x800@60.000", "1024x768@60.000"},  // nearest of three to 60
        {800, 600, 24, 75, "1280x800@60.000", "800x600@75.000"},    // 24 bits accepted
        {1280, 800, 32, 1, "800x600@75.000", "1280x800@60.000"},    // 1: the preferred mode
        {1024, 768, 32, 0, "1024x768@59.940", "1024x768@59.940"},   // 0: the current if it fits
        {1024, 768, 32, 60, "1024x768@60.300", "1024x768@60.300"},  // the current among equals
    };
    for (const Case& c : cases) {
        SetMode(c.start);
        EXPECT_EQ(Change(c.width, c.height, c.bits, c.frequency, 0), DISP_CHANGE_SUCCESSFUL)
            << c.mode;
        EXPECT_EQ(CurrentMode(), c.mode);
        EXPECT_EQ(Query().dmPelsWidth, c.width) << c.mode;
    }
    EXPECT_TRUE(NothingStoredSinceSetUp()) << "a change for the moment is not stored";
}

// A change for the moment (no CDS_UPDATEREGISTRY) or a refused one
// stores nothing.
TEST_F(MutterDisplay, TheModeContractHolds) {
    contract::RunModeContract({contract::Backend::kMutter,
                               {1280, 800, 60},
                               {800, 600, 75},
                               [] { return contract::ModeIn(CurrentMode(), "%ux%u@%lf"); },
                               [] { SetMode("1280x800@60.000"); }});
    EXPECT_TRUE(NothingStoredSinceSetUp());
}

TEST_F(MutterDisplay, FlagsChooseTestMomentOrStore) {
    struct Case {
        DWORD flags;
        const char* mode;  // after the call
        bool stored;
    };
    const Case cases[] = {
        {CDS_TEST, "1280x800@60.000", false},
        {0, "1024x768@75.000", false},
        {CDS_GLOBAL | CDS_UPDATEREGISTRY, "1024x768@75.000", true},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(Change(1024, 768, 32, 75, c.flags), DISP_CHANGE_SUCCESSFUL) << c.flags;
        EXPECT_EQ(CurrentMode(), c.mode) << c.flags;
        if (c.stored)
            EXPECT_TRUE(Stored("1024x768@75.000")) << c.flags;
        else
            EXPECT_TRUE(NothingStoredSinceSetUp()) << c.flags;
    }
}

TEST_F(MutterDisplay, WithoutTheInterfaceTheQueryFailsAndNothingChanges) {
    // A session bus of its own where nobody offers DisplayConfig; the
    // Wayland display stays mutter's, which has no wlroots interface.
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string other = Shell("dbus-daemon --session --fork --print-address=1 --print-pid=1");
    const std::string address = other.substr(0, other.find('\n'));
    const std::string pid = other.substr(other.find('\n') + 1);
    for (const std::string& try_bus : {address, std::string("unix:path=/nonexistent")}) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", try_bus.c_str(), 1);
        DEVMODEA record;
        std::memset(&record, 0, sizeof record);
        record.dmSize = sizeof record;
        EXPECT_EQ(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &record), 0) << try_bus;
        EXPECT_EQ(record.dmPelsWidth, 0u);
        record.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        record.dmPelsWidth = 1024;
        record.dmPelsHeight = 768;
        EXPECT_EQ(ChangeDisplaySettingsA(&record, 9), DISP_CHANGE_FAILED) << try_bus;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    Shell("kill " + pid);
    EXPECT_EQ(CurrentMode(), "1280x800@60.000");
}

TEST_F(MutterDisplay, DefaultFileIsAppliedAndStored) {
    ClickUseDefaultWith("[Screen]\nWidth=800\nHeight=600\nFrequency=75\n");
    EXPECT_EQ(CurrentMode(), "800x600@75.000");
    EXPECT_TRUE(Stored("800x600@75.000"));
    EXPECT_TRUE(TheHeadlessScript().messages.empty());
}

TEST_F(MutterDisplay, SaveThenLoadRestoresAModeAndStoresIt) {
    TempDir dir;
    SetMode("1024x768@75.000");
    const TDisplayMode saved =
        ClickSaveThenLoad(dir / "mode.ini", [] { SetMode("800x600@75.000"); });
    EXPECT_EQ(saved, (TDisplayMode{1024, 768, 32, 75}));
    EXPECT_EQ(CurrentMode(), "1024x768@75.000");
    EXPECT_TRUE(Stored("1024x768@75.000"));
}

// A monitor turned a quarter: sizes are as shown, width and height swapped.
TEST_F(MutterDisplay, ATurnedMonitorShowsAndTakesSwappedSizes) {
    ApplyWithGdbus("[(0, 0, 1.0, 1, true, [('LVDS1', '1280x800@60.000', @a{sv} {})])]");
    DEVMODEA record = ExpectQueryReports("LVDS1", 800, 1280, 32, 60);
    EXPECT_EQ(record.dmDisplayOrientation, DMDO_90);
    EXPECT_EQ(Change(768, 1024, 32, 75, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(CurrentMode(), "1024x768@75.000");
    EXPECT_EQ(Query().dmDisplayOrientation, DMDO_90);              // still turned
    EXPECT_EQ(Change(1024, 768, 32, 75, 0), DISP_CHANGE_BADMODE);  // not as shown
}

// Run with MUTTER_DEBUG_NUM_DUMMY_MONITORS=2: two monitors side by side,
// laid out first as mutter starts them, so that the test can run again.
TEST(MutterTwoMonitors, OnlyThePrimaryChangesAndTheLayoutStaysJoined) {
    ApplyWithGdbus(
        "[(0, 0, 1.0, 0, true, [('LVDS1', '1280x800@60.000', @a{sv} {})]), "
        "(1280, 0, 1.0, 0, false, [('LVDS2', '1280x800@60.000', @a{sv} {})])]");
    ASSERT_EQ(Layout(), "LVDS1 0,0 primary; LVDS2 1280,0; ");
    ASSERT_EQ(CurrentMode("LVDS1"), "1280x800@60.000");
    EXPECT_EQ(Change(1024, 768, 32, 75, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(CurrentMode("LVDS1"), "1024x768@75.000");
    EXPECT_EQ(CurrentMode("LVDS2"), "1280x800@60.000");
    EXPECT_EQ(Layout(), "LVDS1 0,0 primary; LVDS2 1024,0; ");  // moved left with the edge

    // The right-hand monitor made primary: it changes, its neighbour stays.
    ApplyWithGdbus(
        "[(0, 0, 1.0, 0, false, [('LVDS1', '1024x768@75.000', @a{sv} {})]), "
        "(1024, 0, 1.0, 0, true, [('LVDS2', '1280x800@60.000', @a{sv} {})])]");
    ASSERT_EQ(Layout(), "LVDS1 0,0; LVDS2 1024,0 primary; ");
    EXPECT_STREQ(reinterpret_cast<const char*>(Query().dmDeviceName), "LVDS2");
    EXPECT_EQ(Query().dmPosition.x, 1024);
    EXPECT_EQ(Change(800, 600, 32, 75, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(CurrentMode("LVDS2"), "800x600@75.000");
    EXPECT_EQ(CurrentMode("LVDS1"), "1024x768@75.000");
    EXPECT_EQ(Layout(), "LVDS1 0,0; LVDS2 1024,0 primary; ");
}

// In mutter's physical layout (its layout on X11, and nested as here) a
// monitor takes the room of its mode's pixels, whatever its scale: the
// neighbour of a scaled primary moves by the primary's change of pixels.
TEST(MutterScaledMonitors, TheNeighbourMovesByThePrimarysPixels) {
    ApplyWithGdbus(
        "[(0, 0, 2.0, 0, true, [('LVDS1', '2560x1600@60.000', @a{sv} {})]), "
        "(2560, 0, 1.0, 0, false, [('LVDS2', '2560x1600@60.000', @a{sv} {})])]");
    ASSERT_EQ(Layout(), "LVDS1 0,0 primary; LVDS2 2560,0; ");
    EXPECT_EQ(Change(1920, 1200, 32, 60, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(CurrentMode("LVDS1"), "1920x1200@60.000");
    EXPECT_EQ(Layout(), "LVDS1 0,0 primary; LVDS2 1920,0; ");
}

}  // namespace
