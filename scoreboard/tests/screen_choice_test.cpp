/*
 * Checks how a configured screen value and the system's list of screens become one rectangle and
 * one warning text. Numbering comes first: the primary moves to the front and the others keep
 * their listed order; the choice is then a position in that numbering. Both tests are tables over
 * the shared lists below, so changing one of those lists changes the expected results of several
 * rows.
 */
#include "scoreboard/screen_choice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Kept outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup;
// without it a failed comparison would print a Rect as raw bytes.
static std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

const Rect full{0, 0, 1920, 1080};
const Rect projector{1920, 0, 1280, 720};
// Lies left of the primary, from x = -1280 to 0. Numbering by position would put it before
// projector, so its place in the results shows that listing order counts.
const Rect left{-1280, 0, 1280, 1024};

const std::vector<ListedScreen> oneScreen{{full, true}};
const std::vector<ListedScreen> twoScreens{{full, true}, {projector, false}};
// The system may list the primary anywhere.
const std::vector<ListedScreen> primaryListedLast{{projector, false}, {left, false}, {full, true}};
// Nothing is marked, so the first listed, projector, takes number 1 although full sits at the
// desktop's origin.
const std::vector<ListedScreen> noneMarkedPrimary{{projector, false}, {full, false}};

// With two marked, the first of them becomes number 1 and the other counts as an ordinary screen:
// left, projector, full is numbered projector, left, full.
TEST(NumberedScreensTest, ThePrimaryIsOneAndTheOthersKeepTheirOrder)
{
    const struct {
        const char* name;
        std::vector<ListedScreen> listed;
        std::vector<Rect> numbered;
    } cases[] = {
        {"none", {}, {}},
        {"one", oneScreen, {full}},
        {"two", twoScreens, {full, projector}},
        {"primary last", primaryListedLast, {full, projector, left}},
        {"primary in the middle", {{left, false}, {full, true}, {projector, false}}, {full, left, projector}},
        {"none marked", noneMarkedPrimary, {projector, full}},
        {"two marked", {{left, false}, {projector, true}, {full, true}}, {projector, left, full}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberedScreens(c.listed), c.numbered) << c.name;
}

const std::string notANumber =
    "tallion.ini: screen is not a screen number (1 or more): the scoreboard fills screen 1, the primary.";
const std::string onPrimary = ": the scoreboard fills screen 1, the primary.";

// The value arrives as text. Leading zeros are dropped from the warning, so 0010 is reported as
// 10, while a run of nines too long for a 64-bit integer is reported digit for digit and must
// neither wrap nor be cut.
TEST(ChooseScreenTest, TheNumberedScreenOrThePrimaryWithAWarning)
{
    const struct {
        const char* value;
        std::vector<ListedScreen> listed;
        Rect rect;
        std::string warning;
    } cases[] = {
        {"1", oneScreen, full, ""},
        {"1", twoScreens, full, ""},
        {"2", twoScreens, projector, ""},
        {"002", twoScreens, projector, ""},
        {"1", primaryListedLast, full, ""},
        {"2", primaryListedLast, projector, ""},
        {"3", primaryListedLast, left, ""},
        {"1", noneMarkedPrimary, projector, ""},
        {"2", noneMarkedPrimary, full, ""},
        // Beyond the screens there are.
        {"2", oneScreen, full, "tallion.ini: screen=2, but this computer has 1 screen" + onPrimary},
        {"3", twoScreens, full, "tallion.ini: screen=3, but this computer has 2 screens" + onPrimary},
        {"0010", twoScreens, full, "tallion.ini: screen=10, but this computer has 2 screens" + onPrimary},
        {"4", primaryListedLast, full, "tallion.ini: screen=4, but this computer has 3 screens" + onPrimary},
        {"99999999999999999999999", twoScreens, full,
         "tallion.ini: screen=99999999999999999999999, but this computer has 2 screens" + onPrimary},
        // Not a number 1 or more.
        {"", twoScreens, full, notANumber},
        {"0", twoScreens, full, notANumber},
        {"000", twoScreens, full, notANumber},
        {"-1", twoScreens, full, notANumber},
        {"+2", twoScreens, full, notANumber},
        {"2.0", twoScreens, full, notANumber},
        {" 2", twoScreens, full, notANumber},
        {"2 ", twoScreens, full, notANumber},
        {"0x2", twoScreens, full, notANumber},
        {"second", twoScreens, full, notANumber},
        {"\xD9\xA2", twoScreens, full, notANumber}, // an Arabic-Indic two
        {"two", noneMarkedPrimary, projector, notANumber},
        // A system that lists no screen leaves the window to the desktop.
        {"1", {}, Rect{}, "tallion.ini: screen=1, but this computer has 0 screens: the scoreboard fills the desktop."},
        {"x", {}, Rect{},
         "tallion.ini: screen is not a screen number (1 or more): the scoreboard fills the desktop."},
    };
    for (const auto& c : cases) {
        const ScreenChoice choice = ChooseScreen(c.value, c.listed);
        // The value is printed in quotes because some rows differ from a valid one only by a
        // space.
        EXPECT_EQ(choice.rect, c.rect) << '"' << c.value << '"';
        EXPECT_EQ(choice.warning, c.warning) << '"' << c.value << '"';
    }
}

} // namespace
