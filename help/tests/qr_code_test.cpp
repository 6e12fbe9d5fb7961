// The Help window's QR code: its modules, and its place beside the texts.
#include "help/help_layout.h"
#include "help/qr_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>

static std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {


// Whether the 7 x 7 finder pattern (a dark ring, a light ring, a dark 3 x 3
// core) has its corner at module (x0, y0).
bool FinderAt(const QrCode& code, int x0, int y0)
{
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
            if (code.Dark(x0 + x, y0 + y) != (ring != 2))
                return false;
        }
    return true;
}

TEST(QrCode, HasTheFinderPatternsAndTheSizeOfTheSmallestVersion)
{
    struct Case {
        std::string text;
        int size;
    } cases[] = {
        {"http://hall/", 21},                         // version 1
        {"http://10.0.0.2:8000/", 25},                // version 2
        {"http://255.255.255.255:65535/", 25},        // the longest address
        {"http://scoreboard-hall-two.lan:8000/", 29}, // a host name, version 3
    };
    for (const Case& c : cases) {
        const QrCode code = MakeQrCode(c.text);
        ASSERT_EQ(code.size, c.size) << c.text;
        ASSERT_EQ(code.dark.size(), static_cast<std::size_t>(c.size * c.size));
        const int far = c.size - 7;
        EXPECT_TRUE(FinderAt(code, 0, 0) && FinderAt(code, far, 0) && FinderAt(code, 0, far)) << c.text;
        EXPECT_FALSE(FinderAt(code, far, far)) << c.text;
        // The timing pattern between the top finders alternates.
        for (int x = 8; x < far - 1; ++x)
            EXPECT_EQ(code.Dark(x, 6), x % 2 == 0) << c.text << " column " << x;
    }
    // Another text, another code.
    EXPECT_NE(MakeQrCode("http://10.0.0.2:8000/").dark, MakeQrCode("http://10.0.0.3:8000/").dark);
}

TEST(QrCode, NoneForNoTextOrTooMuch)
{
    EXPECT_EQ(MakeQrCode("").size, 0);
    EXPECT_EQ(MakeQrCode(std::string(8000, 'x')).size, 0);
    EXPECT_TRUE(MakeQrCode("").dark.empty());
}

// Every text as wide as its characters at the font's average width and 5/4
// of the font high a line (the measured texts are narrower and less tall
// than that).
PixelDimensions BlockMeasure(const HelpLayout& l, HelpFont font, const std::string& text)
{
    const FontPixels pixels = font == HelpFont::Heading ? l.headingFont : l.textFont;
    int lines = 1, widest = 0, current = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            current = 0;
        } else {
            widest = std::max(widest, ++current);
        }
    }
    return PixelDimensions{widest * pixels.width, lines * pixels.height * 5 / 4};
}

// Help laid out at a screen size with a 400 x 100 logo, the longest address
// and four others.
HelpScene LongestHelp(const HelpLayout& l, const std::string& address)
{
    HelpContent content;
    content.logo = LogoSize(l, 400, 100);
    content.scoreboard = true;
    content.webLine = WebControlLine(address, ControlPin::Invalid);
    content.otherAddresses =
        OtherAddressesLine({"255.255.255.255", "172.17.255.254", "192.168.122.1", "10.255.255.254"});
    content.qrModules = MakeQrCode(WebControlUrl(address)).size;
    return LayOutHelp(l, content, [&l](HelpFont font, const std::string& text) { return BlockMeasure(l, font, text); });
}

struct ScreenCase {
    int width, height;
};

class QrPlace : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(QrPlace, FitsBesideTheTextsInWholePixelsAtAQuarterOfTheHeightOrMore)
{
    const HelpLayout l = ComputeHelpLayout(Rect{0, 0, GetParam().width, GetParam().height});
    const int W = l.window.width, H = l.window.height;
    const std::string address = "255.255.255.255:65535";
    const QrCode code = MakeQrCode(WebControlUrl(address));
    ASSERT_GT(code.size, 0);
    const HelpScene scene = LongestHelp(l, address);
    const std::vector<Rect> drawn = DrawnAreas(l, scene);
    ASSERT_EQ(drawn.size(), 8u) << "button, logo, heading, two columns, two address lines, credit";

    const QrPlacement place = scene.qrCode;
    ASSERT_FALSE(place.area.IsEmpty()) << W << " x " << H;
    // Square, whole modules with the quiet zone, big enough to scan from
    // across the room and no bigger than half the window.
    EXPECT_EQ(place.area.width, place.area.height);
    EXPECT_EQ(place.area.width, (code.size + 2 * QR_QUIET_ZONE) * place.moduleSize);
    EXPECT_GE(code.size * place.moduleSize * 4, H);
    EXPECT_LE(place.area.height * 2, H);
    // Inside the window, off its frame line, and over nothing else.
    EXPECT_GE(place.area.x, 3);
    EXPECT_GE(place.area.y, 3);
    EXPECT_LE(place.area.x + place.area.width, W - 3);
    EXPECT_LE(place.area.y + place.area.height, H - 3);
    for (const Rect& r : drawn)
        EXPECT_FALSE(place.area.Overlaps(r)) << "the code at " << place.area << " covers " << r;
    // The modules tile the area inside the quiet zone edge to edge.
    const Rect first = place.Module(0, 0);
    const Rect last = place.Module(code.size - 1, code.size - 1);
    EXPECT_EQ(first.x - place.area.x, QR_QUIET_ZONE * place.moduleSize);
    EXPECT_EQ(place.area.x + place.area.width - (last.x + last.width), QR_QUIET_ZONE * place.moduleSize);
    EXPECT_EQ(place.area.y + place.area.height - (last.y + last.height), QR_QUIET_ZONE * place.moduleSize);
}

INSTANTIATE_TEST_SUITE_P(Screens, QrPlace,
                         ::testing::Values(ScreenCase{1920, 1080}, ScreenCase{1366, 768}, ScreenCase{1280, 720},
                                           ScreenCase{1280, 800}, ScreenCase{1440, 900}, ScreenCase{1536, 864},
                                           ScreenCase{1600, 900}, ScreenCase{1680, 1050}, ScreenCase{1920, 1200},
                                           ScreenCase{2560, 1440}, ScreenCase{3840, 2160}),
                         [](const ::testing::TestParamInfo<ScreenCase>& p) {
                             return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

TEST(QrPlaceAround, MovesAwayFromWhatIsDrawnAndGivesUpWhereNothingIsFree)
{
    // Free on the right: the code goes there, half way down.
    const QrPlacement right = PlaceQrCode(1280, 720, 25, {});
    ASSERT_FALSE(right.area.IsEmpty());
    EXPECT_GE(right.area.x + right.area.width, 1280 - 720 / 50 - 7);
    EXPECT_NEAR(right.area.y + right.area.height / 2, 360, 8);
    // Largest first: half the height at most.
    EXPECT_EQ(right.moduleSize, 360 / 33);

    // The right half taken: it moves left of it.
    const Rect rightHalf{640, 0, 640, 720};
    const QrPlacement left = PlaceQrCode(1280, 720, 25, {rightHalf});
    ASSERT_FALSE(left.area.IsEmpty());
    EXPECT_FALSE(left.area.Overlaps(rightHalf));

    // Only a band too low for a quarter of the height is free.
    const QrPlacement none = PlaceQrCode(1280, 720, 25, {Rect{0, 0, 1280, 560}});
    EXPECT_TRUE(none.area.IsEmpty());
    EXPECT_TRUE(PlaceQrCode(1280, 720, 0, {}).area.IsEmpty());
    EXPECT_TRUE(PlaceQrCode(0, 0, 25, {}).area.IsEmpty());
}

} // namespace
