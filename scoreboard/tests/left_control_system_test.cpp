// The X11 half of the left Control key: which key events are the left
// Control key, and the X server's answer about its state, with keys pressed
// on the test's own display through XTEST.
#include "scoreboard/left_control.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

TEST(LeftControlSystemTest, TheLeftKeyIsKnownByItsGdkKeyValue)
{
    // Both Control keys arrive with key code 308, so the raw code must separate them: 0xffe3 is
    // the X keysym of the left key, 0xffe4 of the right.
    const struct {
        const char* name;
        int keyCode;
        unsigned rawKeyCode;
        bool left;
    } cases[] = {
        {"left Control", 308, 0xffe3, true},
        {"right Control", 308, 0xffe4, false},
        {"left Shift", 306, 0xffe1, false},
        {"space", 32, 32, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLeftControlEvent(c.keyCode, c.rawKeyCode, 37), c.left) << c.name;
}

class XServerKeys : public testing::Test {
protected:
    // Null opens the display named by the environment and yields null when there is none, so a
    // test asserts the pointer before using it.
    XServerKeys() : display(XOpenDisplay(nullptr)) {}
    ~XServerKeys() override
    {
        if (!display)
            return;
        // Key state belongs to the server, not to this connection: a failed assertion between
        // press and release would otherwise leave a key held for later tests.
        for (KeySym key : {XK_Control_L, XK_Control_R})
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
        XCloseDisplay(display);
    }
    void Press(KeySym key, bool down)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
        XSync(display, False);
    }
    // The server handles faked events in its own time.
    bool Eventually(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is tested before the deadline, so it runs at least once and immediate
        // success costs no wait.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    bool ServerSeesDown(KeySym key)
    {
        char keys[32];
        XQueryKeymap(display, keys);
        const KeyCode code = XKeysymToKeycode(display, key);
        // The map has one bit per key code, 256 in 32 bytes: code 37 is bit 5 of byte 4.
        return (keys[code / 8] >> (code % 8)) & 1;
    }
    Display* display;
};

TEST_F(XServerKeys, TheServerTellsWhetherLeftControlIsHeld)
{
    ASSERT_NE(display, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    EXPECT_EQ(QueryLeftControl(), SystemKeyState::Up);

    Press(XK_Control_R, true);
    // Waiting until the server holds right Control gives the next check its meaning: an Up before
    // that could just mean the press had not arrived.
    ASSERT_TRUE(Eventually([&] { return ServerSeesDown(XK_Control_R); }));
    EXPECT_EQ(QueryLeftControl(), SystemKeyState::Up) << "right Control is not the left one";

    Press(XK_Control_L, true);
    EXPECT_TRUE(Eventually([] { return QueryLeftControl() == SystemKeyState::Down; }));
    Press(XK_Control_R, false);
    Press(XK_Control_L, false);
    EXPECT_TRUE(Eventually([] { return QueryLeftControl() == SystemKeyState::Up; }));
}

} // namespace
