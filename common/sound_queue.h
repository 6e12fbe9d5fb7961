// The thread that every sound is played on, whatever plays it (SDL2_mixer
// on Linux, the waveform API on Windows). Any thread hands in a request and
// returns at once; the requests are played one after the other on a thread
// of the queue's own, started at the first one, so that reading a file and
// opening the audio device never hold up the GUI thread. Plain C++.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class SoundQueue {
public:
    // What the platform does, each called on the queue's thread only.
    struct Handlers {
        // Plays one file and returns without waiting for the end.
        std::function<void(const std::string& path)> play;
        // Optional: gives back what has finished playing, and tells whether
        // anything still plays. While something does, it is called again
        // every pollInterval even when nothing new is asked for.
        std::function<bool()> tidy;
        // Optional: called once when the queue stops, last on its thread.
        std::function<void()> finish;
    };

    // A burst of key presses while audio cannot keep up drops the oldest
    // requests rather than growing without bound.
    static constexpr std::size_t MAX_WAITING = 64;

    SoundQueue(Handlers handlers, std::chrono::milliseconds pollInterval);
    // Stops the thread: requests not yet played are dropped. Declare the
    // queue after everything its handlers use, so that it goes first.
    ~SoundQueue();
    SoundQueue(const SoundQueue&) = delete;
    SoundQueue& operator=(const SoundQueue&) = delete;

    void Play(const std::string& path);

private:
    void Run();

    const Handlers handlers;
    const std::chrono::milliseconds pollInterval;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> waiting;
    bool stopping = false;
    std::thread worker;
};
