// The Windows sound player under test without knowing whether the machine
// has an audio device (under Wine on a build machine it usually has none):
// whatever the files are, a call hands the work to the player's thread and
// returns at once, and the program's end is not held up by sounds that are
// still playing or still waiting for a device.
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
    WriteTone(folder / "tone.wav", 2.0);

    const auto before = std::chrono::steady_clock::now();
    PlaySoundAsync((folder / "missing.wav").u8string());
    PlaySoundAsync((folder / "garbage.wav").u8string());
    PlaySoundAsync(folder.u8string());
    // More than the player keeps at once, each two seconds long: the
    // oldest make way, and none of it waits on this thread.
    for (int i = 0; i < 100; ++i)
        PlaySoundAsync((folder / "tone.wav").u8string());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    // What the player has open stays; the rest goes. The test program then
    // ends with sounds playing or queued.
    std::error_code error;
    fs::remove_all(folder, error);
}

} // namespace
