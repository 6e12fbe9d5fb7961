#include "common/sound.h"
#include "common/tests/tone_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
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

// Looks at the output now and then until the predicate holds: SDL gives no
// word when it writes. The limit only keeps a broken player from hanging
// the test.
template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(60))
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
    // one writes to: nothing plays, nothing breaks, the calls return
    // without waiting for the FIFO, and the sounds after them play (an
    // open that waits for a writer would hold the player for good, and the
    // program's end with it).
    std::ofstream(folder / "garbage.wav") << "this is not a sound";
    const fs::path fifo = folder / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that comes and goes frees whoever opened the FIFO the
    // ordinary way.
    auto freeTheFifo = [&fifo] {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    };
    // The calls are made on a thread of their own, so that one that waits
    // on the FIFO fails the test instead of hanging it; nothing else could
    // hold them for long.
    std::mutex callLock;
    std::condition_variable callsReturned;
    bool returned = false;
    std::thread caller([&] {
        PlaySoundAsync((folder / "missing.wav").string());
        PlaySoundAsync((folder / "garbage.wav").string());
        PlaySoundAsync(folder.string());
        PlaySoundAsync(fifo.string());
        std::lock_guard<std::mutex> guard(callLock);
        returned = true;
        callsReturned.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(callLock);
        EXPECT_TRUE(callsReturned.wait_for(guard, std::chrono::seconds(60), [&] { return returned; }))
            << "a call waited for the FIFO";
    }
    // A call held by the FIFO is let go, for the test to end.
    for (int attempt = 0; attempt < 600; ++attempt) {
        std::unique_lock<std::mutex> guard(callLock);
        if (returned)
            break;
        guard.unlock();
        freeTheFifo();
        guard.lock();
        callsReturned.wait_for(guard, std::chrono::milliseconds(100), [&] { return returned; });
    }
    caller.join();
    ASSERT_TRUE(WaitFor([&] { return ReadOutput(output).bytes > RATE * 4 / 2; }))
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
    const bool heard = WaitFor([&] { return ReadOutput(output).audible; });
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
            }));
        const double whole = AMPLITUDE * SECONDS * RATE / 2;
        for (int k = 0; k < SOUNDS; ++k)
            EXPECT_GT(Strength(samples, first, first + span, pitch(k)), 0.8 * whole)
                << "the tone of " << pitch(k) << " Hz did not play to its end alongside the others";
    }

    // Frees a player that opened the FIFO the ordinary way, so that the
    // test can end.
    freeTheFifo();
    fs::remove_all(folder);
}

} // namespace
