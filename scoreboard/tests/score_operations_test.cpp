#include "recording_scoreboard.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace {

class ScoreOperationsTest : public testing::Test {
protected:
    ScoreOperationsTest()
    {
        board.scoreRectA = Rect{0, 54, 960, 756};
        board.scoreRectB = Rect{960, 54, 960, 756};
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
    const std::vector<Rect> expected{board.scoreRectA, board.scoreRectA, board.scoreRectB};
    EXPECT_EQ(board.Repaints(), expected);
}

TEST_F(ScoreOperationsTest, LoweringAtZeroStaysAtZeroAndStillCountsAsLastScorer)
{
    board.AdjustScoreB(1);
    board.AdjustScoreA(-1);
    EXPECT_EQ(board.scoreA, 0);
    EXPECT_EQ(board.lastScorer, "A");
    EXPECT_EQ(board.Repaints().back(), board.scoreRectA);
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
