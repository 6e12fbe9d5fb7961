#include "tests/support/recording_scoreboard.h"
#include "scoreboard/layout.h"
#include "scoreboard/operator_input.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The 1920 x 1080 scoreboard with the team names drawn where a paint with
// the names "A" and "B" puts them.
class OperatorInputTest : public testing::Test {
protected:
    OperatorInputTest()
    {
        board.ApplyLayout(ComputeLayout(1920, 1080, true, TextExtent{713, 1188, 241}, TextExtent{585, 345, 70}));
        board.teamNameRectA = Rect{463, -26, 34, 128};
        board.teamNameRectB = Rect{1423, -26, 34, 128};
    }
    RecordingScoreboard board;
};

struct LeftCase {
    int x, y;
    LeftTarget expected;
    const char* where;
};

class LeftReleaseTest : public OperatorInputTest, public testing::WithParamInterface<LeftCase> {};

TEST_P(LeftReleaseTest, FirstContainingRegionDecides)
{
    EXPECT_EQ(LeftReleaseTarget(board, GetParam().x, GetParam().y), GetParam().expected) << GetParam().where;
}

INSTANTIATE_TEST_SUITE_P(Table, LeftReleaseTest,
    testing::Values(
        LeftCase{480, 80, LeftTarget::TeamNameA, "team A's name, inside A's half"},
        LeftCase{463, 0, LeftTarget::TeamNameA, "the name above its half"},
        LeftCase{1440, 80, LeftTarget::TeamNameB, "team B's name"},
        LeftCase{1457, 80, LeftTarget::HalfB, "just right of B's name"},
        LeftCase{513, 1054, LeftTarget::HelpButton, "?"},
        LeftCase{513, 1012, LeftTarget::UndoButton, "-"},
        LeftCase{1800, 1040, LeftTarget::QuitButton, "Quit"},
        LeftCase{1600, 1040, LeftTarget::ResetButton, "Reset"},
        LeftCase{300, 960, LeftTarget::RenameBButton, "Rename B"},
        LeftCase{100, 960, LeftTarget::RenameAButton, "Rename A"},
        LeftCase{100, 1040, LeftTarget::ScoreAButton, "A Score"},
        LeftCase{300, 1040, LeftTarget::ScoreBButton, "B Score"},
        LeftCase{960, 1000, LeftTarget::Clock, "the clock"},
        LeftCase{700, 800, LeftTarget::Clock, "the clock where it overlaps A's half"},
        LeftCase{1200, 805, LeftTarget::Clock, "the clock where it overlaps B's half"},
        LeftCase{450, 1030, LeftTarget::SoundIcon, "the sound icon"},
        LeftCase{100, 100, LeftTarget::HalfA, "elsewhere in A's half"},
        LeftCase{10, 809, LeftTarget::HalfA, "A's half, bottom row"},
        LeftCase{960, 100, LeftTarget::HalfB, "B's half, first column"},
        LeftCase{100, 810, LeftTarget::None, "below the halves"},
        LeftCase{600, 1040, LeftTarget::None, "between the icon and the clock"},
        LeftCase{206, 1040, LeftTarget::None, "the gap between A Score and B Score"}));

TEST_F(OperatorInputTest, NoNameTakesClicksBeforeTheFirstPaint)
{
    board.teamNameRectA = Rect{};
    EXPECT_EQ(LeftReleaseTarget(board, 480, 80), LeftTarget::HalfA);
}

TEST_F(OperatorInputTest, HiddenClockTakesNoClicks)
{
    board.clockRect = Rect{};
    EXPECT_EQ(LeftReleaseTarget(board, 700, 800), LeftTarget::HalfA);
    EXPECT_FALSE(RightReleaseTargets(board, 960, 1000).clock);
}

TEST_F(OperatorInputTest, RightReleaseTestsEachRegionOnItsOwn)
{
    auto targets = [this](int x, int y) {
        const RightTargets t = RightReleaseTargets(board, x, y);
        return std::tuple{t.halfA, t.halfB, t.clock};
    };
    EXPECT_EQ(targets(100, 100), std::tuple(true, false, false));
    EXPECT_EQ(targets(480, 80), std::tuple(true, false, false)) << "on A's name";
    EXPECT_EQ(targets(1500, 700), std::tuple(false, true, false));
    EXPECT_EQ(targets(700, 800), std::tuple(true, false, true)) << "clock over A's half";
    EXPECT_EQ(targets(960, 1000), std::tuple(false, false, true));
    EXPECT_EQ(targets(1800, 1040), std::tuple(false, false, false)) << "buttons play no part";
}

struct KeyCase {
    int code;
    KeyAction action;
};

class KeyActionTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyActionTest, Table)
{
    EXPECT_EQ(KeyActionFor(GetParam().code), GetParam().action) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyActionTest,
    testing::Values(KeyCase{126, KeyAction::LowerA}, KeyCase{96, KeyAction::LowerA},
                    KeyCase{8, KeyAction::LowerB}, KeyCase{32, KeyAction::ToggleClock},
                    KeyCase{308, KeyAction::RaiseBySide}, KeyCase{340, KeyAction::ToggleHelp},
                    KeyCase{'A', KeyAction::None}, KeyCase{13, KeyAction::None},
                    KeyCase{306, KeyAction::None} /* Shift */, KeyCase{341, KeyAction::None} /* F2 */));

struct TimeCase {
    const char* text;
    Millis ms;
};

class TimeEntryTest : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeEntryTest, MinutesColonSeconds)
{
    EXPECT_EQ(ParseTimeEntry(GetParam().text), GetParam().ms) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, TimeEntryTest,
    testing::Values(TimeCase{"1:30", 90000}, TimeCase{"90", 5400000}, TimeCase{":45", 45000},
                    TimeCase{"0:75", 75000}, TimeCase{"abc", 0}, TimeCase{"", 0},
                    TimeCase{"-1:30", -30000}, TimeCase{"1:-30", 30000}, TimeCase{" 2: 05", 125000},
                    TimeCase{"1:30:45", 90000}, TimeCase{"12abc:3x", 723000},
                    // 64-bit arithmetic: the largest minutes do not overflow
                    TimeCase{"99999999999:99999999999", (Millis(INT_MAX) * 60 + INT_MAX) * 1000},
                    TimeCase{"-99999999999:0", Millis(INT_MIN) * 60 * 1000}));

struct ScoreCase {
    const char* text;
    std::optional<int> score;
};

class ScoreEntryTest : public testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreEntryTest, OnlyDigitsWithAnOptionalSign)
{
    EXPECT_EQ(ParseScoreEntry(GetParam().text), GetParam().score) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, ScoreEntryTest,
    testing::Values(ScoreCase{"12", 12}, ScoreCase{"007", 7}, ScoreCase{"-3", -3}, ScoreCase{"+5", 5},
                    ScoreCase{"", 0}, ScoreCase{"+", 0}, ScoreCase{"-", 0},
                    ScoreCase{"99999999999", INT_MAX}, ScoreCase{"-99999999999", INT_MIN},
                    ScoreCase{"1 2", std::nullopt}, ScoreCase{"1.5", std::nullopt},
                    ScoreCase{"x", std::nullopt}, ScoreCase{" 12", std::nullopt},
                    ScoreCase{"12 ", std::nullopt}, ScoreCase{"--1", std::nullopt},
                    ScoreCase{"1e3", std::nullopt}));

TEST_F(OperatorInputTest, ResetShowsThePatternThenTheStart)
{
    board.scoreA = 3;
    board.AdjustScoreB(1);
    board.ToggleClock();
    board.ShowResetPattern();
    EXPECT_EQ(board.scoreA, 8888);
    EXPECT_EQ(board.scoreB, 8888);
    EXPECT_EQ(board.remainingTime, 3355000);
    EXPECT_FALSE(board.clockRunning);
    board.FinishReset();
    EXPECT_EQ(board.scoreA, 0);
    EXPECT_EQ(board.scoreB, 0);
    EXPECT_EQ(board.remainingTime, DEFAULT_CLOCK_MS);
    EXPECT_EQ(board.lastScorer, "B") << "the last scorer survives a reset";
}

} // namespace
