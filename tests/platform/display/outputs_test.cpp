// The rules that every display backend shares, alone: which of an output's
// modes a request picks, where the other outputs go when one changes size,
// and an output in force as a Wayland compositor announces it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/compositor_outputs.h"
#include "platform/display/mode_choice.h"
#include "platform/layer/devmode.h"

using namespace winapi;
using namespace winapi::outputs;

namespace {

// Runs tables of plain values through the display helpers, so no compositor or display server
// takes part. Mode choice, edge movement and request building are each checked by comparing a
// returned optional with the expected one, where empty means there is no answer. The two output
// tests share one set of layouts: the first turns announced values into an OutputState and then a
// record, and the second feeds those states to MovedWithEdge. A row's text is printed with a
// failed check, and in the layouts it is also a lookup key.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// An empty optional<size_t> also serves the optional<int32_t> column of the MovedWithEdge table:
// converting an empty optional leaves it empty.
constexpr std::optional<size_t> kNone;

// A monitor's modes: sizes with several rates that round alike.
std::vector<ModeOffer> Modes(std::optional<size_t> current) {
    // The expected answers in the ChooseMode table are indexes into this list, so inserting or
    // reordering entries changes what those rows mean. The order matters in itself too: with
    // nothing preferred or current to go by, the first entry of the right size wins.
    std::vector<ModeOffer> modes = {
        {1280, 800, 60.0, true, false},    // 0, preferred
        {1024, 768, 60.0, false, false},   // 1
        {1024, 768, 59.94, false, false},  // 2
        {1024, 768, 60.3, false, false},   // 3
        {1024, 768, 75.0, false, false},   // 4
        {800, 600, 75.0, false, false},    // 5
        {800, 600, 60.32, false, false},   // 6
        {800, 600, 59.86, false, false},   // 7
        {1280, 800, 75.0, false, false},   // 8
    };
    // The index must lie within the list, as it is not checked. Empty leaves no mode marked as in
    // force.
    if (current) modes[*current].current = true;
    return modes;
}

// A rate above 1 must equal a mode's rate after rounding. Among several matches the current mode
// wins, then the one nearest in true rate. Rates 0 and 1 skip the rate match and take the size's
// preferred mode, then its current one, then its first.
TEST(ChooseMode, TheSizeAndTheRoundedRatePickAMode) {
    struct Case {
        const char* name;
        std::optional<size_t> current;
        Request request;
        std::optional<size_t> chosen;
    };
    // For 800x600 at 60, both 60.32 and 59.86 round to 60; they are 0.32 and 0.14 away, so index 7
    // wins. A request for 59 finds nothing, because 59.94 rounds up to 60 and is not cut down to
    // 59. The values 0xFFFFFFF4 and 0xFFFFFFFF are -12 and -1 held in an unsigned field, and they
    // match no mode.
    const Case cases[] = {
        {"size and rate", 0, {1024, 768, 75}, 4},
        {"three round to 60: the nearest in true rate", 0, {1024, 768, 60}, 1},
        {"the nearest of two", 0, {800, 600, 60}, 7},
        {"the current among equals", 3, {1024, 768, 60}, 3},
        {"the current, though not the nearest", 2, {1024, 768, 60}, 2},
        {"no rate rounds to it", 0, {1024, 768, 59}, kNone},
        {"unknown rate", 0, {800, 600, 61}, kNone},
        {"unknown size", 0, {1234, 567, 60}, kNone},
        {"zero width", 0, {0, 768, 60}, kNone},
        {"negative width", 0, {0xFFFFFFF4u, 768, 60}, kNone},
        {"negative rate", 0, {1024, 768, 0xFFFFFFFFu}, kNone},
        {"rate 0: the preferred mode of the size", 8, {1280, 800, 0}, 0},
        {"rate 1: the preferred mode of the size", 8, {1280, 800, 1}, 0},
        {"rate 0 without a preferred mode: the current one", 3, {1024, 768, 0}, 3},
        {"rate 1 without a preferred mode: the current one", 3, {1024, 768, 1}, 3},
        {"rate 0, neither preferred nor current: the first", 0, {1024, 768, 0}, 1},
        {"rate 0, no mode in force", kNone, {800, 600, 0}, 5},
        {"rate 0, unknown size", 0, {1234, 567, 0}, kNone},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so the current mark of one row does not carry over into the
        // next.
        const std::vector<ModeOffer> modes = Modes(c.current);
        EXPECT_EQ(ChooseMode(modes, c.request), c.chosen) << c.name;
    }
    EXPECT_EQ(ChooseMode({}, Request{1024, 768, 60}), kNone) << "no modes";
}

// The far edge is start + old_size. A place at or beyond it shifts by new_size - old_size, and a
// place before it stays. The result is empty if the shifted place does not fit in 32 bits.
TEST(MovedWithEdge, OutputsPastTheFarEdgeMoveWithIt) {
    struct Case {
        const char* name;
        int32_t place, start, old_size, new_size;
        std::optional<int32_t> moved;
    };
    // With the edge at 1280 and a change of -256, 1500 becomes 1244 while 1279 stays. For the
    // output starting at 1024 the edge is 2304, so a neighbour there moves by -480 to 1824. In the
    // row starting at kMax - 10 the edge lies 90 past kMax: the sum must not wrap, or the place
    // kMax would wrongly count as past it.
    const Case cases[] = {
        {"the changed output's own start", 0, 0, 1280, 1024, 0},
        {"joined at the edge, shrinking", 1280, 0, 1280, 1024, 1024},
        {"joined at the edge, growing", 1280, 0, 1280, 1920, 1920},
        {"past the edge, the gap kept", 1500, 0, 1280, 1024, 1244},
        {"before the edge", 1279, 0, 1280, 1024, 1279},
        {"left of the output", -1920, 0, 1280, 1024, -1920},
        {"an output that does not start at 0", 2304, 1024, 1280, 800, 1824},
        {"an output at a negative place", 0, -1280, 1280, 1920, 640},
        {"the same size", 1280, 0, 1280, 1280, 1280},
        {"to the largest place", 1280, 0, 1280, kMax, kMax},
        {"past the largest place", 1281, 0, 1280, kMax, kNone},
        {"far past the largest place", kMax, 0, 1280, kMax, kNone},
        {"an edge beyond the largest place", kMax, kMax - 10, 100, 50, kMax},
        {"to the smallest place", kMin + 100, kMin, 100, 0, kMin},
        {"past the smallest place", kMin + 100, kMin, 100, -1, kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovedWithEdge(c.place, c.start, c.old_size, c.new_size), c.moved) << c.name;
}

// An output as a Wayland compositor announces it, and as the record
// shows it.
struct Announced {
    const char* name;
    // Width and height are those of the mode before any turn, and the refresh is in thousandths of
    // a hertz. The transform takes the wl_output values: 0 to 3 are quarter turns, 4 to 7 the same
    // turns with a flip.
    int32_t width, height, refresh_mhz, x, y, transform;
};
// Odd transforms swap width and height. The orientation keeps the turn and drops the flip, so 7
// shows as DMDO_270 and 4 as DMDO_DEFAULT.
struct Shown {
    DWORD width, height;
    double refresh;
    LONG x, y;
    DWORD orientation;
    DWORD frequency;  // the record's, rounded
};

// The entries of announced and shown pair up by index.
struct Layout {
    const char* name;
    std::vector<Announced> announced;
    std::vector<Shown> shown;
};

// The first output of each layout is the one resized in the edge test, and that test's expected
// places follow from the positions here. A refresh of 143912 gives 143.912 in the state and 144 in
// the record; a refresh of 0 stays 0 in both.
std::vector<Layout> Layouts() {
    return {
        {"one output", {{"eDP-1", 1920, 1080, 60000, 0, 0, 0}}, {{1920, 1080, 60, 0, 0, 0, 60}}},
        {"two side by side, the second turned",
         {{"DP-1", 2560, 1440, 143912, 0, 0, 0}, {"HDMI-A-1", 1920, 1080, 60000, 2560, 0, 1}},
         {{2560, 1440, 143.912, 0, 0, 0, 144}, {1080, 1920, 60, 2560, 0, DMDO_90, 60}}},
        {"three, one left of the origin, turns and flips",
         {{"DP-1", 1280, 800, 59940, 0, 0, 2},
          {"DP-2", 1024, 768, 75000, -768, 0, 7},
          {"DP-3", 800, 600, 0, 1280, 200, 5}},
         {{1280, 800, 59.94, 0, 0, DMDO_180, 60},
          {768, 1024, 75, -768, 0, DMDO_270, 75},
          {600, 800, 0, 1280, 200, DMDO_90, 0}}},
        {"three stacked, turned a half, flipped and a quarter",
         {{"A", 1920, 1080, 60000, 0, 0, 3},
          {"B", 1920, 1080, 30000, 0, 1920, 6},
          {"C", 1920, 1080, 60000, 0, 3000, 4}},
         {{1080, 1920, 60, 0, 0, DMDO_270, 60},
          {1920, 1080, 30, 0, 1920, DMDO_180, 30},
          {1920, 1080, 60, 0, 3000, DMDO_DEFAULT, 60}}},
    };
}

TEST(StateOfWaylandOutput, EachOutputOfALayoutIsShownAfterItsTurn) {
    for (const Layout& layout : Layouts()) {
        // Stops the test before the loop could index past the end of the shorter list.
        ASSERT_EQ(layout.announced.size(), layout.shown.size()) << layout.name;
        for (size_t i = 0; i < layout.announced.size(); ++i) {
            const Announced& a = layout.announced[i];
            const Shown& s = layout.shown[i];
            const std::string label = std::string(layout.name) + ": " + a.name;
            const OutputState state = StateOfWaylandOutput(a.name, a.width, a.height, a.refresh_mhz,
                                                           a.x, a.y, a.transform);
            EXPECT_EQ(state.name, a.name) << label;
            EXPECT_EQ(state.width, s.width) << label;
            EXPECT_EQ(state.height, s.height) << label;
            // Compares within a few units in the last place, since values such as 143.912 have no
            // exact binary form.
            EXPECT_DOUBLE_EQ(state.refresh, s.refresh) << label;
            EXPECT_EQ(state.x, s.x) << label;
            EXPECT_EQ(state.y, s.y) << label;
            EXPECT_EQ(state.orientation, s.orientation) << label;

            // The record is filled from the state and not from the announcement, so these checks
            // cover the second step: rounding the rate, reporting 32 bits and leaving dmSize
            // intact.
            DEVMODEA record = FreshDevMode();
            FillRecord(record, state);
            EXPECT_STREQ(reinterpret_cast<const char*>(record.dmDeviceName), a.name) << label;
            EXPECT_EQ(record.dmPelsWidth, s.width) << label;
            EXPECT_EQ(record.dmPelsHeight, s.height) << label;
            EXPECT_EQ(record.dmBitsPerPel, 32u) << label;
            EXPECT_EQ(record.dmDisplayFrequency, s.frequency) << label;
            EXPECT_EQ(record.dmPosition.x, s.x) << label;
            EXPECT_EQ(record.dmPosition.y, s.y) << label;
            EXPECT_EQ(record.dmDisplayOrientation, s.orientation) << label;
            EXPECT_EQ(record.dmSize, sizeof record) << label;
        }
    }
}

// The first output of each layout takes a new size as shown; the others
// move with its far edges, as the compositor backends lay them out.
TEST(StateOfWaylandOutput, TheOthersMoveWithTheChangedOutputsEdges) {
    struct Case {
        const char* layout;
        DWORD new_width, new_height;
        std::vector<std::pair<LONG, LONG>> places;  // of the others, in order
    };
    // New sizes are as shown, after the turn. In the stacked layout the first output shows
    // 1080x1920 and becomes 720x1280, so its bottom edge rises by 640: the outputs at 1920 and
    // 3000 go to 1280 and 2360, while their x of 0 lies before the right edge and stays.
    const Case cases[] = {
        {"one output", 1280, 720, {}},
        {"two side by side, the second turned", 1920, 1080, {{1920, 0}}},
        {"three, one left of the origin, turns and flips", 1024, 768, {{-768, 0}, {1024, 200}}},
        {"three stacked, turned a half, flipped and a quarter", 720, 1280, {{0, 1280}, {0, 2360}}},
    };
    // Held in a local for the whole test, because the pointer found below refers into it.
    const std::vector<Layout> layouts = Layouts();
    for (const Case& c : cases) {
        const Layout* layout = nullptr;
        for (const Layout& l : layouts)
            if (std::string(l.name) == c.layout) layout = &l;
        // A name in the table that matches no layout ends the test here, before the pointer is
        // used.
        ASSERT_NE(layout, nullptr) << c.layout;
        std::vector<OutputState> states;
        for (const Announced& a : layout->announced)
            states.push_back(StateOfWaylandOutput(a.name, a.width, a.height, a.refresh_mhz, a.x,
                                                  a.y, a.transform));
        // Taken once the vector is complete; a later push_back could move the elements and leave
        // this reference dangling.
        const OutputState& changed = states.front();
        std::vector<std::pair<LONG, LONG>> places;
        for (size_t i = 1; i < states.size(); ++i) {
            // Each axis is moved on its own, against the changed output's old size as shown. An
            // output beside it can shift in x and keep its y, as the one at 1280,200 does when it
            // goes to 1024,200.
            const std::optional<int32_t> x =
                MovedWithEdge(states[i].x, changed.x, static_cast<int32_t>(changed.width),
                              static_cast<int32_t>(c.new_width));
            const std::optional<int32_t> y =
                MovedWithEdge(states[i].y, changed.y, static_cast<int32_t>(changed.height),
                              static_cast<int32_t>(c.new_height));
            // Both results must hold a value before they are dereferenced below.
            ASSERT_TRUE(x && y) << c.layout;
            places.emplace_back(*x, *y);
        }
        EXPECT_EQ(places, c.places) << c.layout;
    }
}

// A field counts if its bit is set in dmFields; otherwise the output's own value is used, with
// 59.94 Hz rounded to 60. A marked depth must be 24 or 32 or the whole request is refused, while
// an unmarked one is ignored, even at 16. A marked rate of 0 passes through unchanged, which
// ChooseMode takes as a free choice of rate.
TEST(RequestOf, TheMarkedFieldsAskTheOutputsOwnWhereUnmarked) {
    const OutputState output = StateOfWaylandOutput("DP-1", 1920, 1080, 59940, 0, 0, 0);
    struct Case {
        const char* name;
        DWORD fields, width, height, bits, frequency;
        std::optional<Request> request;
    };
    const DWORD all = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    const std::optional<Request> refused;
    const Case cases[] = {
        {"all marked", all, 1024, 768, 32, 75, Request{1024, 768, 75}},
        {"depth 24", all, 1024, 768, 24, 75, Request{1024, 768, 75}},
        {"depth 0", all, 1024, 768, 0, 75, refused},
        {"depth 8", all, 1024, 768, 8, 75, refused},
        {"depth 16", all, 1024, 768, 16, 75, refused},
        {"depth 33", all, 1024, 768, 33, 75, refused},
        {"depth unmarked", all & ~DM_BITSPERPEL, 1024, 768, 16, 75, Request{1024, 768, 75}},
        {"nothing marked: the output's own", 0, 1024, 768, 16, 75, Request{1920, 1080, 60}},
        {"rate unmarked", all & ~DM_DISPLAYFREQUENCY, 1024, 768, 32, 75, Request{1024, 768, 60}},
        {"rate 0", all, 1024, 768, 32, 0, Request{1024, 768, 0}},
    };
    for (const Case& c : cases) {
        DEVMODEA record = FreshDevMode();
        record.dmFields = c.fields;
        record.dmPelsWidth = c.width;
        record.dmPelsHeight = c.height;
        record.dmBitsPerPel = c.bits;
        record.dmDisplayFrequency = c.frequency;
        const std::optional<Request> request = RequestOf(record, output);
        ASSERT_EQ(request.has_value(), c.request.has_value()) << c.name;
        // Both sides agree on having a value by now, so an empty one is a refusal that was
        // expected and there are no fields to compare.
        if (!request) continue;
        EXPECT_EQ(request->width, c.request->width) << c.name;
        EXPECT_EQ(request->height, c.request->height) << c.name;
        EXPECT_EQ(request->rate, c.request->rate) << c.name;
    }
}

}  // namespace
