// The main window on Windows when the resolution of its monitor changes
// (its layout, font and icons): the system's message, sent as Windows sends it when the window
// moves to a monitor of another resolution (Wine shows every monitor at one). Needs a display: the
// Windows end-to-end run starts it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/widgets/win32/win32_backend.h"
#include "ui/form1.h"

namespace {

struct Layout {
    POINT origin;  // the frame's top-left corner
    SIZE client;
    std::vector<RECT> buttons;  // in client coordinates
    std::vector<LONG> font_heights;
};

Layout LayoutOf(HWND window) {
    Layout layout{};
    RECT frame, client;
    ::GetWindowRect(window, &frame);
    ::GetClientRect(window, &client);
    layout.origin = {frame.left, frame.top};
    layout.client = {client.right, client.bottom};
    for (HWND child = ::GetWindow(window, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT box;
        ::GetWindowRect(child, &box);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
        layout.buttons.push_back(box);
        LOGFONTA font{};
        ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(child, WM_GETFONT, 0, 0)), sizeof font,
                     &font);
        layout.font_heights.push_back(font.lfHeight);
    }
    return layout;
}

struct Expected {
    int dpi;
    SIZE client;
    LONG font_height;
    std::vector<RECT> buttons;  // left, top, right, bottom
};

TEST(MainWindow, IsScaledAnewForAMonitorOfAnotherResolution) {
    widgets::Open();
    TForm1 form(nullptr);
    // Up to 192, down to 144 and back to 96, where it is as designed again.
    const Expected expected[] = {
        {192, {484, 380}, -22, {{16, 16, 466, 114}, {16, 128, 466, 242}, {16, 254, 466, 370}}},
        {144, {363, 285}, -17, {{12, 12, 350, 86}, {12, 96, 350, 182}, {12, 191, 350, 278}}},
        {96, {242, 190}, -11, {{8, 8, 233, 57}, {8, 64, 233, 121}, {8, 127, 233, 185}}},
    };
    std::vector<Layout> seen;
    widgets::RunMainWindow(form, [&] {
        HWND window = win32_backend::MainWindow();
        for (const Expected& e : expected) {
            RECT suggested{40 + e.dpi, 30 + e.dpi, 600, 600};
            ::SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(e.dpi, e.dpi),
                           reinterpret_cast<LPARAM>(&suggested));
            seen.push_back(LayoutOf(window));
        }
        ::PostMessageA(window, WM_CLOSE, 0, 0);
    });
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        const Expected& e = expected[i];
        const Layout& s = seen[i];
        SCOPED_TRACE(e.dpi);
        EXPECT_EQ(s.origin.x, 40 + e.dpi);  // where the system suggested
        EXPECT_EQ(s.origin.y, 30 + e.dpi);
        EXPECT_EQ(s.client.cx, e.client.cx);
        EXPECT_EQ(s.client.cy, e.client.cy);
        ASSERT_EQ(s.buttons.size(), e.buttons.size());
        for (size_t b = 0; b < e.buttons.size(); ++b) {
            EXPECT_EQ(s.buttons[b].left, e.buttons[b].left) << b;
            EXPECT_EQ(s.buttons[b].top, e.buttons[b].top) << b;
            EXPECT_EQ(s.buttons[b].right, e.buttons[b].right) << b;
            EXPECT_EQ(s.buttons[b].bottom, e.buttons[b].bottom) << b;
            EXPECT_EQ(s.font_heights[b], e.font_height) << b;
        }
    }
}

// The width of an icon's image, or 0 for none.
LONG IconWidth(HICON icon) {
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap{};
    ::GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

// The window's small icon (title bar, taskbar) and large one (Alt+Tab) are
// taken again for each resolution, from images drawn at that size: 100,
// 125, 150 and 200 % scaling, and back.
TEST(MainWindow, TakesItsIconsAgainAtEachResolution) {
    widgets::Open();
    TForm1 form(nullptr);
    struct Icons {
        int dpi;
        LONG small, large;
    };
    const Icons expected[] = {{120, 20, 40}, {144, 24, 48}, {192, 32, 64}, {96, 16, 32}};
    std::vector<Icons> seen;
    widgets::RunMainWindow(form, [&] {
        HWND window = win32_backend::MainWindow();
        for (const Icons& e : expected) {
            RECT suggested{40, 30, 600, 600};
            ::SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(e.dpi, e.dpi),
                           reinterpret_cast<LPARAM>(&suggested));
            auto icon = [&](WPARAM which) {
                return IconWidth(
                    reinterpret_cast<HICON>(::SendMessageA(window, WM_GETICON, which, 0)));
            };
            seen.push_back({e.dpi, icon(ICON_SMALL), icon(ICON_BIG)});
        }
        ::PostMessageA(window, WM_CLOSE, 0, 0);
    });
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].small, expected[i].small) << expected[i].dpi;
        EXPECT_EQ(seen[i].large, expected[i].large) << expected[i].dpi;
    }
}

}  // namespace
