// Sound through SDL2_mixer. Debian builds wxWidgets without SDL, which
// leaves wxSound with OSS only: it cannot play there and fails with an
// assertion dialog.
//
// All SDL work happens on the sound queue's thread, so that opening the
// audio device and decoding a file never hold up the GUI thread.
#include "common/sound.h"

#include "common/regular_file.h"
#include "common/sound_queue.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <vector>

namespace {

class SoundPlayer {
public:
    void Play(const std::string& path) { queue.Play(path); }

private:
    bool Open()
    {
        if (open)
            return true;
        // A device that failed may appear later (speakers plugged in), but
        // trying again on every key press would stall the queue.
        const auto now = std::chrono::steady_clock::now();
        if (triedOnce && now - lastAttempt < std::chrono::seconds(5))
            return false;
        triedOnce = true;
        lastAttempt = now;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        Mix_AllocateChannels(16);
        chunks.assign(16, nullptr);
        open = true;
        return true;
    }

    void Close()
    {
        if (!open)
            return;
        Mix_HaltChannel(-1);
        for (Mix_Chunk* chunk : chunks)
            if (chunk)
                Mix_FreeChunk(chunk);
        chunks.clear();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open = false;
    }

    // Frees the sounds of channels that have finished playing.
    void Reclaim()
    {
        for (std::size_t channel = 0; channel < chunks.size(); ++channel)
            if (chunks[channel] && !Mix_Playing(static_cast<int>(channel))) {
                Mix_FreeChunk(chunks[channel]);
                chunks[channel] = nullptr;
            }
    }

    void PlayNow(const std::string& path)
    {
        if (!Open())
            return;
        Reclaim();
        // SDL's own loader opens the name as it finds it: a FIFO there
        // held this thread, and the program's end waits for it. The file
        // is read by a reader that never waits and decoded from memory.
        std::string bytes;
        if (ReadRegularFile(path, bytes) != FileReadResult::Read)
            return;
        SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        if (!source)
            return;
        Mix_Chunk* chunk = Mix_LoadWAV_RW(source, 1);
        if (!chunk)
            return;
        int channel = Mix_PlayChannel(-1, chunk, 0);
        if (channel < 0 && chunks.size() < 64) {
            // Every channel busy: add some so that the new sound plays
            // alongside the others.
            const int more = static_cast<int>(chunks.size()) * 2;
            Mix_AllocateChannels(more);
            chunks.resize(static_cast<std::size_t>(more), nullptr);
            channel = Mix_PlayChannel(-1, chunk, 0);
        }
        if (channel < 0 || static_cast<std::size_t>(channel) >= chunks.size()) {
            Mix_FreeChunk(chunk);
            return;
        }
        chunks[static_cast<std::size_t>(channel)] = chunk;
    }

    // Touched by the worker thread only.
    bool open = false;
    bool triedOnce = false;
    std::chrono::steady_clock::time_point lastAttempt;
    std::vector<Mix_Chunk*> chunks; // the sound playing on each channel

    // Last: its thread stops before the members above go.
    SoundQueue queue{{[this](const std::string& path) { PlayNow(path); }, nullptr,
                      [this] {
                          Close();
                          // SDL keeps data of its own for every thread that
                          // calls it (the error text, for one), and frees it
                          // by itself only for threads that it started.
                          SDL_TLSCleanup();
                      }},
                     std::chrono::milliseconds(0)};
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
