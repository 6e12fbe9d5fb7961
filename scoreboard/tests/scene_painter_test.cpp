#include "recording_scoreboard.h"
#include "scoreboard/clock_text.h"
#include "scoreboard/layout.h"
#include "scoreboard/scene_painter.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <filesystem>
#include <fstream>

namespace {

using Pixel = std::tuple<int, int, int>;

Pixel At(const wxImage& image, int x, int y)
{
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

Pixel Of(const Colour& c)
{
    return {c.red, c.green, c.blue};
}

// Bounding box of the pixels of one colour inside an area.
Rect InkOf(const wxImage& image, const Rect& area, Pixel colour)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, image.GetHeight()); ++y)
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, image.GetWidth()); ++x)
            if (At(image, x, y) == colour) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
}

const char* const COLOURS = "[Colours]\n"
                            "score=255,210,0\n"
                            "time=250,250,250\n"
                            "teamA=255,255,255\n"
                            "teamABackground=190,30,45\n"
                            "teamB=254,254,254\n"
                            "teamBBackground=20,80,200\n";

// The scoreboard laid out for a screen size, as the window does it, and
// painted into a bitmap.
class ScenePainterTest : public testing::Test {
protected:
    // settings: the text of a settings file, or nullptr for none.
    void SetUpScreen(int width, int height, const char* settings)
    {
        if (settings) {
            const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                               ("tallion-scene-" + std::to_string(::getpid()) + ".ini");
            std::ofstream(file) << settings;
            board.LoadSettings(file.string());
            std::filesystem::remove(file);
        }

        board.screenWidth = width;
        board.screenHeight = height;
        fonts = SceneFontSet(width, height);
        LayOutOffscreen(board, fonts);
    }

    wxImage Paint(SceneCache* cache = nullptr)
    {
        wxBitmap bitmap(board.screenRect.width, board.screenRect.height, 24);
        {
            wxMemoryDC dc(bitmap);
            PaintScene(dc, board, fonts.View(), SceneIcons{icon, iconDim}, cache);
        }
        return bitmap.ConvertToImage();
    }

    // The scene painted with freshly made fonts, which have measured nothing
    // yet, and without a scene cache: every text measured and every button
    // drawn on the spot.
    wxImage PaintUncached()
    {
        const SceneFontSet kept = fonts;
        fonts = SceneFontSet(board.screenWidth, board.screenHeight);
        wxImage image = Paint();
        fonts = kept;
        return image;
    }

    TextExtent Measure(const PixelFont& font, const wxString& text)
    {
        wxBitmap scratch(8, 8, 24);
        wxMemoryDC memory(scratch);
        FontDC dc(memory);
        dc.SetFont(font);
        return dc.GetTextExtent(text);
    }

    RecordingScoreboard board;
    SceneFontSet fonts;
    wxBitmap icon, iconDim;
};

TEST_F(ScenePainterTest, TeamNamesStandOnTheirColouredBoxesAndAreUnderlined)
{
    SetUpScreen(1920, 1080, COLOURS);
    // names without descenders, so that the box shows below the baseline
    board.teamNameA = "Lions";
    board.teamNameB = "Owls";
    const wxImage image = Paint();
    const TextExtent e = Measure(fonts.teamName, "Lions");
    const int boxBottom = e.height - (18 * e.descent) / 10;

    for (const auto& [rect, background, half] :
         {std::tuple{board.teamNameRectA, board.teamABackground, board.scoreRectA},
          std::tuple{board.teamNameRectB, board.teamBBackground, board.scoreRectB}}) {
        ASSERT_FALSE(rect.IsEmpty());
        // centred in its half, raised by its descent
        EXPECT_NEAR(rect.x + rect.width / 2, half.x + half.width / 2, 1);
        EXPECT_LT(rect.y, 0);
        EXPECT_EQ(At(image, rect.x + 1, boxBottom - 3), Of(background));
        EXPECT_EQ(At(image, rect.x + rect.width - 2, boxBottom - 3), Of(background));
        // the box ends at the underline, in the fixed blue
        const int underline = rect.y + rect.height - (8 * e.descent) / 10;
        EXPECT_EQ(At(image, rect.x + 1, underline), (Pixel{40, 80, 255}));
        EXPECT_EQ(At(image, rect.x + 1, underline + 3), (Pixel{0, 0, 0}));
    }
    // The name's own ink lies inside the rectangle the paint wrote back.
    const Rect ink = InkOf(image, Rect{0, 0, 960, 200}, Of(board.teamAColour));
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_TRUE(board.teamNameRectA.Contains(ink.x + ink.width / 2, ink.y + ink.height / 2));
    EXPECT_TRUE(board.teamNameRectA.Contains(ink.x, ink.y));
}

TEST_F(ScenePainterTest, RenamedTeamMovesItsNameRectangleOnTheNextPaint)
{
    SetUpScreen(1920, 1080, COLOURS);
    Paint();
    const Rect before = board.teamNameRectB;
    board.teamNameB = "Northern Stars";
    Paint();
    EXPECT_GT(board.teamNameRectB.width, before.width);
    EXPECT_LT(board.teamNameRectB.x, before.x);
    board.teamNameB = "";
    Paint();
    EXPECT_EQ(board.teamNameRectB.width, 0); // no click can hit an empty name
}

struct ButtonCase {
    bool pointerOutside;
    bool graceOver;
    Pixel fill, outline, label;
};

class ButtonColourTest : public ScenePainterTest, public testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonColourTest, ButtonsDimOnlyAfterStartupWithThePointerAway)
{
    SetUpScreen(1920, 1080, COLOURS);
    board.pointerOutsideControls = GetParam().pointerOutside;
    board.startupGraceOver = GetParam().graceOver;
    const wxImage image = Paint();
    for (const Rect& b : {board.quitButtonRect, board.resetButtonRect, board.scoreAButtonRect}) {
        EXPECT_EQ(At(image, b.x + b.width / 2, b.y + 4), GetParam().fill);
        EXPECT_EQ(At(image, b.x + b.width / 2, b.y), GetParam().outline);
        const Rect label = InkOf(image, b, GetParam().label);
        EXPECT_FALSE(label.IsEmpty()) << "label drawn in the label colour";
    }
}

INSTANTIATE_TEST_SUITE_P(States, ButtonColourTest,
    testing::Values(ButtonCase{false, false, {5, 5, 30}, {40, 80, 255}, {255, 255, 255}},
                    ButtonCase{true, false, {5, 5, 30}, {40, 80, 255}, {255, 255, 255}},
                    ButtonCase{false, true, {5, 5, 30}, {40, 80, 255}, {255, 255, 255}},
                    ButtonCase{true, true, {0, 0, 3}, {4, 8, 25}, {20, 20, 20}}));

TEST_F(ScenePainterTest, ScoreDigitsAreTallAndCentredInTheirHalf)
{
    SetUpScreen(1920, 1080, COLOURS);
    board.scoreA = 8;
    board.scoreB = 123;
    const wxImage image = Paint();
    const Pixel gold = Of(board.scoreColour);
    const Rect a = InkOf(image, Rect{0, 0, 960, 1080}, gold);
    const Rect b = InkOf(image, Rect{960, 0, 960, 1080}, gold);
    EXPECT_GE(a.height, 650);
    EXPECT_NEAR(a.x + a.width / 2, 480, 6);
    // a three-digit score is centred like a one-digit one
    EXPECT_GE(b.height, 650);
    EXPECT_NEAR(b.x + b.width / 2, 1440, 12);
}

TEST_F(ScenePainterTest, NegativeScoreShowsItsMinusSign)
{
    SetUpScreen(1920, 1080, COLOURS);
    board.scoreA = 7;
    const Rect plain = InkOf(Paint(), Rect{0, 0, 960, 1080}, Of(board.scoreColour));
    board.scoreA = -7;
    const Rect negative = InkOf(Paint(), Rect{0, 0, 960, 1080}, Of(board.scoreColour));
    EXPECT_GT(negative.width, plain.width + 50);
}

TEST_F(ScenePainterTest, ClockColonStaysAtTheCentreOfTheClockRectangle)
{
    SetUpScreen(1920, 1080, COLOURS);
    const Pixel white = Of(board.timeColour);
    const int colonWidth = Measure(fonts.clock, ":").width;
    const int xc = CentreX(board.clockRect, colonWidth);
    const Rect colonArea{xc, board.clockRect.y, colonWidth, board.clockRect.height};
    std::optional<Rect> first;
    for (Millis t : {DEFAULT_CLOCK_MS, Millis(59999), Millis(6000000), Millis(0), Millis(-30000)}) {
        board.remainingTime = t;
        const wxImage image = Paint();
        const Rect colon = InkOf(image, colonArea, white);
        ASSERT_FALSE(colon.IsEmpty()) << FormatClock(t);
        EXPECT_NEAR(colon.x + colon.width / 2, board.clockRect.x + board.clockRect.width / 2, 3);
        if (first)
            EXPECT_EQ(colon, *first) << FormatClock(t);
        else
            first = colon;
        // minutes end left of the colon, seconds start right of it
        const Rect left = InkOf(image, Rect{0, board.clockRect.y, xc, board.clockRect.height}, white);
        const Rect right = InkOf(image, Rect{xc + colonWidth, board.clockRect.y, 700, board.clockRect.height}, white);
        EXPECT_FALSE(left.IsEmpty());
        EXPECT_FALSE(right.IsEmpty());
        EXPECT_LE(left.x + left.width, xc);
    }
}

TEST_F(ScenePainterTest, HiddenClockDrawsNothing)
{
    const std::string settings = std::string(COLOURS) + "[]\nshowtime=false\n";
    SetUpScreen(1920, 1080, settings.c_str());
    ASSERT_FALSE(board.showTime);
    const wxImage image = Paint();
    EXPECT_TRUE(InkOf(image, Rect{0, 0, 1920, 1080}, Of(board.timeColour)).IsEmpty());
    // where the clock would stand, only black
    EXPECT_TRUE(InkOf(image, Rect{860, 800, 200, 250}, Pixel{0, 0, 0}) == (Rect{860, 800, 200, 250}));
}

TEST_F(ScenePainterTest, UnsetColoursKeepTheTextColourDrawnBefore)
{
    // No settings file, so no colours at all: everything is drawn in the
    // button label colour, and the name boxes are black.
    SetUpScreen(1920, 1080, nullptr);
    board.scoreA = 1;
    const wxImage image = Paint();
    EXPECT_FALSE(InkOf(image, Rect{0, 200, 960, 500}, Pixel{255, 255, 255}).IsEmpty());
    EXPECT_EQ(At(image, board.teamNameRectA.x + 1, 1), (Pixel{0, 0, 0}));
    EXPECT_FALSE(InkOf(image, board.clockRect, Pixel{255, 255, 255}).IsEmpty());
}

TEST_F(ScenePainterTest, SoundIconHonoursItsTransparencyAndDims)
{
    SetUpScreen(1920, 1080, COLOURS);
    auto iconOf = [this](unsigned char red) {
        wxImage image(board.soundIconRect.width, board.soundIconRect.height);
        image.InitAlpha();
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                image.SetRGB(x, y, red, 0, 0);
                image.SetAlpha(x, y, x < image.GetWidth() / 2 ? 0 : 255);
            }
        return wxBitmap(image);
    };
    icon = iconOf(200);
    iconDim = iconOf(30);
    const Rect r = board.soundIconRect;
    wxImage image = Paint();
    EXPECT_EQ(At(image, r.x + 2, r.y + r.height / 2), (Pixel{0, 0, 0}));
    EXPECT_EQ(At(image, r.x + r.width - 3, r.y + r.height / 2), (Pixel{200, 0, 0}));
    board.pointerOutsideControls = true;
    board.startupGraceOver = true;
    image = Paint();
    EXPECT_EQ(At(image, r.x + r.width - 3, r.y + r.height / 2), (Pixel{30, 0, 0}));
}

TEST_F(ScenePainterTest, SmallWidescreenFitsTheSameScene)
{
    SetUpScreen(1366, 768, COLOURS);
    board.scoreA = 8;
    const wxImage image = Paint();
    const Rect a = InkOf(image, Rect{0, 0, 683, 768}, Of(board.scoreColour));
    EXPECT_GE(a.height, 650 * 768 / 1080);
    EXPECT_FALSE(InkOf(image, board.clockRect, Of(board.timeColour)).IsEmpty());
    EXPECT_EQ(At(image, board.quitButtonRect.x + board.quitButtonRect.width / 2, board.quitButtonRect.y + 3),
              (Pixel{5, 5, 30}));
}

// Pixels that differ between two pictures of the same size.
int DifferingPixels(const wxImage& a, const wxImage& b)
{
    const int bytes = a.GetWidth() * a.GetHeight() * 3;
    const unsigned char* pa = a.GetData();
    const unsigned char* pb = b.GetData();
    int differing = 0;
    for (int i = 0; i < bytes; i += 3)
        if (pa[i] != pb[i] || pa[i + 1] != pb[i + 1] || pa[i + 2] != pb[i + 2])
            ++differing;
    return differing;
}

struct KeptPaintCase {
    int width, height;
    bool pointerOutside, graceOver;
};

class KeptPaintTest : public ScenePainterTest, public testing::WithParamInterface<KeptPaintCase> {};

TEST_P(KeptPaintTest, PaintsFromKeptMeasurementsAndButtonsAreTheSamePicture)
{
    const KeptPaintCase& c = GetParam();
    SetUpScreen(c.width, c.height, COLOURS);
    board.pointerOutsideControls = c.pointerOutside;
    board.startupGraceOver = c.graceOver;
    board.teamNameA = "Griffins"; // a ligature: the characters' offsets matter
    board.teamNameB = "Northern Stars";
    SceneCache cache;
    // Each state painted twice with the kept fonts and cache (the second
    // time from what the first one kept) and once from scratch.
    for (const auto& [scoreA, scoreB, remaining] :
         {std::tuple{0, 0, DEFAULT_CLOCK_MS}, std::tuple{17, 123, Millis(59999)},
          std::tuple{0, 0, DEFAULT_CLOCK_MS}, std::tuple{-7, 8, Millis(-30000)}}) {
        board.scoreA = scoreA;
        board.scoreB = scoreB;
        board.remainingTime = remaining;
        const wxImage first = Paint(&cache);
        const wxImage again = Paint(&cache);
        const wxImage scratch = PaintUncached();
        EXPECT_EQ(DifferingPixels(first, scratch), 0) << scoreA << ":" << scoreB;
        EXPECT_EQ(DifferingPixels(again, scratch), 0) << scoreA << ":" << scoreB;
    }
}

INSTANTIATE_TEST_SUITE_P(ScreensAndLooks, KeptPaintTest,
    testing::Values(KeptPaintCase{1920, 1080, false, false}, KeptPaintCase{1920, 1080, true, true},
                    KeptPaintCase{1366, 768, false, false}, KeptPaintCase{1280, 1024, true, true}));

TEST_F(ScenePainterTest, KeptButtonsFollowTheLookAndTheLayout)
{
    SceneCache cache;
    SetUpScreen(1920, 1080, COLOURS);
    Paint(&cache);
    board.pointerOutsideControls = true;
    board.startupGraceOver = true;
    EXPECT_EQ(DifferingPixels(Paint(&cache), PaintUncached()), 0) << "dimmed after normal";
    board.pointerOutsideControls = false;
    EXPECT_EQ(DifferingPixels(Paint(&cache), PaintUncached()), 0) << "normal after dimmed";
    // The same cache on a smaller screen: the buttons move and shrink.
    SetUpScreen(1366, 768, COLOURS);
    EXPECT_EQ(DifferingPixels(Paint(&cache), PaintUncached()), 0) << "after a new layout";
}

TEST_F(ScenePainterTest, FontsKeepABoundedNumberOfMeasurements)
{
    // A score that counts far past what a font keeps, painted every time.
    SetUpScreen(1366, 768, COLOURS);
    SceneCache cache;
    for (int i = 0; i < 300; ++i) {
        board.scoreA = i;
        board.remainingTime = DEFAULT_CLOCK_MS - 1000 * i;
        Paint(&cache);
    }
    for (const PixelFont* font : {&fonts.button, &fonts.teamName, &fonts.score, &fonts.clock}) {
        ASSERT_NE(font->GetLayoutCache(), nullptr);
        EXPECT_LE(font->GetLayoutCache()->Size(), font->GetLayoutCache()->Capacity());
    }
    EXPECT_EQ(fonts.score.GetLayoutCache()->Size(), fonts.score.GetLayoutCache()->Capacity());
}

} // namespace
