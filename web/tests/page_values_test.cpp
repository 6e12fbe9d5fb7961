// The texts that the new placeholders take: escaped team names and the
// clock as the page shows it.
#include "web/html_escape.h"
#include "web/page_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, WritesTheFiveMarkupCharactersAsReferencesAndKeepsEveryOtherByte)
{
    const std::string escaped = EscapeHtml(GetParam().text);
    EXPECT_EQ(escaped, GetParam().escaped);
    // Whatever the name, nothing in it can open or close a tag or an
    // attribute value.
    EXPECT_EQ(escaped.find_first_of("<>\"'"), std::string::npos);
}

const std::string LONG_PLAIN(1000, 'x');
std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, Escape,
    ::testing::Values(
        EscapeCase{"Empty", "", ""},
        EscapeCase{"Plain", "Lions", "Lions"},
        EscapeCase{"Ampersand", "&", "&amp;"},
        EscapeCase{"AlreadyAReference", "&amp;", "&amp;amp;"},
        EscapeCase{"Script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        EscapeCase{"Quotes", "\"Red\" 'Sox'", "&quot;Red&quot; &#39;Sox&#39;"},
        EscapeCase{"AttributeBreakout", "\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
        EscapeCase{"Placeholder", "<!var scorea>", "&lt;!var scorea&gt;"},
        // UTF-8 of "Zürich Ünïted", Japanese and an emoji, byte for byte.
        EscapeCase{"NonAscii", "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8F\x90",
                   "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8F\x90"},
        // Bytes that are not UTF-8 at all go through unchanged too.
        EscapeCase{"InvalidUtf8AndControls", std::string("\xFF\xFE\t\x01\0z", 6),
                   std::string("\xFF\xFE\t\x01\0z", 6)},
        EscapeCase{"LongPlain", LONG_PLAIN, LONG_PLAIN},
        EscapeCase{"LongMarkup", Repeat("<&", 500), Repeat("&lt;&amp;", 500)}),
    [](const ::testing::TestParamInfo<EscapeCase>& p) { return std::string(p.param.name); });

struct ClockCase {
    const char* name;
    bool running;
    std::int64_t remaining;
    std::int64_t deadline;
    std::int64_t now;
    const char* text;
    bool runningShown;
};

class Clock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Clock, ShowsWhatTheScreenShows)
{
    const ClockCase& c = GetParam();
    const PageClock clock = ReadPageClock(c.running, c.remaining, c.deadline, c.now);
    EXPECT_EQ(clock.text, c.text);
    EXPECT_EQ(clock.running, c.runningShown);
}

constexpr std::int64_t T = 1700000000000; // a wall-clock millisecond
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    States, Clock,
    ::testing::Values(
        // Stopped: what the clock holds, whatever the deadline says.
        ClockCase{"StoppedAtStart", false, 1320000, -1, T, "22:00", false},
        ClockCase{"StoppedMinuteAndSeconds", false, 75000, T + 5000, T, "01:15", false},
        ClockCase{"StoppedNegative", false, -30000, -1, T, "-00:30", false},
        ClockCase{"StoppedHundredMinutes", false, 6000000, -1, T, "100:00", false},
        ClockCase{"StoppedPartSecondTruncates", false, 1999, -1, T, "00:01", false},
        ClockCase{"StoppedAtZero", false, 0, -1, T, "00:00", false},
        // Running: by the deadline, not by the last tick's remaining time.
        ClockCase{"RunningJustStarted", true, 1320000, T + 1320000, T, "22:00", true},
        ClockCase{"RunningAheadOfTheLastTick", true, 1320000, T + 1320000, T + 2000, "21:58", true},
        ClockCase{"RunningPartSecond", true, 0, T + 61500, T, "01:01", true},
        ClockCase{"RunningHundredMinutes", true, 0, T + 6000000, T, "100:00", true},
        ClockCase{"RunningLastWholeSecond", true, 0, T + 1000, T, "00:01", true},
        // Less than a second left: over, as the next tick makes it.
        ClockCase{"RunningUnderASecond", true, 1000, T + 999, T, "00:00", false},
        ClockCase{"RunningPastTheDeadline", true, 1000, T - 30000, T, "00:00", false},
        // A time base far from the deadline never overflows.
        ClockCase{"FarFuture", true, 0, MAX, MIN, "153722867280912:55", true},
        ClockCase{"FarPast", true, 0, MIN, MAX, "00:00", false}),
    [](const ::testing::TestParamInfo<ClockCase>& p) { return std::string(p.param.name); });

} // namespace
