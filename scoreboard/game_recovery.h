// Crash recovery (recovery=on in tallion.ini): the scoreboard's game is kept
// in the game file (game_file.h) as it changes, and restored from it at the
// next start.
//
// GameRecovery listens to the scoreboard's operations and hands each new
// game to a GameWriter (game_writer.h), taken whole under the scoreboard
// lock, under which every part of the game is changed.
//
// When is a change in the file before anyone learns of it? Every web
// response waits, after its page is built and before it goes out, until the
// file holds every change reported so far (AwaitWritten), so neither the
// command's sender nor anyone watching the page sees a score the file does
// not hold; a killed program loses no answered command. The operator's
// changes are handed over at once, and the window waits the same way
// before it paints, so the screen does not show a change before the file
// holds it. The wait is one write in the usual case (no flush: see
// game_writer.h). No toolkit call: window-free.
#pragma once

#include "scoreboard/game_file.h"
#include "scoreboard/game_writer.h"
#include "scoreboard/scoreboard_state.h"

#include <memory>
#include <thread>

// The game of a scoreboard as it is now. On any thread: takes the
// scoreboard lock.
SavedGame CurrentGame(const ScoreboardState& state);

// Puts a saved game on the scoreboard, the clock stopped at the time it
// showed: a restored game never moves on its own. Before the web server
// starts.
void RestoreGame(ScoreboardState& state, const SavedGame& game);

class GameRecovery final : public GameListener {
public:
    // Becomes state's game listener and starts the writer, keeping the game
    // as it is now. On the GUI thread, before the web server starts.
    GameRecovery(ScoreboardState& state, std::unique_ptr<GameFileTarget> target, std::unique_ptr<WriterClock> clock,
                 GameWriter::Reporter report = nullptr);
    // Stops listening, writes the last change that is not written yet,
    // flushes the file to the disk and ends the writer. After the web
    // server stopped.
    ~GameRecovery() override;
    GameRecovery(const GameRecovery&) = delete;
    GameRecovery& operator=(const GameRecovery&) = delete;

    // What the program does with recovery=on: locks the game file for the
    // program's life (LockPath), restores the game from the file at path or,
    // when that is missing or unusable (and then set aside), from its
    // newest valid copy (replace_file.h), says what it did in a line to
    // report (standard error by default), then keeps the game in that
    // file. When another program holds the lock, touches none of the files,
    // says so and returns null: this program runs without recovery.
    static std::unique_ptr<GameRecovery> Start(ScoreboardState& state, const std::string& path,
                                               GameWriter::Reporter report = nullptr);

    // The lock file of the game file at path: "PATH.lock". Never renamed
    // over, unlike the game file, so the lock stays with it.
    static std::string LockPath(const std::string& path);

    void GameChanged(const ScoreboardState& changed) override;
    void AwaitWritten() override;

private:
    // Held from Start on, and let go after the writer's last flush.
    std::unique_ptr<HeldLock> lock;
    ScoreboardState& state;
    const std::unique_ptr<GameFileTarget> target;
    const std::unique_ptr<WriterClock> clock;
    // The thread that made the GameRecovery: its changes do not wait.
    const std::thread::id guiThread;
    GameWriter writer;
};
