// Sound through the Windows waveform API, one output device handle per
// sound: the system mixes them, so a siren, a sound-board tile and key
// clicks play alongside each other. PlaySound (what wxSound wraps) plays
// one sound at a time for the whole process, and a new sound would cut the
// one playing. WAV files are read by our own reader (common/wav_file.h).
//
// Everything happens on the sound queue's thread, so that reading a file
// and opening the device never hold up the GUI thread. Nothing here can open
// a dialog: a failure of any call means silence.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "common/sound.h"
#include "common/sound_queue.h"
#include "common/wav_file.h"

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <optional>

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
    void Play(const std::string& path) { queue.Play(path); }

private:
    // Gives back the devices of the sounds that have ended; while any still
    // plays, the queue looks in now and then.
    bool Tidy()
    {
        playing.remove_if([](const std::unique_ptr<Playing>& p) { return p->Done(); });
        return !playing.empty();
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

    // Touched by the worker thread only.
    std::list<std::unique_ptr<Playing>> playing;
    std::optional<std::chrono::steady_clock::time_point> noDeviceSince;

    // Last: its thread stops, and the sounds still playing with it, before
    // the members above go.
    SoundQueue queue{{[this](const std::string& path) { PlayNow(path); }, [this] { return Tidy(); },
                      [this] { playing.clear(); }},
                     std::chrono::milliseconds(50)};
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
