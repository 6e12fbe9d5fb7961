#include "common/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A short 440 Hz tone as a 16-bit mono WAV file.
void WriteTone(const fs::path& path, double seconds)
{
    const std::uint32_t rate = 44100;
    const std::uint32_t samples = static_cast<std::uint32_t>(rate * seconds);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + samples * 2);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(10000 * std::sin(i * 2 * M_PI * 440 / rate))));
}

struct Output {
    std::size_t bytes = 0;
    bool audible = false;
};

// What SDL's disk driver has written so far.
Output ReadOutput(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Output out{data.size(), false};
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        if (std::abs(static_cast<int>(static_cast<std::int16_t>(
                static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8)))) > 200) {
            out.audible = true;
            break;
        }
    return out;
}

template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(SoundTest, PlaysFilesAndStaysSilentForBadOnes)
{
    const fs::path folder = fs::temp_directory_path() / ("tallion-sound-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path output = folder / "out.raw";
    // SDL writes what it plays to a file instead of a sound card.
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

    // A missing file and a file that is no sound: nothing plays, nothing
    // breaks, and the call returns at once.
    std::ofstream(folder / "garbage.wav") << "this is not a sound";
    const auto before = std::chrono::steady_clock::now();
    PlaySoundAsync((folder / "missing.wav").string());
    PlaySoundAsync((folder / "garbage.wav").string());
    PlaySoundAsync(folder.string());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    ASSERT_TRUE(WaitFor([&] { return ReadOutput(output).bytes > 44100 * 4 / 2; }, std::chrono::seconds(10)))
        << "the audio device was never opened";
    EXPECT_FALSE(ReadOutput(output).audible);

    // Several sounds at once all play.
    WriteTone(folder / "tone.wav", 0.3);
    for (int i = 0; i < 20; ++i)
        PlaySoundAsync((folder / "tone.wav").string());
    EXPECT_TRUE(WaitFor([&] { return ReadOutput(output).audible; }, std::chrono::seconds(10)));

    fs::remove_all(folder);
}

} // namespace
