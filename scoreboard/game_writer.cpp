#include "scoreboard/game_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

std::int64_t SteadyWriterClock::NowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyWriterClock::WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& guard,
                                  std::int64_t dueMs) const
{
    // At least 10 ms, so that a wait that falls due within the same
    // millisecond does not turn the writer's loop into a spin.
    wake.wait_for(guard, std::chrono::milliseconds(std::max<std::int64_t>(10, dueMs - NowMs())));
}

GameWriter::GameWriter(GameFileTarget& target_, const WriterClock& clock_, Reporter report_)
    : target(target_), clock(clock_), report(std::move(report_))
{
    if (!report)
        report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    thread = std::thread(&GameWriter::Run, this);
}

GameWriter::~GameWriter()
{
    Stop();
}

std::uint64_t GameWriter::Submit(const SavedGame& game, bool callerWaits)
{
    std::lock_guard<std::mutex> guard(lock);
    newest = game;
    const std::uint64_t ticket = ++submittedTicket;
    if (!callerWaits)
        wake.notify_one();
    return ticket;
}

void GameWriter::WaitAllWritten()
{
    // Every ticket handed out is at most the last one.
    WaitWritten(UINT64_MAX);
}

void GameWriter::WaitWritten(std::uint64_t ticket)
{
    std::unique_lock<std::mutex> guard(lock);
    ++callersWaiting;
    // A ticket beyond any handed out (one of another writer) waits for
    // nothing more than what is handed out now.
    ticket = std::min(ticket, submittedTicket);
    while (writtenTicket < ticket && !finished) {
        if (busy) {
            written.wait(guard);
            continue;
        }
        // Other threads may be about to hand over their changes: give them
        // the processor first, and write theirs with this one. With no
        // other thread ready to run this returns at once; under a flood of
        // commands one write then serves several of them instead of one
        // each (measured: about a tenth more commands a second).
        guard.unlock();
        std::this_thread::yield();
        guard.lock();
        if (!busy && writtenTicket < ticket)
            WriteNewest(guard);
    }
    --callersWaiting;
}

int GameWriter::CallersWaiting() const
{
    std::lock_guard<std::mutex> guard(lock);
    return callersWaiting;
}

void GameWriter::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        wake.notify_one();
    }
    if (thread.joinable())
        thread.join();
}

void GameWriter::Report(bool& failing, const std::string& error, const char* what)
{
    if (!error.empty() && !failing)
        report(std::string("tallion: the game file could not be ") + what + " (" + error +
               "): the game is not kept until this works again");
    else if (error.empty() && failing)
        report(std::string("tallion: the game file is ") + what + " again");
    failing = !error.empty();
}

void GameWriter::WriteNewest(std::unique_lock<std::mutex>& guard)
{
    busy = true;
    const std::uint64_t ticket = submittedTicket;
    const SavedGame game = newest;
    guard.unlock();
    const std::string error = target.Replace(GameText(game));
    guard.lock();
    busy = false;
    // Also after a failure: the scoreboard goes on, whether or not the
    // disk does.
    writtenTicket = ticket;
    const bool firstUnsynced = !unsynced && error.empty();
    unsynced = unsynced || error.empty();
    const bool firstFailure = !rewriteDue && !error.empty();
    rewriteDue = !error.empty();
    if (rewriteDue)
        failedAt = clock.NowMs();
    Report(writeFailing, error, "written");
    written.notify_all();
    // The writer's thread waits for the file, or starts counting toward
    // the flush of this write or toward writing it again.
    if (threadWaiting || firstUnsynced || firstFailure)
        wake.notify_one();
}

void GameWriter::Run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        const std::int64_t now = clock.NowMs();
        const bool pending = writtenTicket < submittedTicket;
        const bool rewrite = rewriteDue && (stopping ? !rewroteAtStop : now - failedAt >= SYNC_INTERVAL_MS);
        // A flush goes alongside writes: a stream of them cannot put it
        // off, and nobody waits for it. When stopping, the last write goes
        // before the last flush.
        if (unsynced && (stopping ? !pending && !busy && !rewrite : now - lastSync >= SYNC_INTERVAL_MS)) {
            unsynced = false;
            lastSync = now;
            guard.unlock();
            const std::string error = target.Sync();
            guard.lock();
            Report(syncFailing, error, "flushed to the disk");
        } else if ((pending || rewrite) && !busy) {
            rewroteAtStop = rewroteAtStop || (stopping && !pending);
            WriteNewest(guard);
        } else if (stopping && !pending && !busy) {
            finished = true;
            written.notify_all();
            return;
        } else {
            // Told when someone else's write is done, and woken by the
            // clock for the flush or the retry when it falls due.
            threadWaiting = busy;
            if ((unsynced || rewriteDue) && !stopping) {
                const std::int64_t due = std::min(unsynced ? lastSync : INT64_MAX / 2,
                                                  rewriteDue ? failedAt : INT64_MAX / 2) +
                                         SYNC_INTERVAL_MS;
                clock.WaitUntil(wake, guard, due);
            } else {
                wake.wait(guard);
            }
            threadWaiting = false;
        }
    }
}
