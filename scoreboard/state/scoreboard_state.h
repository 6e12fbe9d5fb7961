// The scoreboard's state and the operations that change it: scores, team
// names, colours, the game clock, the fades and the layout rectangles.
//
// This is the window-free half of Frame1: everything here is plain C++ and
// is tested without a display. What the state needs from a window (repaints,
// timers, opacity, closing, sound, the current time) it asks for through the
// virtual hooks at the end, which Frame1 implements with the toolkit and
// tests implement with recorders.
#pragma once

#include "common/colour.h"
#include "common/geometry.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct WebConnection;
struct WebRequestInfo;
struct Layout;
class ScoreboardState;

// Signed milliseconds; the game clock and all time spans use them.
using Millis = std::int64_t;

// 22 minutes, shown as 22:00: the clock at start and after Reset.
constexpr Millis DEFAULT_CLOCK_MS = 1320000;

// The scores, the four team colours, the team names and the clock as one
// consistent copy.
struct ScoreSnapshot {
    int scoreA = 0;
    int scoreB = 0;
    Colour teamAColour;
    Colour teamBColour;
    Colour teamABackground;
    Colour teamBBackground;
    std::string teamNameA;
    std::string teamNameB;
    bool clockRunning = false;
    Millis remainingTime = 0;
    Millis clockDeadline = -1;
};

// Hears of every change to the game, for crash recovery (recovery=on: see
// recovery/game_recovery.h). Without recovery there is none, and a change
// costs a null check.
class GameListener {
public:
    virtual ~GameListener() = default;
    // After a change to the scores, the last scorer, a name, a team colour
    // or the clock, on the thread that made it. A change that other threads
    // can see (the scores, the last scorer, the team colours) is reported
    // before the scoreboard lock that guards it is released.
    virtual void GameChanged(const ScoreboardState& state) = 0;
    // Returns true once the game file holds every change reported before
    // the call (whatever is shown after it has been kept), false when
    // limitMs passed first: a disk that does not answer.
    virtual bool AwaitWritten(int limitMs) = 0;

    // How long a web command waits for its write before it is answered,
    // and the window for the operator's change before it paints.
    static constexpr int COMMAND_WAIT_MS = 1000;
    static constexpr int PAINT_WAIT_MS = 100;
};

class ScoreboardState {
public:
    ScoreboardState() = default;
    virtual ~ScoreboardState() = default;
    ScoreboardState(const ScoreboardState&) = delete;
    ScoreboardState& operator=(const ScoreboardState&) = delete;

    // Score operations: safe on any thread. Each changes the state under the
    // scoreboard lock and then asks for a repaint of what it changed.
    void AdjustScoreA(int delta);
    void AdjustScoreB(int delta);
    void UndoLastScore();

    // Clock operations: GUI thread only.
    void ToggleClock();
    void SetRemainingTime(Millis ms);

    // Timer logic, run by the window's timer handlers on the GUI thread.
    void StartupPeriodOver();
    void BeginFadeIn();
    void StartFadeOut();
    void FadeTick();
    void ClockTick();

    // Reset: first 8888 / 8888 / 55:55 with the clock stopped, a second
    // later 0 / 0 / 22:00. The window shows each step at once.
    void ShowResetPattern();
    void FinishReset();

    // What the score and colour dialogs store, under the scoreboard lock.
    void SetScoreA(int score);
    void SetScoreB(int score);
    // member: one of the four team colours.
    void StoreTeamColour(Colour& member, const Colour& value);
    // member: teamNameA or teamNameB.
    void StoreTeamName(std::string& member, const std::string& value);

    // A plain pointer move (no button held) to a window position: keeps
    // track of whether the pointer is over the control strip, which decides
    // whether the controls are drawn dimmed.
    void PointerMovedTo(int x, int y);

    // Reads "tallion.ini"-style settings; a missing file changes nothing.
    void LoadSettings(const std::string& path);

    // Copies the computed screen layout into the rectangle members.
    void ApplyLayout(const Layout& layout);

    // Web control: answers one server event (on a server worker thread).
    int HandleWebRequest(int eventCode, WebConnection* connection, const WebRequestInfo* info);
    // mayChangeScore false: the page without applying the command.
    std::string BuildScoreboardPage(const WebRequestInfo* info, bool mayChangeScore = true);
    std::string BuildIndexPage();

    // The one recursive lock that guards scoreA, scoreB, lastScorer, the
    // four team colours, the team names and the clock (clockRunning,
    // remainingTime, clockDeadline) on every thread. The GUI thread, the only
    // one that writes names and clock, may read them without it.
    std::recursive_mutex& ScoreLock() const { return scoreLock; }
    ScoreSnapshot TakeSnapshot() const;

    // Tells the game listener, if there is one, that the game changed.
    void NotifyGameChanged()
    {
        if (gameListener)
            gameListener->GameChanged(*this);
    }
    // Set before the web server starts, cleared after it stopped.
    GameListener* gameListener = nullptr;
    // recovery=on: the game is kept in a file and restored at start-up.
    bool recoveryEnabled = false;

    // Members, in the order the window declares them.
    int screenX = 0, screenY = 0;
    int screenWidth = 0, screenHeight = 0;
    Rect screenRect;
    bool widescreen = false;
    Rect controlStripRect;
    Rect scoreRectA, scoreRectB;
    Rect resetButtonRect, quitButtonRect, helpButtonRect, undoButtonRect;
    Rect renameAButtonRect, renameBButtonRect, scoreAButtonRect, scoreBButtonRect;
    Rect clockRect;
    Rect teamNameRectA, teamNameRectB;
    Rect soundIconRect;
    // The widest character of a score, with the score font's line height
    // and descent, as the layout measured them.
    TextExtent scoreCharacter;
    bool transparencyEnabled = false;
    int fadeAlpha = 0;
    int fadeStep = 8;
    long fadeStartTime = -1;
    Colour scoreColour, timeColour, teamABackground, teamAColour, teamBBackground, teamBColour;
    bool showTime = true;
    int scoreA = 0, scoreB = 0;
    std::string teamNameA = "A", teamNameB = "B";
    bool pointerOutsideControls = false;
    bool startupGraceOver = false;
    Millis clockDeadline = -1;
    Millis remainingTime = DEFAULT_CLOCK_MS;
    Millis shownRemainingTime = 0;
    bool clockRunning = false;
    std::string sirenFile;
    std::string lastScorer;
    std::string webPort;
    // The controlpin setting as read; none without the key (web/control_pin.h).
    std::optional<std::string> controlPin;
    std::string firstLocalAddress;
    std::vector<std::string> localAddresses;
    std::string webAddress;
    std::string indexPage;

    // Folder the siren file name is looked up in: the base directory
    // followed by "sounds/".
    std::string soundsFolder;

    // The clock's time base: NowSeconds() at whole-second resolution, so
    // the clock steps in whole seconds, the first step coming 0 to 1 s
    // after a start.
    Millis NowMillis() const { return Millis(NowSeconds()) * 1000; }
    // Whole seconds for the fades, -1 when they do not fit 32 bits.
    long FadeNowSeconds() const;

    // What a change of the clock repaints: clockRect, stretched to the
    // window's left edge. The minutes are right-aligned against the colon,
    // so "100:00" or "-05:00" reach left of the rectangle measured for
    // "00:00", and a repaint of clockRect alone would leave the extra
    // digit or the minus sign stale on the screen.
    Rect ClockRepaintArea() const;

    // What a change of the score in one half (scoreRectA or scoreRectB)
    // from one value to another repaints: everywhere the old or the new
    // text can lie, on the screen. The digits are drawn from well above
    // the half (nearly the top of the screen, under the team name box) down
    // to their baseline, and a long score reaches past the half's sides; a
    // repaint of the half alone would leave the top of the old digits, or
    // the ends of a long score, stale on the screen. Computed from the
    // layout alone, so any thread can ask for it.
    Rect ScoreRepaintArea(const Rect& half, int from, int to) const;

protected:
    // Asks for a repaint of one rectangle. Called on any thread: the window
    // posts requests from other threads to the GUI thread, never waits.
    virtual void RequestRepaint(const Rect& rect) = 0;
    virtual void StartClockTimer(int ms) = 0;
    virtual void StopClockTimer() = 0;
    virtual void StartFadeTimer(int ms) = 0;
    virtual void SetWindowOpacity(int alpha) = 0;
    // A non-forced close of the window, carried out after the handler returns.
    virtual void RequestClose() = 0;
    // Plays a sound file asynchronously and forgets it.
    virtual void PlaySoundFile(const std::string& path) = 0;
    // Whole seconds on a monotonic clock (std::chrono::steady_clock) from
    // an arbitrary origin: only differences count. Steps of the system's
    // wall clock do not move it.
    virtual std::int64_t NowSeconds() const;

private:
    void AdjustScore(int& score, const char* side, const Rect& half, int delta);
    void CloseAfterFade();

    mutable std::recursive_mutex scoreLock;
    std::mutex indexPageLock;
};
