// MATE's store of layouts (monitors.xml) as a load edits it: the text that
// MATE's settings write, the configuration for the monitors connected
// replaced, every other one kept, and the backup that the settings daemon
// puts back when the change is not kept.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/display/mate/monitors_xml.h"

namespace winapi::mate {
namespace {

// One monitor without EDID on DUMMY0 in `width`x`height`, two outputs
// with nothing connected.
Configuration Dummy(int width, int height, int rate) {
    Configuration configuration;
    OutputConfig on;
    on.name = "DUMMY0";
    on.connected = true;
    on.vendor = "???";
    on.on = true;
    on.width = width;
    on.height = height;
    on.rate = rate;
    on.primary = true;
    OutputConfig off1, off2;
    off1.name = "DUMMY1";
    off2.name = "DUMMY2";
    configuration.outputs = {on, off1, off2};
    return configuration;
}

// What libmate-desktop's mate_rr_config_save wrote for that layout in
// 1280x1024 at 75 Hz (taken from a file it wrote on the dummy driver).
constexpr const char* kMate1280 = R"(  <configuration>
      <clone>no</clone>
      <output name="DUMMY0">
          <vendor>???</vendor>
          <product>0x0000</product>
          <serial>0x00000000</serial>
          <width>1280</width>
          <height>1024</height>
          <rate>75</rate>
          <x>0</x>
          <y>0</y>
          <rotation>normal</rotation>
          <reflect_x>no</reflect_x>
          <reflect_y>no</reflect_y>
          <primary>yes</primary>
      </output>
      <output name="DUMMY1">
      </output>
      <output name="DUMMY2">
      </output>
  </configuration>
)";

// A configuration for another set of monitors: a Dell monitor on DUMMY0.
constexpr const char* kOther = R"(<configuration>
      <clone>no</clone>
      <output name="DUMMY0">
          <vendor>DEL</vendor>
          <product>0xa0b1</product>
          <serial>0x01020304</serial>
          <width>1920</width>
          <height>1080</height>
          <rate>60</rate>
          <x>0</x>
          <y>0</y>
          <rotation>left</rotation>
          <reflect_x>no</reflect_x>
          <reflect_y>no</reflect_y>
          <primary>yes</primary>
      </output>
  </configuration>)";

// A configuration that names an output this screen does not have.
constexpr const char* kElsewhere = R"(<configuration>
      <clone>no</clone>
      <output name="HDMI-1">
          <width>800</width>
          <height>600</height>
      </output>
  </configuration>)";

const std::string kHead = "<monitors version=\"1\">\n";
const std::string kTail = "</monitors>\n";

std::string Wrapped(const std::string& configurations) {
    return kHead + configurations + kTail;
}

TEST(MateMonitors, ALayoutIsWrittenAsMateWritesIt) {
    EXPECT_EQ(Render(Dummy(1280, 1024, 75)), kMate1280);
}

TEST(MateMonitors, ALoadReplacesOnlyTheConfigurationForTheMonitorsConnected) {
    const Configuration current = Dummy(1280, 1024, 75);
    const Configuration chosen = Dummy(800, 600, 60);
    const std::string other = std::string("  ") + kOther + "\n";
    const std::string elsewhere = std::string("  ") + kElsewhere + "\n";
    const std::string chosen_text = Render(chosen);
    const std::string current_text = Render(current);
    struct Case {
        const char* what;
        std::optional<std::string> old_store;
        std::string store, backup;
    };
    const Case cases[] = {
        {"no store yet: the backup holds the layout in force, so that a revert puts it back",
         std::nullopt, Wrapped(chosen_text), Wrapped(current_text)},
        {"the store's configuration for these monitors replaced, the backup the old store",
         Wrapped(kMate1280), Wrapped(chosen_text), Wrapped(kMate1280)},
        {"other monitors' configurations kept as they were, before the new one",
         Wrapped(other + kMate1280 + elsewhere), Wrapped(other + elsewhere + chosen_text),
         Wrapped(other + kMate1280 + elsewhere)},
        {"none for these monitors: the backup adds the layout in force to the old ones",
         Wrapped(other), Wrapped(other + chosen_text), Wrapped(other + current_text)},
        {"the older form, without <monitors>, read and written as version 1",
         std::string(kOther) + "\n" + kMate1280, Wrapped(other + chosen_text),
         std::string(kOther) + "\n" + kMate1280},
        {"a store that the daemon cannot read: replaced, the backup the old bytes",
         std::string("<monitors version=\"1\">\n  <configuration>\n"), Wrapped(chosen_text),
         std::string("<monitors version=\"1\">\n  <configuration>\n")},
    };
    for (const Case& c : cases) {
        const Edit edit = EditStore(c.old_store, current, chosen);
        EXPECT_EQ(edit.store, c.store) << c.what;
        EXPECT_EQ(edit.backup, c.backup) << c.what;
    }
}

TEST(MateMonitors, TheMonitorsAreComparedAsTheDaemonComparesThem) {
    const Configuration chosen = Dummy(800, 600, 60);
    struct Case {
        const char* what;
        const char* vendor;
        uint32_t product, serial;
        bool replaced;
    };
    const Case cases[] = {
        {"the same monitor", "GSM", 0x5b09, 0x1234, true},
        {"another product", "GSM", 0x5b0a, 0x1234, false},
        {"another serial number", "GSM", 0x5b09, 0x1235, false},
        {"another maker", "SAM", 0x5b09, 0x1234, false},
    };
    for (const Case& c : cases) {
        Configuration current = Dummy(1280, 1024, 75);
        current.outputs[0].vendor = "GSM";
        current.outputs[0].product = 0x5b09;
        current.outputs[0].serial = 0x1234;
        Configuration stored = current;
        stored.outputs[0].vendor = c.vendor;
        stored.outputs[0].product = c.product;
        stored.outputs[0].serial = c.serial;
        const Edit edit = EditStore(Wrapped(Render(stored)), current, chosen);
        const bool kept = edit.store.find(Render(stored).substr(2)) != std::string::npos;
        EXPECT_EQ(!kept, c.replaced) << c.what;
    }
}

TEST(MateMonitors, NamesAreEscapedInTheStore) {
    Configuration configuration = Dummy(800, 600, 60);
    configuration.outputs[1].name = "A&B\"<>";
    EXPECT_NE(Render(configuration).find("<output name=\"A&amp;B&quot;&lt;&gt;\">"),
              std::string::npos);
}

}  // namespace
}  // namespace winapi::mate
