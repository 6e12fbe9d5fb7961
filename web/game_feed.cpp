#include "web/game_feed.h"

#include "web/page_clock.h"
#include "web/state_json.h"

#include <chrono>

namespace {

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::chrono::steady_clock::time_point AtMs(std::int64_t ms)
{
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

bool WriteAll(WebConnection& connection, const std::string& bytes)
{
    return connection.Write(bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
}

// How long a refused browser should wait before it asks for a stream again.
constexpr int REFUSED_RETRY_SECONDS = 10;

const std::string STREAM_HEADER = "HTTP/1.1 200 OK\r\n"
                                  "Content-Type: text/event-stream\r\n"
                                  "Cache-Control: no-store\r\n"
                                  "\r\n"
                                  // A stream that drops is asked for again after two seconds.
                                  "retry: 2000\n\n";

std::string RefusedResponse()
{
    const std::string body = "retry: " + std::to_string(REFUSED_RETRY_SECONDS * 1000) + "\n\n";
    return "HTTP/1.1 503 Service Unavailable\r\n"
           "Content-Type: text/event-stream\r\n"
           "Cache-Control: no-store\r\n"
           "Retry-After: " +
           std::to_string(REFUSED_RETRY_SECONDS) +
           "\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

GameFeed::GameFeed(Game& game_, bool showClock_, Options options_)
    : game(game_), showClock(showClock_), options(options_)
{
    game.changeObserver = this;
}

GameFeed::~GameFeed()
{
    game.changeObserver = nullptr;
    // A stream still open reads the feed: it ends first.
    Close();
    std::unique_lock<std::mutex> guard(lock);
    streamEnded.wait(guard, [this] { return openStreams == 0; });
}

void GameFeed::GameChanged(const Game&)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        ++version;
    }
    changed.notify_all();
}

std::uint64_t GameFeed::Version() const
{
    std::lock_guard<std::mutex> guard(lock);
    return version;
}

std::string GameFeed::JsonAndVersion(bool canScore, std::uint64_t& seen) const
{
    ScoreSnapshot now;
    {
        // Changes made under the game lock count their version under it
        // too: read together, the version is that of the game or newer.
        std::lock_guard<std::recursive_mutex> gameGuard(game.GameLock());
        now = game.TakeSnapshot();
        seen = Version();
    }
    const PageClock clock = ReadPageClock(now.clockRunning, now.remainingTime, now.clockDeadline, game.NowMillis());
    return GameStateJson(now, clock, StateExtras{showClock, canScore, seen});
}

std::string GameFeed::StateJson(bool canScore) const
{
    std::uint64_t seen = 0;
    return JsonAndVersion(canScore, seen);
}

int GameFeed::OpenStreams() const
{
    std::lock_guard<std::mutex> guard(lock);
    return openStreams;
}

bool GameFeed::Open()
{
    std::lock_guard<std::mutex> guard(lock);
    if (closed || openStreams >= options.maxStreams)
        return false;
    ++openStreams;
    return true;
}

void GameFeed::Closed()
{
    // Told under the lock: the destructor that waits for the last stream
    // may otherwise end, and take the condition with it, mid-notify.
    std::lock_guard<std::mutex> guard(lock);
    --openStreams;
    streamEnded.notify_all();
}

void GameFeed::Close()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        closed = true;
    }
    changed.notify_all();
    closing.notify_all();
}

GameFeed::Wait GameFeed::WaitForChange(std::uint64_t seen, std::int64_t deadlineMs)
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_until(guard, AtMs(deadlineMs), [&] { return closed || version != seen; });
    return closed ? Wait::Closed : version != seen ? Wait::Changed : Wait::Quiet;
}

bool GameFeed::WaitUntil(std::int64_t deadlineMs)
{
    // Not woken by changes: a stream that gathers a flood sleeps through it.
    std::unique_lock<std::mutex> guard(lock);
    return !closing.wait_until(guard, AtMs(deadlineMs), [&] { return closed; });
}

void GameFeed::Stream(WebConnection& connection, bool canScore)
{
    if (!Open()) {
        WriteAll(connection, RefusedResponse());
        return;
    }
    std::uint64_t sent = 0;
    bool open = WriteAll(connection, STREAM_HEADER) &&
                WriteAll(connection, "data: " + JsonAndVersion(canScore, sent) + "\n\n");
    std::int64_t lastSend = SteadyMs();
    std::int64_t lastWrite = lastSend;
    while (open) {
        const Wait wait = WaitForChange(sent, lastWrite + options.keepAliveMs);
        if (wait == Wait::Closed)
            break;
        if (wait == Wait::Quiet) {
            open = WriteAll(connection, ": keep-alive\n\n");
            lastWrite = SteadyMs();
            continue;
        }
        // Changes that come within the interval go out together, as the
        // newest game, once it has passed.
        if (SteadyMs() < lastSend + options.minIntervalMs && !WaitUntil(lastSend + options.minIntervalMs))
            break;
        open = WriteAll(connection, "data: " + JsonAndVersion(canScore, sent) + "\n\n");
        lastSend = lastWrite = SteadyMs();
    }
    Closed();
}
