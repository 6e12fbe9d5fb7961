#include "scoreboard/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

static std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

// Text extents as the toolkit measures them at these sizes; the layout only
// does arithmetic on them.
const TextExtent score888_1080{713, 1188, 241};
const TextExtent clock0000_1080{585, 345, 70};

TEST(LayoutTest, WidescreenIsStrictlyWiderThanSixteenByTen)
{
    EXPECT_TRUE(IsWidescreen(1920, 1080));
    EXPECT_TRUE(IsWidescreen(1366, 768));
    EXPECT_FALSE(IsWidescreen(1680, 1050)); // exactly 1.6
    EXPECT_FALSE(IsWidescreen(1024, 768));
    EXPECT_FALSE(IsWidescreen(800, 0));
}

struct FontCase {
    int width, height;
    PixelSize score, button, teamName, clock;
};

class FontSizeTest : public testing::TestWithParam<FontCase> {};

TEST_P(FontSizeTest, FollowTheScreenHeight)
{
    const FontCase& c = GetParam();
    const FontSizes f = ComputeFontSizes(c.width, c.height);
    EXPECT_EQ(f.score.width, c.score.width);
    EXPECT_EQ(f.score.height, c.score.height);
    EXPECT_EQ(f.button.width, c.button.width);
    EXPECT_EQ(f.button.height, c.button.height);
    EXPECT_EQ(f.teamName.width, c.teamName.width);
    EXPECT_EQ(f.teamName.height, c.teamName.height);
    EXPECT_EQ(f.clock.width, c.clock.width);
    EXPECT_EQ(f.clock.height, c.clock.height);
}

INSTANTIATE_TEST_SUITE_P(Screens, FontSizeTest,
    testing::Values(
        FontCase{1920, 1080, {237, 1188}, {16, 43}, {48, 129}, {129, 345}},
        FontCase{1366, 768, {168, 844}, {11, 30}, {34, 92}, {92, 245}},
        // not widescreen: smaller score and clock fonts
        FontCase{1680, 1050, {189, 945}, {15, 42}, {47, 126}, {102, 273}}));

TEST(LayoutTest, FullHdWorkedExample)
{
    const Layout l = ComputeLayout(1920, 1080, true, score888_1080, clock0000_1080);
    EXPECT_TRUE(l.widescreen);
    EXPECT_EQ(l.screenRect, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(l.controlStripRect, (Rect{0, 756, 1920, 324}));
    // 1188 - 2 * (90 * 241 / 100) = 1188 - 2 * 216
    EXPECT_EQ(l.scoreRectA, (Rect{0, 54, 960, 756}));
    EXPECT_EQ(l.scoreRectB, (Rect{960, 54, 960, 756}));
    EXPECT_EQ(l.scoreAButtonRect, (Rect{10, 1006, 192, 64}));
    EXPECT_EQ(l.scoreBButtonRect, (Rect{212, 1006, 192, 64}));
    EXPECT_EQ(l.renameAButtonRect, (Rect{10, 932, 192, 64}));
    EXPECT_EQ(l.renameBButtonRect, (Rect{212, 932, 192, 64}));
    EXPECT_EQ(l.quitButtonRect, (Rect{1718, 1006, 192, 64}));
    EXPECT_EQ(l.resetButtonRect, (Rect{1516, 1006, 192, 64}));
    EXPECT_EQ(l.soundIconRect, (Rect{423, 1011, 54, 54}));
    EXPECT_EQ(l.helpButtonRect, (Rect{497, 1038, 32, 32}));
    EXPECT_EQ(l.undoButtonRect, (Rect{497, 996, 32, 32}));
    // 1080 - 85 * 345 / 100 = 1080 - 293; 960 - 585 / 2 = 960 - 292
    EXPECT_EQ(l.clockRect, (Rect{668, 787, 585, 345}));
}

TEST(LayoutTest, SixteenByTenIsLaidOutAsNotWidescreen)
{
    const TextExtent score888{600, 945, 192};
    const TextExtent clock0000{470, 273, 56};
    const Layout l = ComputeLayout(1680, 1050, true, score888, clock0000);
    EXPECT_FALSE(l.widescreen);
    EXPECT_EQ(l.scoreRectA.y, 73);
    // 945 - 2 * (90 * 192 / 100) = 945 - 2 * 172
    EXPECT_EQ(l.scoreRectA, (Rect{0, 73, 840, 601}));
    EXPECT_EQ(l.renameAButtonRect, (Rect{10, 904, 189, 63}));
    // The clock stands above the rename row: 904 - 85 * 273 / 100 = 904 - 232
    EXPECT_EQ(l.clockRect, (Rect{840 - 235, 672, 470, 273}));
    EXPECT_LE(l.clockRect.y + l.clockRect.height * 85 / 100, l.renameAButtonRect.y);
}

TEST(LayoutTest, SmallWidescreen)
{
    const TextExtent score888{505, 844, 171};
    const TextExtent clock0000{415, 245, 50};
    const Layout l = ComputeLayout(1366, 768, true, score888, clock0000);
    EXPECT_TRUE(l.widescreen);
    EXPECT_EQ(l.controlStripRect, (Rect{0, 537, 1366, 231}));
    EXPECT_EQ(l.scoreRectA, (Rect{0, 38, 683, 844 - 2 * 153}));
    EXPECT_EQ(l.scoreRectB, (Rect{683, 38, 683, 538}));
    EXPECT_EQ(l.scoreAButtonRect, (Rect{7, 715, 138, 46}));
    EXPECT_EQ(l.scoreBButtonRect, (Rect{152, 715, 138, 46}));
    EXPECT_EQ(l.renameAButtonRect, (Rect{7, 662, 138, 46}));
    EXPECT_EQ(l.renameBButtonRect, (Rect{152, 662, 138, 46}));
    EXPECT_EQ(l.quitButtonRect, (Rect{1221, 715, 138, 46}));
    EXPECT_EQ(l.resetButtonRect, (Rect{1076, 715, 138, 46}));
    EXPECT_EQ(l.soundIconRect, (Rect{303, 719, 38, 38}));
    EXPECT_EQ(l.helpButtonRect, (Rect{355, 738, 23, 23}));
    EXPECT_EQ(l.undoButtonRect, (Rect{355, 708, 23, 23}));
    EXPECT_EQ(l.clockRect, (Rect{683 - 207, 768 - 208, 415, 245}));
}

TEST(LayoutTest, HiddenClockHasNoRectangle)
{
    const Layout l = ComputeLayout(1920, 1080, false, score888_1080, clock0000_1080);
    EXPECT_EQ(l.clockRect, Rect{});
    EXPECT_FALSE(l.clockRect.Contains(960, 900));
    // everything else is laid out as usual
    EXPECT_EQ(l.quitButtonRect, (Rect{1718, 1006, 192, 64}));
}

// --- what the operator sees, on the screens a venue has -----------------------

// Text extents as a toolkit port measures them in the fonts sized for a
// screen: the layout takes them as given.
struct FontMetrics {
    const char* port;
    // "888" width per average character width; "00:00" likewise
    int score888PerCent, clockPerCent;
    // line height and descent per font pixel height
    int heightPerMille, descentPerMille;
    // a digit's, the colon's and the minus sign's width per average
    // character width
    int digitPerMille, colonPerMille, minusPerMille;
};

// wxGTK with DejaVu Sans, condensed to the average width, and wxMSW under
// Wine with the same font, where the extent is taller than the font's
// height and every digit is wider than the average character ("888" in the
// 237 x 1188 font measured 894 wide there: 1257 per mille a digit; "00:00"
// at 569 per cent leaves 662 for the colon; the minus sign keeps the
// font's proportion to a digit, 0.568, as on GTK).
const FontMetrics GTK{"gtk", 300, 453, 1000, 203, 1000, 535, 566};
const FontMetrics MSW{"msw", 377, 569, 1164, 236, 1257, 662, 713};

TextExtent Extent(const PixelSize& font, int perCent, const FontMetrics& m)
{
    return TextExtent{font.width * perCent / 100, font.height * m.heightPerMille / 1000,
                      font.height * m.descentPerMille / 1000};
}

// The width of a clock text in that port's clock font, character by
// character.
int ClockTextWidth(const std::string& text, const PixelSize& font, const FontMetrics& m)
{
    int width = 0;
    for (char c : text)
        width += font.width * (c == ':' ? m.colonPerMille : c == '-' ? m.minusPerMille : m.digitPerMille) / 1000;
    return width;
}

// The clock's texts measured as the window measures them for the layout.
ClockTextWidths ClockTextsOf(const PixelSize& font, const FontMetrics& m)
{
    return ClockTextWidths{ClockTextWidth(":", font, m),
                           std::max(ClockTextWidth("888", font, m), ClockTextWidth("-88", font, m)),
                           ClockTextWidth(":88", font, m)};
}

// Where a clock text's digits are drawn: the colon centred in the clock's
// rectangle, the minutes ending at it, the seconds after it; from the top
// of the text down to its baseline.
Rect ClockTextBox(const std::string& text, const Layout& l, const TextExtent& clock0000, const PixelSize& font,
                  const FontMetrics& m)
{
    const std::size_t colon = text.find(':');
    const int colonX = CentreX(l.clockRect, ClockTextWidth(":", font, m));
    const int minutes = ClockTextWidth(text.substr(0, colon), font, m);
    return Rect{colonX - minutes, l.clockRect.y, minutes + ClockTextWidth(text.substr(colon), font, m),
                clock0000.height - clock0000.descent};
}

// The times a match shows, and the widest ones the clock is laid out for.
const char* const CLOCK_TEXTS[] = {"00:00", "22:00", "-00:30", "-05:00", "100:00", "-99:59", "999:59"};


bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The distance between two rectangles side by side (negative: they overlap).
int HorizontalGap(const Rect& a, const Rect& b)
{
    return std::max(a.x - (b.x + b.width), b.x - (a.x + a.width));
}

struct Screen {
    int width, height;
};

class ScreenLayoutTest : public testing::TestWithParam<std::tuple<Screen, FontMetrics>> {};

TEST_P(ScreenLayoutTest, ControlsAndClockAreOnScreenApartAndInTheirPlaces)
{
    const auto& [screen, metrics] = GetParam();
    const FontSizes fonts = ComputeFontSizes(screen.width, screen.height);
    const TextExtent clock0000 = Extent(fonts.clock, metrics.clockPerCent, metrics);
    const TextExtent score888 = Extent(fonts.score, metrics.score888PerCent, metrics);
    const Layout l = ComputeLayout(screen.width, screen.height, true, score888, clock0000, 0,
                                   ClockTextsOf(fonts.clock, metrics));

    const std::pair<const char*, Rect> controls[] = {
        {"Help", l.helpButtonRect},       {"Undo", l.undoButtonRect},       {"Quit", l.quitButtonRect},
        {"Reset", l.resetButtonRect},     {"Rename A", l.renameAButtonRect}, {"Rename B", l.renameBButtonRect},
        {"A Score", l.scoreAButtonRect},  {"B Score", l.scoreBButtonRect},  {"sound icon", l.soundIconRect},
        // Not a control, but drawn where nothing else is.
        {"game file note", FileNoteRect(l.resetButtonRect, l.quitButtonRect, l.renameAButtonRect)},
    };

    EXPECT_TRUE(Inside(l.controlStripRect, l.screenRect)) << l.controlStripRect;
    EXPECT_TRUE(Inside(l.scoreRectA, l.screenRect)) << l.scoreRectA;
    EXPECT_TRUE(Inside(l.scoreRectB, l.screenRect)) << l.scoreRectB;
    // The scores' digits end at their baseline, above every control.
    const Rect scores{0, 0, screen.width, l.scoreRectA.y - score888.descent + score888.height - score888.descent};
    // The nearest any clock text comes to a control beside it.
    int nearest = INT_MAX;
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const auto& [name, rect] = controls[i];
        EXPECT_FALSE(rect.IsEmpty()) << name;
        EXPECT_TRUE(Inside(rect, l.controlStripRect)) << name << " " << rect;
        EXPECT_FALSE(rect.Overlaps(scores)) << name << " " << rect << " under the scores " << scores;
        for (const char* text : CLOCK_TEXTS) {
            const Rect clock = ClockTextBox(text, l, clock0000, fonts.clock, metrics);
            EXPECT_TRUE(Inside(clock, l.screenRect)) << text << " at " << clock;
            EXPECT_FALSE(rect.Overlaps(clock)) << name << " " << rect << " under the clock's " << text << " at "
                                               << clock;
            if (clock.y < rect.y + rect.height && rect.y < clock.y + clock.height)
                nearest = std::min(nearest, HorizontalGap(rect, clock));
        }
        for (std::size_t j = i + 1; j < std::size(controls); ++j)
            EXPECT_FALSE(rect.Overlaps(controls[j].second)) << name << " " << rect << " on " << controls[j].first
                                                            << " " << controls[j].second;
    }
    // The clock stands centred under the scores; moved aside, it has gone
    // no further than its widest text needed: that one meets a control.
    if (l.clockRect.x != screen.width / 2 - clock0000.width / 2) {
        EXPECT_EQ(nearest, 0) << "the clock at " << l.clockRect << " moved further than needed";
    }
}

std::string ScreenName(const testing::TestParamInfo<ScreenLayoutTest::ParamType>& param)
{
    const Screen& screen = std::get<0>(param.param);
    return std::to_string(screen.width) + "x" + std::to_string(screen.height) + "_" + std::get<1>(param.param).port;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayoutTest,
    testing::Combine(testing::Values(Screen{1920, 1080}, Screen{1366, 768}, Screen{1280, 1024}, Screen{1680, 1050},
                                     Screen{1024, 768}, Screen{3840, 2160}, Screen{800, 600}, Screen{1280, 720},
                                     Screen{1440, 900}, Screen{2560, 1440}, Screen{1600, 900}, Screen{1360, 768},
                                     Screen{2560, 1080}),
                     testing::Values(GTK, MSW)),
    ScreenName);

struct ClockPlaceCase {
    Screen screen;
    FontMetrics metrics;
    Rect clockRect;
};

class ClockPlaceTest : public testing::TestWithParam<ClockPlaceCase> {};

// Where the clock clears the controls it stays centred, as the screenshots
// show it; the wider digits of wxMSW would reach the Help and Undo buttons
// and the sound icon, so there it stands further right.
TEST_P(ClockPlaceTest, StaysCentredWhereItClearsTheControls)
{
    const ClockPlaceCase& c = GetParam();
    const FontSizes fonts = ComputeFontSizes(c.screen.width, c.screen.height);
    const Layout l = ComputeLayout(c.screen.width, c.screen.height, true,
                                   Extent(fonts.score, c.metrics.score888PerCent, c.metrics),
                                   Extent(fonts.clock, c.metrics.clockPerCent, c.metrics), 0,
                                   ClockTextsOf(fonts.clock, c.metrics));
    EXPECT_EQ(l.clockRect, c.clockRect);
}

INSTANTIATE_TEST_SUITE_P(Screens, ClockPlaceTest,
    testing::Values(
        // 960 - 584 / 2: centred
        ClockPlaceCase{{1920, 1080}, GTK, {668, 787, 584, 345}},
        ClockPlaceCase{{1366, 768}, GTK, {683 - 208, 768 - 208, 416, 245}},
        // not widescreen: above the rename row, clear of everything
        ClockPlaceCase{{1680, 1050}, MSW, {840 - 290, 904 - 269, 580, 317}},
        // "100" would reach 97 px left of Help's right edge (529): the
        // clock stands that much right of centre
        ClockPlaceCase{{1920, 1080}, MSW, {593 + 97, 1080 - 340, 734, 401}}),
    [](const testing::TestParamInfo<ClockPlaceCase>& p) {
        return std::to_string(p.param.screen.width) + "x" + std::to_string(p.param.screen.height) + "_" +
               p.param.metrics.port;
    });

struct NameWidthCase {
    int measured, half, drawn;
};

class TeamNameWidthTest : public testing::TestWithParam<NameWidthCase> {};

TEST_P(TeamNameWidthTest, KeepsANameTheHalfHoldsAndCondensesAWiderOneWithAMargin)
{
    const NameWidthCase& c = GetParam();
    EXPECT_EQ(TeamNameWidth(c.measured, c.half), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Widths, TeamNameWidthTest,
    testing::Values(NameWidthCase{0, 960, 0}, NameWidthCase{34, 960, 34}, NameWidthCase{960, 960, 960},
                    // one pixel too wide: down to the half less 2 % at each side
                    NameWidthCase{961, 960, 960 - 2 * 19}, NameWidthCase{1800, 960, 922},
                    NameWidthCase{2000000000, 512, 512 - 2 * 10}, NameWidthCase{50, 20, 20},
                    NameWidthCase{50, 1, 1}, NameWidthCase{50, 0, 1}));

} // namespace
