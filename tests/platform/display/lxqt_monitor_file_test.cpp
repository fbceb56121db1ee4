// lxqt-config-monitor's file as the LXQt backend edits it: the form that
// lxqt-config-monitor 1.2 wrote when its Save was clicked on the tests' X
// server (sixteen outputs, one connected), and everything the edit does
// not name kept byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/display/lxqt/lxqt_monitor_file.h"

namespace {

// The rate of the dummy driver's 1280x1024 mode at 85 Hz as the tool
// computes it: 157.5 MHz over 1728 x 1072.
constexpr float kRate85 = static_cast<float>(157500000.0 / (1728.0 * 1072.0));

// The last four bytes in the parentheses are the float, highest byte first. A character that is a
// hex digit must itself be escaped right after a \x escape, or it would be read as part of it:
// 60.0f is 42 70 00 00, so 0x42 ('B') after \x87 becomes \x42, while 0x70 can stay a plain 'p'.
TEST(FloatVariant, IsWrittenAsQtSettingsWriteIt) {
    struct Case {
        float value;
        const char* written;
    };
    const Case cases[] = {
        {kRate85, "@Variant(\\0\\0\\0\\x87\\x42\\xaa\\fW)"},  // as the tool wrote it
        {60.0f, "@Variant(\\0\\0\\0\\x87\\x42p\\0\\0)"},      // 'p' is no hex digit
        {0.0f, "@Variant(\\0\\0\\0\\x87\\0\\0\\0\\0)"},
        // 0x3c 0x23 0xd7 0x0a: a newline, and '#' kept as it is.
        {0.01f, "@Variant(\\0\\0\\0\\x87<#\\xd7\\n)"},
        // 0x41 0x3b 0 0: the ";" makes Qt quote the whole value.
        {11.6875f, "\"@Variant(\\0\\0\\0\\x87\\x41;\\0\\0)\""},
    };
    for (const Case& c : cases) EXPECT_EQ(lxqt::FloatVariant(c.value), c.written) << c.value;
}

TEST(Md5Hex, GivesRfc1321sDigests) {
    struct Case {
        std::string bytes;
        const char* digest;
    };
    // The 80 digits run past one 64-byte block, so this row also covers carrying the state from
    // one block to the next.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // 55 and 56 bytes: the length fits the last block, or needs one more.
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
    };
    // Shows the length on failure, which tells the rows apart, the two runs of 'x' included.
    for (const Case& c : cases) EXPECT_EQ(lxqt::Md5Hex(c.bytes), c.digest) << c.bytes.size();
}

TEST(DisplayHash, OnlyAnEdidThatLibkscreenTakes) {
    // The smallest input that must be taken: 128 bytes starting with 00, six times FF, 00. The
    // bytes do not add up to 0 modulo 256, so a checksum test added to DisplayHash would make this
    // case fail.
    std::string edid(128, '\xff');
    edid[0] = '\0';
    edid[7] = '\0';
    EXPECT_EQ(lxqt::DisplayHash(edid), lxqt::Md5Hex(edid));
    EXPECT_EQ(lxqt::DisplayHash(edid + std::string(128, '\1')),
              lxqt::Md5Hex(edid + std::string(128, '\1')));  // with an extension block
    EXPECT_EQ(lxqt::DisplayHash(edid.substr(0, 127)), "");   // short
    EXPECT_EQ(lxqt::DisplayHash(""), "");                    // none
    // Still 128 bytes long, so only the header can be the reason for the empty result.
    std::string wrong = edid;
    wrong[1] = '\0';
    EXPECT_EQ(lxqt::DisplayHash(wrong), "");  // not an EDID's header
}

// Builds the sixteen outputs of the tests' X server, with only DUMMY0 connected and in the given
// mode. Fields not set here keep Monitor's defaults, and the expected texts rely on them:
// rotation=1, position 0,0 and an empty hash.
std::vector<lxqt::Monitor> DummyOutputs(unsigned width, unsigned height, unsigned long mode,
                                        float rate) {
    std::vector<lxqt::Monitor> monitors;
    for (int i = 0; i < 16; ++i) {
        lxqt::Monitor monitor;
        monitor.name = "DUMMY" + std::to_string(i);
        if (i == 0) {
            monitor.connected = monitor.enabled = monitor.primary = true;
            monitor.mode_id = mode;
            monitor.width = width;
            monitor.height = height;
            monitor.refresh = rate;
        }
        monitors.push_back(monitor);
    }
    return monitors;
}

// The [currentConfig] section lxqt-config-monitor wrote for DUMMY0 at
// 1280x1024 85 Hz (mode 101), and fifteen disconnected outputs.
std::string ToolSection() {
    std::string section =
        "[currentConfig]\n"
        "settings\\1\\connected=true\n"
        "settings\\1\\currentMode=101\n"
        "settings\\1\\currentModeHeight=1024\n"
        "settings\\1\\currentModeRate=@Variant(\\0\\0\\0\\x87\\x42\\xaa\\fW)\n"
        "settings\\1\\currentModeWidth=1280\n"
        "settings\\1\\enabled=true\n"
        "settings\\1\\hash=\n"
        "settings\\1\\name=DUMMY0\n"
        "settings\\1\\primary=true\n"
        "settings\\1\\rotation=1\n"
        "settings\\1\\xPos=0\n"
        "settings\\1\\yPos=0\n";
    // Qt orders the keys by their bytes: 1, 10, ..., 16, 2, ..., 9.
    for (const int i : {10, 11, 12, 13, 14, 15, 16, 2, 3, 4, 5, 6, 7, 8, 9}) {
        // Entries in the file count from 1 and the outputs from 0, so settings\10 is DUMMY9. A
        // disconnected output has just these three keys, without mode or position.
        const std::string prefix = "settings\\" + std::to_string(i) + "\\";
        section += prefix + "connected=false\n" + prefix + "hash=\n" + prefix + "name=DUMMY" +
                   std::to_string(i - 1) + "\n";
    }
    // "size" comes last by the same byte order, since digits sort before letters.
    return section + "settings\\size=16\n";
}

TEST(WithCurrentMode, ANewFileIsTheOneTheToolWrites) {
    // std::nullopt below stands for a file that does not exist yet. All sixteen outputs must then
    // be written, not just the one whose mode is set.
    const std::vector<lxqt::Monitor> monitors = DummyOutputs(1280, 1024, 101, kRate85);
    EXPECT_EQ(lxqt::WithCurrentMode(std::nullopt, monitors, monitors[0]),
              "[General]\n__userfile__=true\n\n" + ToolSection());
}

TEST(WithCurrentMode, TheOutputsEntryTakesTheModeAndNothingElseChanges) {
    // The saved configuration holds a key that also ends in settings\1\currentModeWidth=1280. It
    // is there as a trap: an edit that searches the whole file instead of [currentConfig] would
    // change it.
    const std::string before_section =
        "[General]\n__userfile__=true\n\n[SavedConfigs]\nSavedSettings\\1\\date=2026-12-16\n"
        "SavedSettings\\1\\settings\\1\\currentModeWidth=1280\nSavedSettings\\size=1\n\n";
    // A section after the edited one shows that the edit stops at the end of [currentConfig].
    const std::string after_section = "\n[Zeta]\nkey=value\n";
    const std::string file = before_section + ToolSection() + after_section;
    const std::vector<lxqt::Monitor> monitors = DummyOutputs(800, 600, 125, 60.3f);

    std::string expected = before_section + ToolSection() + after_section;
    // Searches from the end of before_section, so the saved 1280 is never the match. The assertion
    // leaves only this lambda, not the test; the comparison at the end then fails too, as the text
    // was not replaced.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from, before_section.size());
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // The "=" keeps this from matching currentModeHeight or its neighbours, which begin with the
    // same letters.
    replace("settings\\1\\currentMode=101", "settings\\1\\currentMode=125");
    replace("currentModeHeight=1024", "currentModeHeight=600");
    replace("@Variant(\\0\\0\\0\\x87\\x42\\xaa\\fW)", lxqt::FloatVariant(60.3f));
    replace("currentModeWidth=1280\nsettings\\1\\enabled",
            "currentModeWidth=800\nsettings\\1\\enabled");
    EXPECT_EQ(lxqt::WithCurrentMode(file, monitors, monitors[0]), expected);
}

TEST(WithCurrentMode, AnOutputTheFileLacksIsAddedAfterTheLast) {
    // HDMI-1 is not among the monitors passed in, yet its entry has to stay. The new output takes
    // the next number, 2, and settings\size grows from 1 to 2.
    const std::string file =
        "[currentConfig]\nsettings\\1\\connected=false\nsettings\\1\\hash=\n"
        "settings\\1\\name=HDMI-1\nsettings\\size=1\n";
    lxqt::Monitor monitor;
    monitor.name = "DP-1";
    monitor.connected = monitor.enabled = true;
    monitor.x = 1920;
    monitor.rotation = 2;
    monitor.mode_id = 70;
    monitor.width = 1024;
    monitor.height = 768;
    monitor.refresh = 60.0f;
    // The explicit length 8 is needed because the header starts with a zero byte, at which a plain
    // C string would end. With the 120 bytes after it the block has the 128 that DisplayHash asks
    // for.
    monitor.edid = std::string("\0\xff\xff\xff\xff\xff\xff\0", 8) + std::string(120, '\x10');
    // A literal from another tool, so that an error in Md5Hex cannot cancel itself out in the
    // comparison.
    const std::string hash = "d156bff277f39849013bc92ce5468ad1";  // md5sum's
    EXPECT_EQ(lxqt::WithCurrentMode(file, {monitor}, monitor),
              "[currentConfig]\nsettings\\1\\connected=false\nsettings\\1\\hash=\n"
              "settings\\1\\name=HDMI-1\n"
              "settings\\2\\connected=true\nsettings\\2\\currentMode=70\n"
              "settings\\2\\currentModeHeight=768\n"
              "settings\\2\\currentModeRate=@Variant(\\0\\0\\0\\x87\\x42p\\0\\0)\n"
              "settings\\2\\currentModeWidth=1024\nsettings\\2\\enabled=true\n"
              "settings\\2\\hash=" +
                  hash +
                  "\nsettings\\2\\name=DP-1\nsettings\\2\\primary=false\n"
                  "settings\\2\\rotation=2\nsettings\\2\\xPos=1920\nsettings\\2\\yPos=0\n"
                  "settings\\size=2\n");
}

TEST(WithCurrentMode, AFileWithoutACurrentConfigurationGetsOneAtItsEnd) {
    const std::vector<lxqt::Monitor> monitors = DummyOutputs(1280, 1024, 101, kRate85);
    // The file ends in two empty lines and the result has one before the new section: the spare
    // line is dropped rather than kept or added to.
    EXPECT_EQ(lxqt::WithCurrentMode("[General]\n__userfile__=true\n\n\n", monitors, monitors[0]),
              "[General]\n__userfile__=true\n\n" + ToolSection());
}

TEST(AppliesAtLogIn, OnlyAnEntryThatRunsTheToolInLxqt) {
    struct Case {
        std::string entry;
        bool applies;
    };
    // Without OnlyShowIn or NotShowIn the entry counts for every desktop, so this head alone
    // applies. The rows below add one line to it, or drop the -l or the right group, to show that
    // each of these decides by itself.
    const std::string head = "[Desktop Entry]\nExec=lxqt-config-monitor -l\n";
    const Case cases[] = {
        {lxqt::kAutostartEntry, true},
        {head, true},
        {head + "OnlyShowIn=XFCE;LXQt;\n", true},
        {head + "OnlyShowIn=XFCE;\n", false},
        {head + "NotShowIn=LXQt\n", false},
        {head + "Hidden=true\n", false},
        {"[Desktop Entry]\nExec=lxqt-config-monitor\n", false},
        {"[Other]\nExec=lxqt-config-monitor -l\n", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(lxqt::AppliesAtLogIn(c.entry), c.applies) << c.entry;
}

}  // namespace
