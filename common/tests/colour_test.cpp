/*
 * Checks the conversion of comma-separated text to a colour and back, with a table of well-formed
 * and malformed texts and a few direct cases.
 */
#include "common/colour.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* text;
    int red, green, blue;
};

class ParseColourTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseColourTest, GivesTheColourOfTheText)
{
    const ParseCase& c = GetParam();
    const Colour colour = ParseColour(c.text);
    // Malformed text must also give a colour that is set: black, not an unset one.
    EXPECT_TRUE(colour.isSet) << c.text;
    EXPECT_EQ(colour, Colour::Rgb(c.red, c.green, c.blue)) << '"' << c.text << '"';
}

// For the low 8 bits, 300 is 256 + 44 and leaves 44, while -1 has every bit set and gives 255.
INSTANTIATE_TEST_SUITE_P(Table, ParseColourTest,
    testing::Values(
        ParseCase{"255,255,0", 255, 255, 0},
        ParseCase{"255,0,0", 255, 0, 0},
        ParseCase{"0,0,0", 0, 0, 0},
        // blanks before a number are skipped, text after it ignored
        ParseCase{"255, 128 ,0", 255, 128, 0},
        ParseCase{" 1,2x,3y", 1, 2, 3},
        // components keep their low 8 bits
        ParseCase{"300,-1,0", 44, 255, 0},
        ParseCase{"256,512,-256", 0, 0, 0},
        // fields without digits give 0
        ParseCase{"red,green,blue", 0, 0, 0},
        ParseCase{",,", 0, 0, 0},
        ParseCase{"10,,30", 10, 0, 30},
        // anything but three fields is black
        ParseCase{"", 0, 0, 0},
        ParseCase{"255", 0, 0, 0},
        ParseCase{"255,0", 0, 0, 0},
        ParseCase{"255,0,0,", 0, 0, 0},
        ParseCase{"1,2,3,4", 0, 0, 0},
        ParseCase{"255;0;0", 0, 0, 0}));

TEST(ColourToTextTest, JoinsTheComponentsWithCommas)
{
    EXPECT_EQ(ColourToText(Colour::Rgb(255, 0, 0)), "255,0,0");
    EXPECT_EQ(ColourToText(Colour::Rgb(1, 22, 133)), "1,22,133");
    // Components are reduced on parsing, so the text written can differ from the text read.
    EXPECT_EQ(ColourToText(ParseColour("300,-1,0")), "44,255,0");
}

TEST(ColourToTextTest, UnsetColourIsBlack)
{
    EXPECT_FALSE(Colour().isSet);
    // The text is that of a real black, so isSet does not survive a trip through text.
    EXPECT_EQ(ColourToText(Colour()), "0,0,0");
}

} // namespace
