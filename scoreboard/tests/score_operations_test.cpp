#include "tests/support/recording_scoreboard.h"
#include "scoreboard/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <thread>

namespace {

class ScoreOperationsTest : public testing::Test {
protected:
    ScoreOperationsTest()
    {
        // 1920 x 1080, with the widest score character ("0" to "9", "-")
        // measured as 237 pixels in the score font.
        board.ApplyLayout(ComputeLayout(1920, 1080, true, TextExtent{713, 1188, 241}, TextExtent{585, 345, 70}, 237));
    }
    RecordingScoreboard board;
};

TEST_F(ScoreOperationsTest, AdjustAddsAndRepaintsThatSideOnly)
{
    board.AdjustScoreA(1);
    board.AdjustScoreA(1);
    board.AdjustScoreB(1);
    EXPECT_EQ(board.scoreA, 2);
    EXPECT_EQ(board.scoreB, 1);
    EXPECT_EQ(board.lastScorer, "B");
    const std::vector<Rect> expected{board.ScoreRepaintArea(board.scoreRectA, 0, 1),
                                     board.ScoreRepaintArea(board.scoreRectA, 1, 2),
                                     board.ScoreRepaintArea(board.scoreRectB, 0, 1)};
    EXPECT_EQ(board.Repaints(), expected);
    // one digit stays inside its own half
    for (const Rect& r : board.Repaints())
        EXPECT_EQ(r.x < 960, r.x + r.width <= 960);
}

TEST_F(ScoreOperationsTest, LoweringAtZeroStaysAtZeroAndStillCountsAsLastScorer)
{
    board.AdjustScoreB(1);
    board.AdjustScoreA(-1);
    EXPECT_EQ(board.scoreA, 0);
    EXPECT_EQ(board.lastScorer, "A");
    EXPECT_EQ(board.Repaints().back(), board.ScoreRepaintArea(board.scoreRectA, 0, 0));
}

struct ScoreAreaCase {
    const char* name;
    int from, to;
    // the text is wider than its half and reaches into the other one
    bool pastItsHalf;
};

class ScoreRepaintAreaTest : public ScoreOperationsTest, public testing::WithParamInterface<ScoreAreaCase> {};

// Where a score's text lies: its line box centred in the half, raised by
// the font's descent (1188 high, descent 241, digits 237 wide at most).
TEST_P(ScoreRepaintAreaTest, CoversTheOldAndTheNewTextOnTheScreen)
{
    const ScoreAreaCase& c = GetParam();
    for (const Rect& half : {board.scoreRectA, board.scoreRectB}) {
        const Rect area = board.ScoreRepaintArea(half, c.from, c.to);
        // from the top of the screen, past the bottom of the half, where
        // the digits' baseline lies, to the bottom of the line box
        EXPECT_EQ(area.y, 0) << c.name;
        EXPECT_EQ(area.y + area.height, half.y - 241 + 1188) << c.name;
        EXPECT_GT(area.y + area.height, half.y + half.height) << c.name;
        // wide enough for the longer text, centred on the half, on the screen
        const int longer = int(std::max(std::to_string(c.from).size(), std::to_string(c.to).size()));
        const int centre = half.x + half.width / 2;
        EXPECT_LE(area.x, std::max(0, centre - longer * 237 / 2)) << c.name;
        EXPECT_GE(area.x + area.width, std::min(1920, centre + longer * 237 / 2)) << c.name;
        EXPECT_GE(area.x, 0) << c.name;
        EXPECT_LE(area.x + area.width, 1920) << c.name;
        EXPECT_EQ(area.x < half.x || area.x + area.width > half.x + half.width, c.pastItsHalf) << c.name;
        EXPECT_EQ(area, board.ScoreRepaintArea(half, c.to, c.from)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ScoreRepaintAreaTest,
    testing::Values(ScoreAreaCase{"one digit", 6, 7, false}, ScoreAreaCase{"9 to 10", 9, 10, false},
                    ScoreAreaCase{"99 to 100", 100, 99, false}, ScoreAreaCase{"to negative", 0, -5, false},
                    ScoreAreaCase{"five digits", 99999, 0, true}, ScoreAreaCase{"highest", INT_MAX, 0, true},
                    ScoreAreaCase{"lowest", INT_MIN, 0, true}));

TEST_F(ScoreOperationsTest, WithoutTheScoreFontMeasuredAScoreRepaintsTheScreen)
{
    board.ApplyLayout(ComputeLayout(1920, 1080, true, TextExtent{713, 1188, 241}, TextExtent{585, 345, 70}));
    EXPECT_EQ(board.ScoreRepaintArea(board.scoreRectA, 1, 2), (Rect{0, 0, 1920, 1080}));
}

TEST_F(ScoreOperationsTest, AdjustClampsANegativeDialogScoreBackToZero)
{
    board.scoreA = -3; // the score dialog may store any number
    board.AdjustScoreA(1);
    EXPECT_EQ(board.scoreA, 0);
}

TEST_F(ScoreOperationsTest, AdjustSaturatesAtTheLimitInsteadOfWrapping)
{
    board.scoreA = INT_MAX;
    board.AdjustScoreA(1);
    EXPECT_EQ(board.scoreA, INT_MAX);
    board.scoreB = INT_MAX - 1;
    board.AdjustScoreB(5);
    EXPECT_EQ(board.scoreB, INT_MAX);
    board.scoreB = INT_MIN;
    board.AdjustScoreB(-1);
    EXPECT_EQ(board.scoreB, 0);
}

TEST_F(ScoreOperationsTest, UndoBeforeAnyScoreDoesNothing)
{
    board.scoreA = 4;
    board.scoreB = 4;
    board.UndoLastScore();
    EXPECT_EQ(board.scoreA, 4);
    EXPECT_EQ(board.scoreB, 4);
    EXPECT_EQ(board.lastScorer, "");
    EXPECT_TRUE(board.Repaints().empty());
}

TEST_F(ScoreOperationsTest, UndoKeepsTakingFromTheLastScorer)
{
    board.AdjustScoreA(1);
    board.AdjustScoreB(1);
    board.AdjustScoreB(1);
    board.UndoLastScore();
    EXPECT_EQ(board.scoreB, 1);
    board.UndoLastScore();
    EXPECT_EQ(board.scoreB, 0);
    board.UndoLastScore(); // at zero it stays there
    EXPECT_EQ(board.scoreB, 0);
    EXPECT_EQ(board.scoreA, 1);
    EXPECT_EQ(board.lastScorer, "B");
}

TEST_F(ScoreOperationsTest, LoweringAScoreMakesThatSideTheOneUndoTakesFrom)
{
    // A web "a", then a key that lowers B: the next "error" lowers B.
    board.scoreB = 5;
    board.AdjustScoreA(1);
    board.AdjustScoreB(-1);
    board.UndoLastScore();
    EXPECT_EQ(board.scoreA, 1);
    EXPECT_EQ(board.scoreB, 3);
}

TEST_F(ScoreOperationsTest, TenThreadsAtOnceLoseNoPoint)
{
    constexpr int threads = 10;
    constexpr int perThread = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i) {
                if (t % 2 == 0)
                    board.AdjustScoreA(1);
                else
                    board.AdjustScoreB(1);
                if (i % 100 == 99)
                    board.TakeSnapshot(); // readers interleave with writers
            }
        });
    for (std::thread& w : workers)
        w.join();
    const ScoreSnapshot snapshot = board.TakeSnapshot();
    EXPECT_EQ(snapshot.scoreA, threads / 2 * perThread);
    EXPECT_EQ(snapshot.scoreB, threads / 2 * perThread);
    EXPECT_EQ(board.Repaints().size(), std::size_t(threads * perThread));
}

TEST_F(ScoreOperationsTest, SnapshotCopiesScoresAndTeamColours)
{
    board.scoreA = 3;
    board.scoreB = 9;
    board.teamAColour = Colour::Rgb(1, 2, 3);
    board.teamBBackground = Colour::Rgb(4, 5, 6);
    const ScoreSnapshot s = board.TakeSnapshot();
    EXPECT_EQ(s.scoreA, 3);
    EXPECT_EQ(s.scoreB, 9);
    EXPECT_EQ(s.teamAColour, Colour::Rgb(1, 2, 3));
    EXPECT_EQ(s.teamBBackground, Colour::Rgb(4, 5, 6));
    EXPECT_FALSE(s.teamBColour.isSet);
}

} // namespace
