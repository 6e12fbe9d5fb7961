#include "common/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct TextToIntCase {
    const char* text;
    int expected;
};

class TextToIntTest : public testing::TestWithParam<TextToIntCase> {};

TEST_P(TextToIntTest, ReadsTheLeadingNumber)
{
    EXPECT_EQ(TextToInt(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, TextToIntTest,
    testing::Values(
        TextToIntCase{"0", 0},
        TextToIntCase{"42", 42},
        TextToIntCase{"007", 7},
        // leading blanks of every kind are skipped
        TextToIntCase{"   12", 12},
        TextToIntCase{"\t\n 12", 12},
        // signs
        TextToIntCase{"+5", 5},
        TextToIntCase{"-3", -3},
        TextToIntCase{" -3", -3},
        TextToIntCase{"- 3", 0},
        TextToIntCase{"+-3", 0},
        // trailing text is ignored
        TextToIntCase{"12abc", 12},
        TextToIntCase{"1 2", 1},
        TextToIntCase{"1.5", 1},
        TextToIntCase{"128 ", 128},
        // no digits
        TextToIntCase{"", 0},
        TextToIntCase{"   ", 0},
        TextToIntCase{"x", 0},
        TextToIntCase{"-", 0},
        TextToIntCase{"+", 0},
        // the 32-bit limits, and saturation beyond them
        TextToIntCase{"2147483647", INT_MAX},
        TextToIntCase{"2147483648", INT_MAX},
        TextToIntCase{"99999999999999999999999", INT_MAX},
        TextToIntCase{"-2147483648", INT_MIN},
        TextToIntCase{"-2147483649", INT_MIN},
        TextToIntCase{"-99999999999999999999999", INT_MIN},
        TextToIntCase{"00000000000000000000001", 1}));

TEST(IntToTextTest, DecimalWithSignOnlyWhenNegative)
{
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(7), "7");
    EXPECT_EQ(IntToText(-12), "-12");
    EXPECT_EQ(IntToText(INT_MAX), "2147483647");
    EXPECT_EQ(IntToText(INT_MIN), "-2147483648");
}

} // namespace
