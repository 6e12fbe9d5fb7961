// The scoreboard window: one borderless frame covering the primary screen.
//
// Frame1 is the toolkit half of the scoreboard. Its state and the logic of
// its operations live in ScoreboardState; this class lays out the window,
// owns the fonts, bitmaps and timers, and turns the state's requests
// (repaints, timers, opacity, closing, sounds) into toolkit calls.
#pragma once

#include "common/pixel_font.h"
#include "recovery/game_writer.h"
#include "scoreboard/left_control.h"
#include "scoreboard/scene_painter.h"
#include "scoreboard/state/scoreboard_state.h"

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

class GameRecovery;
class InputSurface;
struct WebServer;

class Frame1 : public wxFrame, public ScoreboardState {
public:
    Frame1();
    ~Frame1() override;

    PixelFont buttonFont, teamNameFont, clockFont, scoreFont;
    wxBitmap soundIcon, soundIconDim;
    WebServer* webServer = nullptr;
    wxTimer startupTimer, fadeTimer, clockTimer;

    // The child that draws the scene and receives mouse and keys.
    InputSurface* GetSurface() const { return surface; }

    void StartWebServer();
    void StopWebServer();

    // Help's line on the game file: empty while all is well.
    std::string GameFileLine() const;

    // "?" and F1: opens the Help window, or closes the one that is open.
    void ToggleHelpWindow();
    // The sound icon: opens the sound board, or brings the open one to the
    // front.
    void OpenSoundBoard();

protected:
    void RequestRepaint(const Rect& rect) override;
    void StartClockTimer(int ms) override;
    void StopClockTimer() override;
    void StartFadeTimer(int ms) override;
    void SetWindowOpacity(int alpha) override;
    void RequestClose() override;
    void PlaySoundFile(const std::string& path) override;

private:
    void LoadIcon(wxBitmap& bitmap, const std::string& relativePath);

    void OnPaint(wxPaintEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSetFocus(wxFocusEvent& event);

    // The operator's dialogs and sequences.
    void EnterTime();
    void RenameTeam(char side);
    void EnterScore(char side);
    void Reset();
    void OnStartupTimer(wxTimerEvent& event);
    void OnFadeTick(wxTimerEvent& event);
    void OnClockTick(wxTimerEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnShow(wxShowEvent& event);

    // Repaints asked for by the web server's threads and not yet handed to
    // the toolkit. While webRepaintPosted is true a flush is on its way to
    // the GUI thread (posted, or waiting for webRepaintTimer), and the
    // threads only add their rectangles.
    void FlushWebRepaints();
    void OnWebRepaintTimer(wxTimerEvent& event);
    std::mutex webRepaintLock;
    std::vector<Rect> webRepaints;
    bool webRepaintPosted = false;
    wxTimer webRepaintTimer;
    std::chrono::steady_clock::time_point lastWebFlush{};

    // With recovery=on: keeps the game in the game file. The board shows
    // how the file stands as of the last look (fileHealthTimer).
    std::unique_ptr<GameRecovery> recovery;
    void OnFileHealthTimer(wxTimerEvent& event);
    wxTimer fileHealthTimer;
    FileHealth shownFileHealth = FileHealth::Kept;
    // The last paint's wait for the game file ran out (OnPaint).
    bool paintWaitRanOut = false;

    InputSurface* surface = nullptr;
    // Kept between paints: allocating a full-screen bitmap for every paint
    // costs more than drawing the scene.
    wxBitmap paintBuffer;
    SceneCache sceneCache;
    LeftControlKey leftControl;

    wxDECLARE_EVENT_TABLE();
};
