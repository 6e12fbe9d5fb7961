// Which key messages wxMSW passes on are the left Control key. Both Control
// keys arrive as WXK_CONTROL with the virtual key VK_CONTROL; the message's
// flags (wxKeyEvent::GetRawKeyFlags(), the lParam of WM_KEYDOWN/WM_KEYUP)
// tell them apart by the extended-key bit, set for the right one.
#include "scoreboard/left_control.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

constexpr int WXK_CONTROL_CODE = 308;
constexpr int WXK_SHIFT_CODE = 306;

TEST(LeftControlWindowsTest, TheExtendedFlagTellsTheControlKeysApart)
{
    // lParam: repeat count in bits 0-15, scan code in 16-23, extended key
    // in 24, previous state in 30, released in 31.
    const struct Case {
        const char* name;
        int keyCode;
        unsigned rawKeyCode;
        unsigned flags;
        bool left;
    } cases[] = {
        {"left Control pressed", WXK_CONTROL_CODE, VK_CONTROL, 0x001D0001u, true},
        {"left Control repeating while held", WXK_CONTROL_CODE, VK_CONTROL, 0x401D0001u, true},
        {"left Control released", WXK_CONTROL_CODE, VK_CONTROL, 0xC01D0001u, true},
        {"right Control pressed", WXK_CONTROL_CODE, VK_CONTROL, 0x011D0001u, false},
        {"right Control repeating while held", WXK_CONTROL_CODE, VK_CONTROL, 0x411D0001u, false},
        {"right Control released", WXK_CONTROL_CODE, VK_CONTROL, 0xC11D0001u, false},
        {"left Shift", WXK_SHIFT_CODE, VK_SHIFT, 0x002A0001u, false},
        {"the letter A", 'A', 'A', 0x001E0001u, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLeftControlEvent(c.keyCode, c.rawKeyCode, c.flags), c.left) << c.name;
}

} // namespace
