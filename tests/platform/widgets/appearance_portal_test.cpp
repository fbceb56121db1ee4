// The portal's appearance client where the session has no bus: nothing to
// wait on and nothing said, as when the program runs outside a desktop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/widgets/portal/appearance_portal.h"

namespace {

TEST(PortalAppearance, NoSessionBusMeansNothingSaid) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    portal::AppearanceClient client;
    int changes = 0;
    EXPECT_FALSE(client.Connect([&] { ++changes; }));
    EXPECT_EQ(client.Fd(), -1);
    EXPECT_FALSE(client.Process());
    EXPECT_FALSE(client.appearance().color_scheme);
    EXPECT_FALSE(client.appearance().contrast);
    EXPECT_EQ(changes, 0);
}

}  // namespace
