// Which display backends a session is handed to, and how the display
// calls ask them: the session read from its variables, the routes through
// the real table of backends, and the asking over a table of scripted
// backends. Nothing here connects to a display or a bus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display/backend.h"
#include "platform/display/backends.h"
#include "platform/display/session.h"
#include "platform/layer/devmode.h"

using namespace winapi;
using namespace winapi::display;

namespace {

// Follows a display call through its three stages: SessionOf parses an Environment, Route picks
// backends from a table for that Session, and ReadMode or ChangeMode asks the picked ones in turn
// until one gives something other than nullopt. The first tests compare parsed sessions and the
// names on the real table's routes. The rest use kScripted, whose functions answer from the global
// script and log each call there, so a test must assign script before it asks them. Joined
// flattens a list of names into one string, so that content and order are compared at once.
std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

TEST(SessionOf, TheVariablesNameTheServerAndTheDesktops) {
    struct Case {
        Environment environment;
        bool wayland;
        const char* desktops;  // as Session::desktops, joined by spaces
    };
    // Either variable is enough for Wayland: type "x11" with display "wayland-1" still counts as
    // Wayland. A field not named here stays null, which means unset and differs from an empty
    // string. Desktops split at colons only, and empty pieces are dropped, so ":KDE::" gives the
    // single name "KDE".
    const Case cases[] = {
        {{}, false, ""},
        {{.session_type = "x11"}, false, ""},
        {{.session_type = "tty"}, false, ""},
        {{.session_type = "wayland"}, true, ""},
        {{.wayland_display = "wayland-0"}, true, ""},
        {{.wayland_display = ""}, true, ""},  // set, if empty
        {{.session_type = "x11", .wayland_display = "wayland-1"}, true, ""},
        {{.session_type = "wayland", .current_desktop = "GNOME"}, true, "GNOME"},
        {{.session_type = "x11", .current_desktop = "ubuntu:GNOME"}, false, "ubuntu GNOME"},
        {{.current_desktop = "GNOME-Classic:GNOME"}, false, "GNOME-Classic GNOME"},
        {{.current_desktop = "Budgie:GNOME"}, false, "Budgie GNOME"},
        {{.current_desktop = "X-Cinnamon"}, false, "X-Cinnamon"},
        {{.current_desktop = ""}, false, ""},
        {{.current_desktop = ":KDE::"}, false, "KDE"},
    };
    for (const Case& c : cases) {
        const Session session = SessionOf(c.environment);
        // A std::string must not be built from a null pointer, so unset variables are shown as
        // "-".
        const std::string label =
            std::string("type ") + (c.environment.session_type ? c.environment.session_type : "-") +
            ", display " + (c.environment.wayland_display ? c.environment.wayland_display : "-") +
            ", desktop " + (c.environment.current_desktop ? c.environment.current_desktop : "-");
        EXPECT_EQ(session.wayland, c.wayland) << label;
        EXPECT_EQ(Joined(session.desktops), c.desktops) << label;
    }
}

TEST(SessionOf, ADesktopIsFollowedByItsWholeName) {
    struct Case {
        const char* current_desktop;
        bool gnome;
    };
    // A name matches at any place in the list, but only whole and in the same case: "GNOME:ubuntu"
    // follows GNOME, while "GNOME-Flashback" and "gnome" do not.
    const Case cases[] = {
        {"GNOME", true},
        {"ubuntu:GNOME", true},
        {"Budgie:GNOME", true},
        {"GNOME:ubuntu", true},
        {"GNOME-Flashback", false},
        {"gnome", false},
        {"XGNOME", false},
        {"GNOMEX:KDE", false},
        {"KDE", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionOf({.current_desktop = c.current_desktop}).Follows("GNOME"), c.gnome)
            << (c.current_desktop ? c.current_desktop : "unset");
}

// The backends that the real table asks, in order, for each desktop under
// Wayland and under X.
TEST(Route, EachSessionIsHandedToItsBackendsInOrder) {
    struct Case {
        const char* current_desktop;
        const char* on_wayland;
        const char* on_x;
    };
    const char* const wayland = "wlroots kde mutter";
    // Under X a desktop's own backend comes before randr, which ends each of these routes. Under
    // Wayland the same three are asked whatever the desktop, and X-Cinnamon adds muffin after
    // them. "Budgie:GNOME" gets mutter under X because one matching name in the list is enough.
    const Case cases[] = {
        {"GNOME", wayland, "mutter randr"},
        {"ubuntu:GNOME", wayland, "mutter randr"},
        {"Budgie:GNOME", wayland, "mutter randr"},
        {"KDE", wayland, "randr"},
        {"X-Cinnamon", "wlroots kde mutter muffin", "muffin randr"},
        {"MATE", wayland, "mate randr"},
        {"XFCE", wayland, "xfce randr"},
        {"LXQt", wayland, "lxqt randr"},
        {"sway", wayland, "randr"},
        {"", wayland, "randr"},
        {nullptr, wayland, "randr"},
    };
    // wayland_display is left null, so the session type alone decides between the two columns.
    // Just the names are read from the chosen backends; their read and change functions are not
    // called here.
    auto route = [](const char* type, const char* desktop) {
        std::vector<std::string> names;
        for (const Backend* backend :
             Route(LinuxBackends(), SessionOf({.session_type = type, .current_desktop = desktop})))
            names.push_back(backend->name);
        return Joined(names);
    };
    for (const Case& c : cases) {
        const char* desktop = c.current_desktop ? c.current_desktop : "unset";
        EXPECT_EQ(route("wayland", c.current_desktop), c.on_wayland) << desktop;
        EXPECT_EQ(route("x11", c.current_desktop), c.on_x) << desktop;
    }
}

// Scripted backends: each answers as the test's script says, one letter
// per backend ('-' not here; reads: '1' a mode, '0' none; changes: 'S'
// DISP_CHANGE_SUCCESSFUL, 'B' DISP_CHANGE_BADMODE, 'F' DISP_CHANGE_FAILED),
// and each notes what it was asked.
struct Script {
    std::string answers;
    // Steps are joined by ", " in the order of the calls; an empty string proves that no backend
    // was asked.
    std::string asked;
    void Note(const std::string& step) { asked += (asked.empty() ? "" : ", ") + step; }
};
// The scripted functions are free functions in a constant table, with no object of their own to
// hold state, so they share this one.
Script script;

// N selects both the letter and the width written. With "-11", Read<0> gives nullopt, so the
// asking goes on, and Read<1> writes 1001 and gives true. A '0' gives false, which is an answer
// too, and leaves the record untouched.
template <int N>
std::optional<bool> Read(DEVMODEA& record) {
    if (script.answers[N] == '-') return std::nullopt;
    if (script.answers[N] == '1') record.dmPelsWidth = 1000 + N;
    return script.answers[N] == '1';
}

// The note is made before the answer is looked up, so a backend that is not here still shows in
// the log.
template <int N>
std::optional<bool> ReadPrimary(DEVMODEA& record) {
    script.Note("read " + std::to_string(N));
    return Read<N>(record);
}

template <int N>
std::optional<bool> ReadNamed(const char* name, DEVMODEA& record) {
    script.Note("read " + std::to_string(N) + " " + name);
    return Read<N>(record);
}

// The flags are logged as a decimal number, which lets a test see that they arrive unchanged. A
// letter other than S, B or F gives nullopt and passes the question on.
template <int N>
std::optional<LONG> ChangePrimary(const DEVMODEA&, DWORD flags) {
    script.Note("change " + std::to_string(N) + " " + std::to_string(flags));
    switch (script.answers[N]) {
        case 'S':
            return DISP_CHANGE_SUCCESSFUL;
        case 'B':
            return DISP_CHANGE_BADMODE;
        case 'F':
            return DISP_CHANGE_FAILED;
        default:
            return std::nullopt;
    }
}

// Keeps all three scripted backends on the route for whatever session, so the tests can pass an
// empty Session.
bool Always(const Session&) {
    return true;
}

// Backend 2 alone takes outputs by name, as RandR does.
constexpr Backend kScripted[] = {
    {"0", Always, ReadPrimary<0>, ChangePrimary<0>},
    {"1", Always, ReadPrimary<1>, ChangePrimary<1>},
    {"2", Always, ReadPrimary<2>, ChangePrimary<2>, ReadNamed<2>},
};

TEST(ReadMode, TheFirstBackendThatAnswersReads) {
    struct Case {
        const char* name;
        const char* answers;
        const char* device;
        DWORD mode_number;
        BOOL result;
        DWORD width;        // as the record then holds it
        const char* asked;  // the backends asked, in order
    };
    const DWORD current = ENUM_CURRENT_SETTINGS;
    // The width tells who filled the record: 1000 plus the backend's number, or 0 if none did. A
    // mode asked by number is refused before the log gets an entry. For "DP-1" backends 0 and 1
    // are skipped without being called, since they have no function for named outputs.
    const Case cases[] = {
        {"the first here", "111", nullptr, current, 1, 1000, "read 0"},
        {"the first not here", "-11", nullptr, current, 1, 1001, "read 0, read 1"},
        {"the stored mode reads the same", "--1", nullptr, ENUM_REGISTRY_SETTINGS, 1, 1002,
         "read 0, read 1, read 2"},
        {"here without a mode: no other is asked", "011", nullptr, current, 0, 0, "read 0"},
        {"none here", "---", nullptr, current, 0, 0, "read 0, read 1, read 2"},
        {"a mode by number", "111", nullptr, 0, 0, 0, ""},
        {"a named output: a backend that takes names", "111", "DP-1", current, 1, 1002,
         "read 2 DP-1"},
    };
    for (const Case& c : cases) {
        // Assigning the whole script also clears the log of the case before.
        script = {c.answers, ""};
        DEVMODEA record = FreshDevMode();
        EXPECT_EQ(ReadMode(Route(kScripted, Session{}), c.device, c.mode_number, &record), c.result)
            << c.name;
        EXPECT_EQ(record.dmPelsWidth, c.width) << c.name;
        EXPECT_EQ(script.asked, c.asked) << c.name;
    }
}

TEST(ReadMode, ANamedOutputWithoutABackendThatTakesNamesIsRefused) {
    script = {"11", ""};
    DEVMODEA record = FreshDevMode();
    // Built by hand to leave out backend 2, the one with a function for named outputs.
    const std::vector<const Backend*> route = {&kScripted[0], &kScripted[1]};
    EXPECT_EQ(ReadMode(route, "DP-1", ENUM_CURRENT_SETTINGS, &record), 0);
    // The readers take the record by reference, so a null one has to be refused before a backend
    // is called.
    EXPECT_EQ(ReadMode(route, nullptr, ENUM_CURRENT_SETTINGS, nullptr), 0);
    EXPECT_EQ(script.asked, "");
}

TEST(ChangeMode, TheFirstBackendThatAnswersChanges) {
    struct Case {
        const char* name;
        const char* answers;
        LONG result;
        const char* asked;
    };
    // A refusal is an answer: with "BSS" the result is backend 0's DISP_CHANGE_BADMODE, though 1
    // and 2 would succeed. If nobody answers, the result is DISP_CHANGE_FAILED, the same as from a
    // backend that says 'F'.
    const Case cases[] = {
        {"the first here", "SFF", DISP_CHANGE_SUCCESSFUL, "change 0 2"},
        {"the first refuses: no other is asked", "BSS", DISP_CHANGE_BADMODE, "change 0 2"},
        {"the first two not here", "--F", DISP_CHANGE_FAILED, "change 0 2, change 1 2, change 2 2"},
        {"the last here", "--S", DISP_CHANGE_SUCCESSFUL, "change 0 2, change 1 2, change 2 2"},
        {"none here", "---", DISP_CHANGE_FAILED, "change 0 2, change 1 2, change 2 2"},
    };
    for (const Case& c : cases) {
        script = {c.answers, ""};
        DEVMODEA record = FreshDevMode();
        // CDS_TEST has the value 2, the last number in each logged step.
        EXPECT_EQ(ChangeMode(Route(kScripted, Session{}), &record, CDS_TEST), c.result) << c.name;
        EXPECT_EQ(script.asked, c.asked) << c.name;
    }
}

TEST(ChangeMode, NoRecordMeansTheStoredModeWhichIsInForce) {
    // A backend that was asked would fail, so success with an empty log shows that the null record
    // is settled before the route is used. That holds for an empty route as well.
    script = {"FFF", ""};
    EXPECT_EQ(ChangeMode(Route(kScripted, Session{}), nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ChangeMode({}, nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(script.asked, "");
}

TEST(ChangeMode, NoBackendForTheSessionFails) {
    DEVMODEA record = FreshDevMode();
    // With a record given, an empty route is a failure, unlike the null record above.
    EXPECT_EQ(ChangeMode({}, &record, 0), DISP_CHANGE_FAILED);
    EXPECT_EQ(ReadMode({}, nullptr, ENUM_CURRENT_SETTINGS, &record), 0);
}

}  // namespace
