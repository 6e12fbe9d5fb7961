// The Windows sound player under test without knowing whether the machine
// has an audio device (under Wine on a build machine it usually has none):
// whatever the files are, a call hands the work to the player's thread and
// returns without waiting for a sound, and the program's end is not held up
// by sounds that are still playing or still waiting for a device.
#include "common/sound.h"
#include "common/tests/tone_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(WindowsSound, EveryCallReturnsAtOnceWhateverTheFile)
{
    const fs::path folder = fs::temp_directory_path() / ("tallion-sound-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "garbage.wav") << "this is not a sound";
    constexpr double TONE_SECONDS = 10;
    WriteTone(folder / "tone.wav", TONE_SECONDS);

    const auto before = std::chrono::steady_clock::now();
    PlaySoundAsync((folder / "missing.wav").u8string());
    PlaySoundAsync((folder / "garbage.wav").u8string());
    PlaySoundAsync(folder.u8string());
    // More than the player keeps at once: the oldest make way, and none of
    // it waits on this thread. A call that waited for its sound would take
    // the tone's length; all of them together take far less than half of
    // it on any machine, however loaded.
    for (int i = 0; i < 100; ++i)
        PlaySoundAsync((folder / "tone.wav").u8string());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::duration<double>(TONE_SECONDS / 2));
    // What the player has open stays; the rest goes. The test program then
    // ends with sounds playing or queued.
    std::error_code error;
    fs::remove_all(folder, error);
}

} // namespace
