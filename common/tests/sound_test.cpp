#include "common/sound.h"
#include "common/tests/tone_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t RATE = TONE_RATE;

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

// The left channel of what SDL's disk driver has written (16-bit stereo).
std::vector<double> LeftChannel(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> samples;
    for (std::size_t i = 0; i + 3 < data.size(); i += 4)
        samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(data[i]) |
                                                    (static_cast<unsigned char>(data[i + 1]) << 8)));
    return samples;
}

// How strongly a frequency sounds in samples [begin, end): the magnitude
// of the signal's Fourier sum at that frequency. A tone of amplitude a
// that plays n samples inside the range gives about a * n / 2.
double Strength(const std::vector<double>& samples, std::size_t begin, std::size_t end, double frequency)
{
    double re = 0, im = 0;
    for (std::size_t i = begin; i < end && i < samples.size(); ++i) {
        const double angle = 2 * M_PI * frequency * static_cast<double>(i) / RATE;
        re += samples[i] * std::cos(angle);
        im += samples[i] * std::sin(angle);
    }
    return std::hypot(re, im);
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

    // A missing file, a file that is no sound, a folder and a FIFO that no
    // one writes to: nothing plays, nothing breaks, the call returns at
    // once, and the sounds after them play (the FIFO once held the player
    // for good, and the program's end with it).
    std::ofstream(folder / "garbage.wav") << "this is not a sound";
    const fs::path fifo = folder / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto before = std::chrono::steady_clock::now();
    PlaySoundAsync((folder / "missing.wav").string());
    PlaySoundAsync((folder / "garbage.wav").string());
    PlaySoundAsync(folder.string());
    PlaySoundAsync(fifo.string());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    ASSERT_TRUE(WaitFor([&] { return ReadOutput(output).bytes > RATE * 4 / 2; }, std::chrono::seconds(10)))
        << "the audio device was never opened";
    EXPECT_FALSE(ReadOutput(output).audible);

    // Twenty sounds at once all play, each to its end: twenty tones of
    // different pitch, each of which must sound for its whole length
    // within the time that one of them lasts.
    constexpr int SOUNDS = 20;
    constexpr double SECONDS = 0.5, AMPLITUDE = 1500; // twenty together stay clear of clipping
    auto pitch = [](int k) { return 400.0 + 150.0 * k; };
    for (int k = 0; k < SOUNDS; ++k)
        WriteTone(folder / ("tone" + std::to_string(k) + ".wav"), SECONDS, pitch(k), AMPLITUDE);
    const std::size_t start = ReadOutput(output).bytes / 4;
    for (int k = 0; k < SOUNDS; ++k)
        PlaySoundAsync((folder / ("tone" + std::to_string(k) + ".wav")).string());
    const bool heard = WaitFor([&] { return ReadOutput(output).audible; }, std::chrono::seconds(10));
    EXPECT_TRUE(heard) << "nothing played after the FIFO";
    if (heard) {
        // From the first sound, the time one sound lasts and some slack for
        // the twenty to start.
        std::size_t first = start;
        const std::size_t span = static_cast<std::size_t>((SECONDS + 0.3) * RATE);
        std::vector<double> samples;
        ASSERT_TRUE(WaitFor(
            [&] {
                samples = LeftChannel(output);
                while (first < samples.size() && std::abs(samples[first]) <= 200)
                    ++first;
                return first < samples.size() && samples.size() >= first + span;
            },
            std::chrono::seconds(10)));
        const double whole = AMPLITUDE * SECONDS * RATE / 2;
        for (int k = 0; k < SOUNDS; ++k)
            EXPECT_GT(Strength(samples, first, first + span, pitch(k)), 0.8 * whole)
                << "the tone of " << pitch(k) << " Hz did not play to its end alongside the others";
    }

    // A writer that comes and goes frees a player that opened the FIFO the
    // ordinary way, so that the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    fs::remove_all(folder);
}

} // namespace
