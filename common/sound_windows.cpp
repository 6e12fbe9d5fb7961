// Sound through the Windows waveform API, one output device handle per
// sound: the system mixes them, so a siren, a sound-board tile and key
// clicks play alongside each other. PlaySound (what wxSound wraps) plays
// one sound at a time for the whole process, and a new sound would cut the
// one playing. WAV files are read by our own reader (common/wav_file.h).
//
// Everything happens on one thread of our own, so that reading a file and
// opening the device never hold up the GUI thread. Nothing here can open
// a dialog: a failure of any call means silence.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "common/sound.h"
#include "common/wav_file.h"

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Sounds larger than this are not played (about 6 minutes of CD audio).
constexpr std::size_t MAX_FILE_BYTES = 64u << 20;
// The most sounds at once; a further one cuts the oldest.
constexpr std::size_t MAX_PLAYING = 32;

// One sound on its own device handle. The header points into samples, so
// a Playing never moves while the device has it.
struct Playing {
    HWAVEOUT device = nullptr;
    WAVEHDR header{};
    std::string samples;
    bool prepared = false;

    Playing() = default;
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;
    ~Playing()
    {
        if (!device)
            return;
        // Stops the sound at once and hands the buffer back.
        waveOutReset(device);
        if (prepared)
            waveOutUnprepareHeader(device, &header, sizeof header);
        waveOutClose(device);
    }
    bool Done() const { return (header.dwFlags & WHDR_DONE) != 0; }
};

class SoundPlayer {
public:
    ~SoundPlayer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (worker.joinable())
            worker.join();
    }

    void Play(const std::string& path)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
            // A burst of key presses while audio cannot keep up drops the
            // oldest requests rather than growing without bound.
            if (queue.size() >= 64)
                queue.pop_front();
            queue.push_back(path);
            if (!worker.joinable())
                worker = std::thread(&SoundPlayer::Run, this);
        }
        wake.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const auto ready = [this] { return stopping || !queue.empty(); };
            // While sounds play, look in now and then to give finished
            // ones back to the system.
            if (playing.empty())
                wake.wait(lock, ready);
            else
                wake.wait_for(lock, std::chrono::milliseconds(50), ready);
            if (stopping)
                break;
            std::deque<std::string> requests;
            requests.swap(queue);
            lock.unlock();
            Reclaim();
            for (const std::string& path : requests)
                PlayNow(path);
            lock.lock();
        }
        lock.unlock();
        playing.clear();
    }

    void Reclaim()
    {
        playing.remove_if([](const std::unique_ptr<Playing>& p) { return p->Done(); });
    }

    void PlayNow(const std::string& path)
    {
        // A machine without a device fails every open; trying again on every
        // key press would only cost time. A device that appears later
        // (speakers plugged in) is found within seconds.
        const auto now = std::chrono::steady_clock::now();
        if (noDeviceSince && now - *noDeviceSince < std::chrono::seconds(5))
            return;

        WavSound sound;
        if (!ReadWavFile(path, sound, MAX_FILE_BYTES))
            return;
        WAVEFORMATEXTENSIBLE format{};
        std::memcpy(&format, sound.waveFormat.data(),
                    sound.waveFormat.size() < sizeof format ? sound.waveFormat.size() : sizeof format);

        if (playing.size() >= MAX_PLAYING)
            playing.pop_front();
        auto item = std::make_unique<Playing>();
        const MMRESULT opened = waveOutOpen(&item->device, WAVE_MAPPER, &format.Format, 0, 0, CALLBACK_NULL);
        if (opened != MMSYSERR_NOERROR) {
            item->device = nullptr;
            if (opened == MMSYSERR_NODRIVER || opened == MMSYSERR_BADDEVICEID)
                noDeviceSince = now;
            return;
        }
        noDeviceSince.reset();
        item->samples = std::move(sound.samples);
        item->header.lpData = item->samples.data();
        item->header.dwBufferLength = static_cast<DWORD>(item->samples.size());
        if (waveOutPrepareHeader(item->device, &item->header, sizeof item->header) != MMSYSERR_NOERROR)
            return;
        item->prepared = true;
        if (waveOutWrite(item->device, &item->header, sizeof item->header) != MMSYSERR_NOERROR)
            return;
        playing.push_back(std::move(item));
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> queue;
    bool stopping = false;
    std::thread worker;

    // Touched by the worker thread only.
    std::list<std::unique_ptr<Playing>> playing;
    std::optional<std::chrono::steady_clock::time_point> noDeviceSince;
};

SoundPlayer& Player()
{
    static SoundPlayer player;
    return player;
}

} // namespace

void PlaySoundAsync(const std::string& path)
{
    Player().Play(path);
}
