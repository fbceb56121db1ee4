// The program's icon at each size the desktop asks for: drawn for that size,
// its straight edges on whole pixels rather than blurred by scaling.
#include <gtest/gtest.h>

#include "platform/layer/forms.h"

namespace {

TEST(ProgramIcon, EachSizeIsDrawnSharp) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const TIcon icon = ProgramIconAt(size);
        ASSERT_EQ(icon.Width, size);
        ASSERT_EQ(icon.Height, size);
        ASSERT_EQ(icon.Rgba.size(), static_cast<size_t>(size * size * 4));
        // Across the middle of the screen: nothing but background, the dark
        // bezel and the blue screen, with no blend of two of them.
        const int y = size / 2;
        int bezel = 0, screen = 0;
        for (int x = 0; x < size; ++x) {
            const unsigned char* p = &icon.Rgba[static_cast<size_t>((y * size + x) * 4)];
            if (p[3] == 0) continue;
            EXPECT_EQ(p[3], 255) << size << " px, x=" << x;
            if (p[0] == 58 && p[1] == 63 && p[2] == 71)
                ++bezel;
            else if (p[2] >= 150 && p[0] < 80)
                ++screen;
            else
                ADD_FAILURE() << size << " px, x=" << x << ": a blended colour";
        }
        // The bezel as thick on each side: 3 pixels in 32.
        EXPECT_EQ(bezel, 2 * std::max(1, (3 * size + 16) / 32)) << size << " px";
        EXPECT_GT(screen, size / 2) << size << " px";
    }
    EXPECT_EQ(ProgramIconAt(32).Rgba, ProgramIcon().Rgba);
}

}  // namespace
