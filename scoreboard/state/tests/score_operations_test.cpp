#include "tests/support/recorded_game.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

namespace {

using Change = RecordingGameView::ScoreChange;

class ScoreOperationsTest : public testing::Test {
protected:
    RecordedGame recorded;
    Game& game = recorded.game;
};

TEST_F(ScoreOperationsTest, AdjustAddsAndTellsTheViewOfThatSideOnly)
{
    game.AdjustScoreA(1);
    game.AdjustScoreA(1);
    game.AdjustScoreB(1);
    EXPECT_EQ(game.scoreA, 2);
    EXPECT_EQ(game.scoreB, 1);
    EXPECT_EQ(game.lastScorer, "B");
    const std::vector<Change> expected{{'A', 0, 1}, {'A', 1, 2}, {'B', 0, 1}};
    EXPECT_EQ(recorded.view.ScoreChanges(), expected);
}

TEST_F(ScoreOperationsTest, LoweringAtZeroStaysAtZeroAndStillCountsAsLastScorer)
{
    game.AdjustScoreB(1);
    game.AdjustScoreA(-1);
    EXPECT_EQ(game.scoreA, 0);
    EXPECT_EQ(game.lastScorer, "A");
    EXPECT_EQ(recorded.view.ScoreChanges().back(), (Change{'A', 0, 0}));
}

TEST_F(ScoreOperationsTest, AdjustClampsANegativeDialogScoreBackToZero)
{
    game.scoreA = -3; // the score dialog may store any number
    game.AdjustScoreA(1);
    EXPECT_EQ(game.scoreA, 0);
}

TEST_F(ScoreOperationsTest, AdjustSaturatesAtTheLimitInsteadOfWrapping)
{
    game.scoreA = INT_MAX;
    game.AdjustScoreA(1);
    EXPECT_EQ(game.scoreA, INT_MAX);
    game.scoreB = INT_MAX - 1;
    game.AdjustScoreB(5);
    EXPECT_EQ(game.scoreB, INT_MAX);
    game.scoreB = INT_MIN;
    game.AdjustScoreB(-1);
    EXPECT_EQ(game.scoreB, 0);
}

TEST_F(ScoreOperationsTest, UndoBeforeAnyScoreDoesNothing)
{
    game.scoreA = 4;
    game.scoreB = 4;
    game.UndoLastScore();
    EXPECT_EQ(game.scoreA, 4);
    EXPECT_EQ(game.scoreB, 4);
    EXPECT_EQ(game.lastScorer, "");
    EXPECT_TRUE(recorded.view.ScoreChanges().empty());
}

TEST_F(ScoreOperationsTest, UndoKeepsTakingFromTheLastScorer)
{
    game.AdjustScoreA(1);
    game.AdjustScoreB(1);
    game.AdjustScoreB(1);
    game.UndoLastScore();
    EXPECT_EQ(game.scoreB, 1);
    game.UndoLastScore();
    EXPECT_EQ(game.scoreB, 0);
    game.UndoLastScore(); // at zero it stays there
    EXPECT_EQ(game.scoreB, 0);
    EXPECT_EQ(game.scoreA, 1);
    EXPECT_EQ(game.lastScorer, "B");
}

TEST_F(ScoreOperationsTest, LoweringAScoreMakesThatSideTheOneUndoTakesFrom)
{
    // A web "a", then a key that lowers B: the next "error" lowers B.
    game.scoreB = 5;
    game.AdjustScoreA(1);
    game.AdjustScoreB(-1);
    game.UndoLastScore();
    EXPECT_EQ(game.scoreA, 1);
    EXPECT_EQ(game.scoreB, 3);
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
                    game.AdjustScoreA(1);
                else
                    game.AdjustScoreB(1);
                if (i % 100 == 99)
                    game.TakeSnapshot(); // readers interleave with writers
            }
        });
    for (std::thread& w : workers)
        w.join();
    const ScoreSnapshot snapshot = game.TakeSnapshot();
    EXPECT_EQ(snapshot.scoreA, threads / 2 * perThread);
    EXPECT_EQ(snapshot.scoreB, threads / 2 * perThread);
    EXPECT_EQ(recorded.view.ScoreChanges().size(), std::size_t(threads * perThread));
}

TEST_F(ScoreOperationsTest, SnapshotCopiesScoresAndTeamColours)
{
    game.scoreA = 3;
    game.scoreB = 9;
    game.teamAColour = Colour::Rgb(1, 2, 3);
    game.teamBBackground = Colour::Rgb(4, 5, 6);
    const ScoreSnapshot s = game.TakeSnapshot();
    EXPECT_EQ(s.scoreA, 3);
    EXPECT_EQ(s.scoreB, 9);
    EXPECT_EQ(s.teamAColour, Colour::Rgb(1, 2, 3));
    EXPECT_EQ(s.teamBBackground, Colour::Rgb(4, 5, 6));
    EXPECT_FALSE(s.teamBColour.isSet);
}

TEST_F(ScoreOperationsTest, ResetShowsThePatternThenTheStart)
{
    game.scoreA = 3;
    game.AdjustScoreB(1);
    game.ToggleClock();
    game.ShowResetPattern();
    EXPECT_EQ(game.scoreA, 8888);
    EXPECT_EQ(game.scoreB, 8888);
    EXPECT_EQ(game.remainingTime, 3355000);
    EXPECT_FALSE(game.clockRunning);
    game.FinishReset();
    EXPECT_EQ(game.scoreA, 0);
    EXPECT_EQ(game.scoreB, 0);
    EXPECT_EQ(game.remainingTime, DEFAULT_CLOCK_MS);
    EXPECT_EQ(game.lastScorer, "B") << "the last scorer survives a reset";
}

} // namespace
