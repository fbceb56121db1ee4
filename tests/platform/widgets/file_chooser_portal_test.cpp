// What the portal's file chooser is given and what its answer becomes.
#include <gtest/gtest.h>

#include "platform/widgets/portal/file_chooser_portal.h"

namespace {

// Checks three sides of the portal client: the answer's URI decoded to a local path or refused, a
// filter pattern widened to match either letter case, and a run that ends as Unavailable when the
// session bus cannot be reached.
TEST(PortalAnswer, FileUrisBecomeLocalPaths) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"file:///tmp/mode.INI", "/tmp/mode.INI"},
        {"file:///tmp/a%20b/%25x%c3%a9.ini", "/tmp/a b/%x\xc3\xa9.ini"},
        {"file://localhost/tmp/m.ini", "/tmp/m.ini"},
        {"file:///tmp/%zz%4", "/tmp/%zz%4"},  // not an escape: kept as it is
        {"file:///tmp/a%00b", std::nullopt},  // no path holds a zero byte
        {"file://host/tmp/m.ini", std::nullopt},
        {"https://example.org/m.ini", std::nullopt},
        {"file:", std::nullopt},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(portal::PathFromUri(uri), path) << uri;
}

TEST(PortalRequest, PatternsMatchInAnyLetterCase) {
    EXPECT_EQ(portal::AnyCaseGlob("*.INI"), "*.[iI][nN][iI]");
    // Only letters become bracket pairs; wildcards, digits and punctuation pass through as they
    // are.
    EXPECT_EQ(portal::AnyCaseGlob("a?1_*.x"), "[aA]?1_*.[xX]");
    EXPECT_EQ(portal::AnyCaseGlob(""), "");
}

TEST(PortalSession, NoSessionBusMeansNoPortal) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    portal::FileChooserRequest request;
    std::optional<std::string> path;
    // Set only by the callback, so it shows whether the call got as far as waiting for an answer.
    bool waited = false;
    EXPECT_EQ(portal::RunFileChooser(request, path, [&](int) { waited = true; }),
              portal::Outcome::Unavailable);
    EXPECT_FALSE(path);
    EXPECT_FALSE(waited);
}

}  // namespace
