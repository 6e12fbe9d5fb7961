/*
 * Play fills a bounded queue under the mutex and Run, on the worker thread, empties it, releasing
 * the lock around each handler call so that a slow one does not hold up callers.
 */
#include "common/sound_queue.h"

#include <utility>

SoundQueue::SoundQueue(Handlers handlers_, std::chrono::milliseconds pollInterval_)
    : handlers(std::move(handlers_)), pollInterval(pollInterval_)
{
}

SoundQueue::~SoundQueue()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so that the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping = true;
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();
}

void SoundQueue::Play(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping)
            return;
        if (waiting.size() >= MAX_WAITING)
            waiting.pop_front();
        waiting.push_back(path);
        // Tested under the mutex, so two first callers cannot both start a thread.
        if (!worker.joinable())
            worker = std::thread(&SoundQueue::Run, this);
    }
    wake.notify_one();
}

void SoundQueue::Run()
{
    std::unique_lock<std::mutex> lock(mutex);
    bool playing = false;
    for (;;) {
        const auto asked = [this] { return stopping || !waiting.empty(); };
        if (playing)
            wake.wait_for(lock, pollInterval, asked);
        else
            wake.wait(lock, asked);
        // One request at a time: a stop drops whatever still waits.
        while (!stopping && !waiting.empty()) {
            // Taken out before unlocking, since Play may change the deque while the handler runs.
            const std::string path = std::move(waiting.front());
            waiting.pop_front();
            lock.unlock();
            handlers.play(path);
            lock.lock();
        }
        if (stopping)
            break;
        lock.unlock();
        // Without a tidy handler this stays false, and the next wait has no time limit.
        playing = handlers.tidy && handlers.tidy();
        lock.lock();
    }
    lock.unlock();
    if (handlers.finish)
        handlers.finish();
}
