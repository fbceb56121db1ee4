// What every display backend answers to the same requests: one table of
// cases, run by each backend's test program against its own server and
// checked with that server's own report. Where a backend's right answer
// differs from the others', the case says so, and why, here.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/layer/winapi.h"
#include "support/display_calls.h"

namespace contract {

using winapi::DWORD;
using winapi::LONG;

enum class Backend { kRandr, kMutter, kWlroots, kKde };

// A mode as the server reports it: its size as shown and its rate,
// rounded to whole hertz.
struct Mode {
    DWORD width = 0, height = 0, rate = 0;
    bool operator==(const Mode&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Mode& mode) {
    return out << mode.width << "x" << mode.height << "@" << mode.rate;
}

// A mode read from a server's report by `format`, which scans the width,
// the height (both %u) and the rate (%lf) in `unit`s of a hertz; nothing
// read where the report does not match.
inline Mode ModeIn(const std::string& report, const char* format, double unit = 1) {
    Mode mode;
    double rate = 0;
    if (std::sscanf(report.c_str(), format, &mode.width, &mode.height, &rate) != 3) return {};
    mode.rate = static_cast<DWORD>(std::lround(rate * unit));
    return mode;
}

// A backend's server as the cases need it.
struct Fixture {
    Backend backend;
    Mode start;                   // the primary output's mode before each case
    Mode other;                   // another of its modes (the start one where it lists no other)
    std::function<Mode()> shown;  // the primary output's mode, as the server reports it
    std::function<void()> reset;  // puts the start mode back in force
};

// What a case asks, in terms of the fixture's modes.
enum class Size { kOther, kUnknown, kZeroWidth, kNegativeWidth };
enum class Rate { kOthers, kUnknown, kZero, kOne, kNegative };

enum class Outcome {
    kRefused,  // DISP_CHANGE_BADMODE, and nothing changes
    kTaken,    // DISP_CHANGE_SUCCESSFUL, and the server shows the mode asked
    kTested,   // DISP_CHANGE_SUCCESSFUL under CDS_TEST, and nothing changes
};

struct Case {
    const char* name;
    Size size;
    Rate rate;
    DWORD bits, flags;
    Outcome outcome;
    // The one backend that answers otherwise, its answer and why.
    std::optional<Backend> odd = std::nullopt;
    Outcome odd_outcome = Outcome::kRefused;
    const char* why = "";
};

// RandR takes the X screen's own depth, fixed when the server starts; the
// runner starts it at 24 (stored in 32-bit pixels), which 24 and 32 both
// name, as on Wayland, where outputs have no depth: one answer for all.
// wlroots' headless outputs list no modes and take any size and rate.
inline constexpr const char* kAnySize = "the output lists no modes: any size is made";
inline const Case kCases[] = {
    {"unknown size", Size::kUnknown, Rate::kOthers, 32, 0, Outcome::kRefused, Backend::kWlroots,
     Outcome::kTaken, kAnySize},
    {"unknown rate", Size::kOther, Rate::kUnknown, 32, 0, Outcome::kRefused, Backend::kWlroots,
     Outcome::kTaken, kAnySize},
    {"rate 0", Size::kOther, Rate::kZero, 32, 0, Outcome::kTaken},
    {"rate 1", Size::kOther, Rate::kOne, 32, 0, Outcome::kTaken},
    {"negative rate", Size::kOther, Rate::kNegative, 32, 0, Outcome::kRefused},
    {"depth 0", Size::kOther, Rate::kOthers, 0, 0, Outcome::kRefused},
    {"depth 8", Size::kOther, Rate::kOthers, 8, 0, Outcome::kRefused},
    {"depth 16", Size::kOther, Rate::kOthers, 16, 0, Outcome::kRefused},
    {"depth 24", Size::kOther, Rate::kOthers, 24, 0, Outcome::kTaken},
    {"depth 32", Size::kOther, Rate::kOthers, 32, 0, Outcome::kTaken},
    {"depth 33", Size::kOther, Rate::kOthers, 33, 0, Outcome::kRefused},
    {"zero width", Size::kZeroWidth, Rate::kOthers, 32, 0, Outcome::kRefused},
    {"negative width", Size::kNegativeWidth, Rate::kOthers, 32, 0, Outcome::kRefused},
    {"CDS_TEST, a mode it takes", Size::kOther, Rate::kOthers, 32, winapi::CDS_TEST,
     Outcome::kTested},
    {"CDS_TEST, unknown size", Size::kUnknown, Rate::kOthers, 32, winapi::CDS_TEST,
     Outcome::kRefused, Backend::kWlroots, Outcome::kTested, kAnySize},
    {"CDS_TEST, depth 16", Size::kOther, Rate::kOthers, 16, winapi::CDS_TEST, Outcome::kRefused},
    {"CDS_TEST, zero width", Size::kZeroWidth, Rate::kOthers, 32, winapi::CDS_TEST,
     Outcome::kRefused},
};

// Asks every case of the fixture's backend, each from the start mode.
inline void RunModeContract(const Fixture& fixture) {
    using namespace winapi;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fixture.reset();
        ASSERT_EQ(fixture.shown(), fixture.start) << "the start mode is not in force";

        const DWORD width = c.size == Size::kOther       ? fixture.other.width
                            : c.size == Size::kUnknown   ? 1234
                            : c.size == Size::kZeroWidth ? 0
                                                         : 0xFFFFFFF4u;  // -12
        const DWORD height = c.size == Size::kUnknown ? 567 : fixture.other.height;
        const DWORD rate = c.rate == Rate::kOthers    ? fixture.other.rate
                           : c.rate == Rate::kUnknown ? 61
                           : c.rate == Rate::kZero    ? 0
                           : c.rate == Rate::kOne     ? 1
                                                      : 0xFFFFFFFFu;  // -1
        const Outcome outcome = c.odd == fixture.backend ? c.odd_outcome : c.outcome;
        const LONG expected =
            outcome == Outcome::kRefused ? DISP_CHANGE_BADMODE : DISP_CHANGE_SUCCESSFUL;
        EXPECT_EQ(Change(width, height, c.bits, rate, c.flags), expected) << c.why;

        const Mode shown = fixture.shown();
        if (outcome != Outcome::kTaken) {
            EXPECT_EQ(shown, fixture.start) << "changed " << c.why;
            continue;
        }
        EXPECT_EQ(shown.width, width) << c.why;
        EXPECT_EQ(shown.height, height) << c.why;
        if (rate > 1) {  // 0 and 1 let the backend choose
            EXPECT_EQ(shown.rate, rate) << c.why;
        }
        const DEVMODEA record = Query();
        EXPECT_EQ((Mode{record.dmPelsWidth, record.dmPelsHeight, record.dmDisplayFrequency}), shown)
            << "the query tells another mode than the server";
    }
    fixture.reset();
}

}  // namespace contract
