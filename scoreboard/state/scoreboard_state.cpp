#include "scoreboard/state/scoreboard_state.h"

#include "scoreboard/layout.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>

std::int64_t ScoreboardState::NowSeconds() const
{
    // Not the wall clock: a time sync or someone setting the PC's clock
    // during a game moved the game clock by the same step.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long ScoreboardState::FadeNowSeconds() const
{
    const std::int64_t now = NowSeconds();
    return (now < 0 || now > INT32_MAX) ? -1 : static_cast<long>(now);
}

Rect ScoreboardState::ClockRepaintArea() const
{
    if (clockRect.IsEmpty())
        return clockRect;
    return Rect{0, clockRect.y, clockRect.x + clockRect.width, clockRect.height};
}

Rect ScoreboardState::ScoreRepaintArea(const Rect& half, int from, int to) const
{
    // Without the score font's measurements nothing bounds the text.
    if (scoreCharacter.width <= 0 || scoreCharacter.height <= 0)
        return screenRect;
    const std::size_t characters = std::max(std::to_string(from).size(), std::to_string(to).size());
    // Both texts are centred on the same point: the reach of the longer
    // one holds the shorter one.
    const Rect reach = ScoreTextReach(half, scoreCharacter, static_cast<int>(characters));
    return screenRect.IsEmpty() ? reach : Intersection(reach, screenRect);
}

ScoreSnapshot ScoreboardState::TakeSnapshot() const
{
    std::lock_guard<std::recursive_mutex> lock(scoreLock);
    return ScoreSnapshot{scoreA,    scoreB,    teamAColour,  teamBColour,   teamABackground, teamBBackground,
                         teamNameA, teamNameB, clockRunning, remainingTime, clockDeadline};
}

void ScoreboardState::AdjustScore(int& score, const char* side, const Rect& half, int delta)
{
    int from = 0, to = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(scoreLock);
        lastScorer = side;
        // A score set through the score dialog may sit at a 32-bit limit;
        // the sum saturates there instead of wrapping round.
        from = score;
        const std::int64_t sum = std::int64_t(score) + delta;
        score = sum < 0 ? 0 : (sum > INT_MAX ? INT_MAX : static_cast<int>(sum));
        to = score;
        NotifyGameChanged();
    }
    RequestRepaint(ScoreRepaintArea(half, from, to));
}

void ScoreboardState::AdjustScoreA(int delta)
{
    AdjustScore(scoreA, "A", scoreRectA, delta);
}

void ScoreboardState::AdjustScoreB(int delta)
{
    AdjustScore(scoreB, "B", scoreRectB, delta);
}

void ScoreboardState::UndoLastScore()
{
    std::lock_guard<std::recursive_mutex> lock(scoreLock);
    if (lastScorer == "A")
        AdjustScoreA(-1);
    else if (lastScorer == "B")
        AdjustScoreB(-1);
}

void ScoreboardState::ToggleClock()
{
    {
        std::lock_guard<std::recursive_mutex> lock(scoreLock);
        clockRunning = !clockRunning;
        if (clockRunning)
            clockDeadline = NowMillis() + remainingTime;
    }
    if (clockRunning) {
        StartClockTimer(50);
    } else {
        // remainingTime keeps what the last tick computed.
        StopClockTimer();
    }
    NotifyGameChanged();
}

void ScoreboardState::SetRemainingTime(Millis ms)
{
    {
        // A tick still pending finds the clock stopped and lapses.
        std::lock_guard<std::recursive_mutex> lock(scoreLock);
        clockRunning = false;
        remainingTime = ms;
        NotifyGameChanged();
    }
    RequestRepaint(ClockRepaintArea());
}

void ScoreboardState::StartupPeriodOver()
{
    startupGraceOver = true;
    RequestRepaint(controlStripRect);
}

void ScoreboardState::ShowResetPattern()
{
    std::lock_guard<std::recursive_mutex> lock(scoreLock);
    clockRunning = false;
    remainingTime = 3355000;
    scoreA = 8888;
    scoreB = 8888;
}

void ScoreboardState::FinishReset()
{
    // The clock timer is left alone: a pending tick finds the clock stopped.
    std::lock_guard<std::recursive_mutex> lock(scoreLock);
    remainingTime = DEFAULT_CLOCK_MS;
    scoreA = 0;
    scoreB = 0;
    NotifyGameChanged();
}

void ScoreboardState::SetScoreA(int score)
{
    std::lock_guard<std::recursive_mutex> lock(scoreLock);
    scoreA = score;
    NotifyGameChanged();
}

void ScoreboardState::SetScoreB(int score)
{
    std::lock_guard<std::recursive_mutex> lock(scoreLock);
    scoreB = score;
    NotifyGameChanged();
}

void ScoreboardState::StoreTeamColour(Colour& member, const Colour& value)
{
    std::lock_guard<std::recursive_mutex> lock(scoreLock);
    member = value;
    NotifyGameChanged();
}

void ScoreboardState::StoreTeamName(std::string& member, const std::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(scoreLock);
    member = value;
    NotifyGameChanged();
}

void ScoreboardState::PointerMovedTo(int x, int y)
{
    const bool outside = !controlStripRect.Contains(x, y);
    if (outside != pointerOutsideControls) {
        pointerOutsideControls = outside;
        RequestRepaint(controlStripRect);
    }
}

void ScoreboardState::BeginFadeIn()
{
    fadeStep = 8;
    fadeStartTime = FadeNowSeconds();
    StartFadeTimer(50);
}

void ScoreboardState::StartFadeOut()
{
    fadeStep = -16;
    fadeStartTime = FadeNowSeconds();
    if (transparencyEnabled)
        StartFadeTimer(50);
    else
        RequestClose();
}

void ScoreboardState::CloseAfterFade()
{
    fadeAlpha = 0;
    RequestClose();
}

void ScoreboardState::FadeTick()
{
    fadeAlpha += fadeStep;
    const long now = FadeNowSeconds();

    // A fade that has lasted over three whole seconds (a stalled machine)
    // ends at once; with an unknown start time (-1) it runs by its steps.
    if (fadeStartTime != -1 && now != -1 && fadeStartTime + 3 < now) {
        if (fadeStep <= 0) {
            CloseAfterFade();
            return;
        }
        fadeAlpha = 255;
    } else if (fadeAlpha >= 255) {
        fadeAlpha = 255;
    } else if (fadeAlpha < 0) {
        CloseAfterFade();
        return;
    } else {
        StartFadeTimer(50);
    }
    if (transparencyEnabled)
        SetWindowOpacity(fadeAlpha);
}

void ScoreboardState::ClockTick()
{
    if (!clockRunning)
        return;

    {
        std::lock_guard<std::recursive_mutex> lock(scoreLock);
        remainingTime = clockDeadline - NowMillis();
    }
    // Any tick that finds less than a whole second left ends the clock, also
    // one that comes late and finds the time already below zero.
    if (remainingTime < 1000) {
        const std::string path = soundsFolder + sirenFile;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            PlaySoundFile(path);
        std::lock_guard<std::recursive_mutex> lock(scoreLock);
        remainingTime = 0;
        clockRunning = false;
    }
    // The tick that changes what the clock shows is what the game file keeps.
    if (remainingTime != shownRemainingTime) {
        NotifyGameChanged();
        RequestRepaint(ClockRepaintArea());
    }
    shownRemainingTime = remainingTime;
    StartClockTimer(500);
}
