#include "scoreboard/game_recovery.h"

#include <cstdio>
#include <mutex>

SavedGame CurrentGame(const ScoreboardState& state)
{
    SavedGame game;
    std::lock_guard<std::recursive_mutex> guard(state.ScoreLock());
    game.scoreA = state.scoreA;
    game.scoreB = state.scoreB;
    game.lastScorer = state.lastScorer;
    game.teamAColour = state.teamAColour;
    game.teamABackground = state.teamABackground;
    game.teamBColour = state.teamBColour;
    game.teamBBackground = state.teamBBackground;
    game.teamNameA = state.teamNameA;
    game.teamNameB = state.teamNameB;
    game.clockMs = state.remainingTime;
    game.clockRunning = state.clockRunning;
    return game;
}

void RestoreGame(ScoreboardState& state, const SavedGame& game)
{
    {
        std::lock_guard<std::recursive_mutex> guard(state.ScoreLock());
        state.scoreA = game.scoreA;
        state.scoreB = game.scoreB;
        state.lastScorer = game.lastScorer;
        state.teamAColour = game.teamAColour;
        state.teamABackground = game.teamABackground;
        state.teamBColour = game.teamBColour;
        state.teamBBackground = game.teamBBackground;
    }
    state.teamNameA = game.teamNameA;
    state.teamNameB = game.teamNameB;
    state.clockRunning = false;
    state.remainingTime = game.clockMs;
    state.shownRemainingTime = game.clockMs;
}

GameRecovery::GameRecovery(ScoreboardState& state_, std::unique_ptr<GameFileTarget> target_,
                           std::unique_ptr<WriterClock> clock_, GameWriter::Reporter report)
    : state(state_), target(std::move(target_)), clock(std::move(clock_)), guiThread(std::this_thread::get_id()),
      writer(*target, *clock, std::move(report))
{
    state.gameListener = this;
}

GameRecovery::~GameRecovery()
{
    state.gameListener = nullptr;
    writer.Stop();
}

std::string GameRecovery::LockPath(const std::string& path)
{
    return path + ".lock";
}

std::unique_ptr<GameRecovery> GameRecovery::Start(ScoreboardState& state, const std::string& path,
                                                  GameWriter::Reporter report)
{
    const auto say = [&report](const std::string& line) {
        if (report)
            report(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    };
    // Two programs writing one file would each overwrite the other's game.
    std::string why;
    bool heldElsewhere = false;
    std::unique_ptr<HeldLock> lock = HeldLock::Take(LockPath(path), why, heldElsewhere);
    if (!lock) {
        say(heldElsewhere ? "tallion: another Tallion keeps its game in " + path + " (" + why +
                                "): this one leaves the file alone and runs without recovery"
                          : "tallion: " + why + ": this Tallion leaves " + path + " alone and runs without recovery");
        return nullptr;
    }
    const GameFileLoad load =
        LoadGameFile(path, {ReplacedFile::TemporaryPath(path), ReplacedFile::BackupPath(path)});
    if (!load.restoredFrom.empty())
        RestoreGame(state, load.game);
    const std::string line = DescribeLoad(load, path);
    if (!line.empty())
        say(line);
    // The first write goes over the temporary file: the game it held is
    // made the backup first, so that it is never the only copy being
    // written over.
    if (load.restoredFrom == ReplacedFile::TemporaryPath(path)) {
        const std::string error = ReplacedFile::KeepBackup(path, GameText(load.game));
        if (!error.empty())
            say("tallion: the restored game has no backup: " + error);
    }
    auto recovery = std::make_unique<GameRecovery>(state, std::make_unique<DiskGameFile>(path),
                                                   std::make_unique<SteadyWriterClock>(), std::move(report));
    recovery->lock = std::move(lock);
    return recovery;
}

void GameRecovery::GameChanged(const ScoreboardState& changed)
{
    // Taking the game and handing it over are one step as other threads
    // see it: a later ticket never carries an older game.
    std::lock_guard<std::recursive_mutex> guard(changed.ScoreLock());
    // A web thread waits for its change before it answers (the request
    // handler): it writes the change itself. The operator's change is
    // written by the writer's thread at once.
    const bool webThreadReports = std::this_thread::get_id() != guiThread;
    writer.Submit(CurrentGame(changed), webThreadReports);
}

void GameRecovery::AwaitWritten()
{
    writer.WaitAllWritten();
}
