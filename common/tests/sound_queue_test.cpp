// The thread that sounds are played on: requests handed in by any thread
// are played in order on the queue's own thread, without the caller
// waiting; a backlog is bounded; what still plays is looked after until it
// ends; stopping drops what waits and never hangs.
#include "common/sound_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the handlers saw, and a gate that holds the first play until opened.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0; // plays begun, the one held at the gate included
    std::vector<std::string> played;
    std::vector<std::thread::id> threads;
    bool gateOpen = true;
    int tidies = 0;
    int stillPlaying = 0; // tidy reports this many more calls with something playing
    int finishes = 0;

    SoundQueue::Handlers Handlers()
    {
        return {[this](const std::string& path) {
                    std::unique_lock<std::mutex> guard(lock);
                    ++entered;
                    changed.notify_all();
                    changed.wait(guard, [this] { return gateOpen; });
                    played.push_back(path);
                    threads.push_back(std::this_thread::get_id());
                    changed.notify_all();
                },
                [this] {
                    std::lock_guard<std::mutex> guard(lock);
                    ++tidies;
                    changed.notify_all();
                    return stillPlaying-- > 0;
                },
                [this] {
                    std::lock_guard<std::mutex> guard(lock);
                    ++finishes;
                }};
    }

    template <typename Condition> bool WaitFor(Condition condition)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, 10s, condition);
    }
};

TEST(SoundQueueTest, PlaysInOrderOnItsOwnThreadWithoutTheCallerWaiting)
{
    Recorder recorder;
    recorder.gateOpen = false;
    {
        SoundQueue queue(recorder.Handlers(), 10ms);
        // The first play is held at the gate: the calls still return.
        for (const char* path : {"a.wav", "b.wav", "c.wav"})
            queue.Play(path);
        {
            std::lock_guard<std::mutex> guard(recorder.lock);
            recorder.gateOpen = true;
        }
        recorder.changed.notify_all();
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.played.size() == 3; }));
    }
    EXPECT_EQ(recorder.played, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    for (const std::thread::id& id : recorder.threads) {
        EXPECT_EQ(id, recorder.threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_EQ(recorder.finishes, 1);
}

TEST(SoundQueueTest, ABacklogKeepsTheNewestRequests)
{
    Recorder recorder;
    recorder.gateOpen = false;
    const std::size_t requests = SoundQueue::MAX_WAITING + 20;
    std::vector<std::string> expected{"first.wav"};
    {
        SoundQueue queue(recorder.Handlers(), 10ms);
        queue.Play("first.wav");
        // The thread has taken the first request and waits at the gate:
        // everything after it waits in the queue.
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.entered == 1; }));
        for (std::size_t i = 0; i < requests; ++i) {
            queue.Play("sound" + std::to_string(i) + ".wav");
            if (i >= requests - SoundQueue::MAX_WAITING)
                expected.push_back("sound" + std::to_string(i) + ".wav");
        }
        {
            std::lock_guard<std::mutex> guard(recorder.lock);
            recorder.gateOpen = true;
        }
        recorder.changed.notify_all();
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.played.size() == expected.size(); }));
    }
    EXPECT_EQ(recorder.played, expected);
}

TEST(SoundQueueTest, LooksAfterWhatStillPlaysUntilItEnds)
{
    Recorder recorder;
    recorder.stillPlaying = 3; // three looks find something playing, the fourth nothing
    SoundQueue queue(recorder.Handlers(), 10ms);
    queue.Play("long.wav");
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.tidies >= 4; }));
    // Nothing plays any more: no further looks without a new request.
    std::this_thread::sleep_for(100ms);
    std::lock_guard<std::mutex> guard(recorder.lock);
    EXPECT_EQ(recorder.tidies, 4);
}

TEST(SoundQueueTest, StoppingWaitsForThePlayUnderWayOnlyAndEndsOnce)
{
    Recorder recorder;
    recorder.gateOpen = false;
    auto queue = std::make_unique<SoundQueue>(recorder.Handlers(), 10ms);
    queue->Play("playing.wav");
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.entered == 1; }));
    for (int i = 0; i < 10; ++i)
        queue->Play("waiting" + std::to_string(i) + ".wav");
    std::thread stopper([&] { queue.reset(); });
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        recorder.gateOpen = true;
    }
    recorder.changed.notify_all();
    stopper.join();
    // Whatever the stop caught still waiting was dropped; what was played
    // came in order, the first request first.
    ASSERT_FALSE(recorder.played.empty());
    EXPECT_EQ(recorder.played.front(), "playing.wav");
    for (std::size_t i = 1; i < recorder.played.size(); ++i)
        EXPECT_EQ(recorder.played[i], "waiting" + std::to_string(i - 1) + ".wav");
    EXPECT_EQ(recorder.finishes, 1);
}

TEST(SoundQueueTest, AQueueNeverAskedStopsAtOnce)
{
    Recorder recorder;
    { SoundQueue queue(recorder.Handlers(), 10ms); }
    EXPECT_TRUE(recorder.played.empty());
    EXPECT_EQ(recorder.finishes, 0);
}

} // namespace
