// Keeps the game file up to date from any number of threads at once.
//
// Every change hands the whole game to Submit and gets a ticket. Whoever
// then waits for a ticket and finds no write under way writes the newest
// game itself, and everyone whose ticket that write covers is released
// together (group commit): however many web threads change the score at
// the same time, the file is written as often as the disk allows, one
// write at a time, and nobody waits much longer than one write. A change
// whose maker does not wait (the operator's, on the GUI thread) is written
// by the writer's own thread at once. A write replaces the file atomically
// and is not flushed; the writer's thread flushes it to the disk (fsync) at
// most once a second while changes come in and at most a second after a
// write, so that a power cut loses at most the last second, and once more
// when the writer stops. Only the writer's thread flushes, alongside the
// writes: nobody waits for a flush. A write that failed releases its
// waiters all the same, and the writer's thread tries the newest game
// again once a second until a write succeeds.
//
// Window-free: the file and the clock are given to it, so that tests can
// watch the writes and decide when a flush is due.
#pragma once

#include "scoreboard/game_file.h"
#include "scoreboard/replace_file.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Where the game's bytes go. Replace is called by one thread at a time;
// Sync by the writer's thread alone, also while a Replace is under way.
class GameFileTarget {
public:
    virtual ~GameFileTarget() = default;
    // Replaces the whole contents atomically, without flushing. Returns
    // why it failed, empty on success.
    virtual std::string Replace(std::string_view bytes) = 0;
    // Flushes the contents written so far to the disk. Returns why it
    // failed, empty on success.
    virtual std::string Sync() = 0;
};

// The game file on the disk (replace_file.h).
class DiskGameFile final : public GameFileTarget {
public:
    explicit DiskGameFile(std::string path) : file(std::move(path)) {}
    std::string Replace(std::string_view bytes) override { return file.Replace(bytes); }
    std::string Sync() override { return file.Sync(); }

private:
    ReplacedFile file;
};

// Milliseconds of a monotonic clock: only differences count. The writer's
// thread also sleeps on it until a flush or a retry falls due, so that a
// clock a test sets wakes the writer when it moves, as time does.
class WriterClock {
public:
    virtual ~WriterClock() = default;
    virtual std::int64_t NowMs() const = 0;
    // Waits on wake, guard held on entry and on return, until wake is
    // notified or the clock reads dueMs or later; may also return early.
    virtual void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& guard,
                           std::int64_t dueMs) const = 0;
};

// std::chrono::steady_clock.
class SteadyWriterClock final : public WriterClock {
public:
    std::int64_t NowMs() const override;
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& guard,
                   std::int64_t dueMs) const override;
};

class GameWriter {
public:
    // The flush follows a write by at most this much, and comes at most
    // this often.
    static constexpr std::int64_t SYNC_INTERVAL_MS = 1000;

    // Told, once, when writing or flushing starts failing, and when it
    // works again; by default a line on standard error.
    using Reporter = std::function<void(const std::string& line)>;

    // Starts the writing thread. target and clock must outlive the writer.
    GameWriter(GameFileTarget& target, const WriterClock& clock, Reporter report = nullptr);
    // Stop().
    ~GameWriter();
    GameWriter(const GameWriter&) = delete;
    GameWriter& operator=(const GameWriter&) = delete;

    // Hands over the game as it is now. The ticket is larger than any
    // handed out before. Callers take the game and submit it in one step
    // as other callers see it (under the scoreboard lock), so that a later
    // ticket never carries an older game. callerWaits: the caller will wait
    // for the ticket and so write it; else the writer's thread writes it.
    std::uint64_t Submit(const SavedGame& game, bool callerWaits = false);

    // WaitWritten for the ticket of the last Submit: returns once the file
    // holds every game handed over before the call.
    void WaitAllWritten();

    // Returns once the game of the ticket, or a later one, has been
    // written, or the write was tried and failed, or the writer has
    // stopped; writes it itself when no write is under way. Never flushes.
    void WaitWritten(std::uint64_t ticket);

    // How many callers are inside WaitWritten at this moment: lets a test
    // know that its threads have come to their wait.
    int CallersWaiting() const;

    // Writes the newest game if it is not written yet, flushes the file to
    // the disk and ends the thread. Nothing handed over later is written.
    void Stop();

private:
    void Run();
    // With the lock held and no write or flush under way: writes the
    // newest game, the lock released meanwhile.
    void WriteNewest(std::unique_lock<std::mutex>& guard);
    void Report(bool& failing, const std::string& error, const char* what);

    GameFileTarget& target;
    const WriterClock& clock;
    Reporter report;

    mutable std::mutex lock;
    std::condition_variable wake;    // the writer's thread waits for work
    std::condition_variable written; // waiters wait for a write, or to write
    SavedGame newest;
    std::uint64_t submittedTicket = 0;
    std::uint64_t writtenTicket = 0;
    int callersWaiting = 0;
    // A write is under way.
    bool busy = false;
    // The writer's thread waits for that write.
    bool threadWaiting = false;
    bool unsynced = false;
    // Far in the past: the first write is flushed at once.
    std::int64_t lastSync = INT64_MIN / 2;
    bool stopping = false;
    bool finished = false;
    bool writeFailing = false;
    bool syncFailing = false;
    // The last write failed: the newest game is written again a flush
    // interval later, and once more when the writer stops, with no new
    // change needed (half-time brings none for many minutes).
    bool rewriteDue = false;
    std::int64_t failedAt = 0;
    bool rewroteAtStop = false;

    std::thread thread;
};
