#include "scoreboard/state/clock_text.h"

#include <gtest/gtest.h>

namespace {

struct ClockCase {
    std::int64_t ms;
    const char* text;
};

class ClockTextTest : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockTextTest, MinutesAndSeconds)
{
    EXPECT_EQ(FormatClock(GetParam().ms), GetParam().text) << GetParam().ms;
}

INSTANTIATE_TEST_SUITE_P(Table, ClockTextTest,
    testing::Values(ClockCase{1320000, "22:00"},
                    ClockCase{59999, "00:59"},
                    ClockCase{6000000, "100:00"},
                    ClockCase{0, "00:00"},
                    ClockCase{307000, "05:07"},
                    ClockCase{7500000, "125:00"},
                    ClockCase{3355000, "55:55"},
                    ClockCase{999, "00:00"},
                    ClockCase{-30000, "-00:30"},
                    ClockCase{-90000, "-01:30"},
                    ClockCase{-500, "-00:00"},
                    ClockCase{INT64_MIN, "-153722867280912:55"}));

} // namespace
